#pragma once
// The one wait of the tests: the deadline is TimeoutMs of the clock, however long each check
// takes, so a slow check on a loaded machine shortens the wait instead of stretching it.
#include <functional>

// What a wait does between two checks, for at most Ms: sleep when the condition changes in
// another process, or serve this thread's queue when the answer arrives through it.
using TWaitPause = std::function<void(int Ms)>;

// Checks until Check() holds or the deadline has passed, pausing between checks (sleeping when
// Pause is empty); the last Check() after the deadline decides.
bool WaitUntil(const std::function<bool()>& Check, int TimeoutMs, const TWaitPause& Pause = {});
