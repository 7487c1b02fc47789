#pragma once
// Waiting in a test that runs the engine on its own thread. The engine's browser side is served
// by this thread's event loop, so a wait that sleeps between polls (QTest::qWaitFor sleeps 10 ms
// a round) starves it: every round trip to the page costs a sleep. This wait blocks only inside
// the event loop, which wakes for every event.
#include <functional>

// Serves this thread's events until Done() holds or TimeoutMs pass; the last Done().
bool WaitForEvents(const std::function<bool()>& Done, int TimeoutMs);
