#pragma once
// Waiting in a test that runs the engine on its own thread. The engine's browser side is served
// by this thread's event loop, so a wait that sleeps between polls (QTest::qWaitFor sleeps 10 ms
// a round) starves it: every round trip to the page costs a sleep. This pause blocks only inside
// the event loop, which wakes for every event.
#include "uWaitUntil.h"

// Serves this thread's events for at most Ms: a pause for WaitUntil.
void ServeEvents(int Ms);

// WaitUntil(Done, TimeoutMs, ServeEvents).
inline bool WaitForEvents(const std::function<bool()>& Done, int TimeoutMs) {
  return WaitUntil(Done, TimeoutMs, ServeEvents);
}
