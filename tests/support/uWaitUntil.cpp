/*
 * Polls a condition in steps of at most 20 ms until it holds or a steady-clock deadline passes.
 */
#include "uWaitUntil.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int StepMs = 20;

} // namespace

bool WaitUntil(const std::function<bool()>& Check, int TimeoutMs, const TWaitPause& Pause) {
  using TClock = std::chrono::steady_clock;
  const auto Deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Check()) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    // The condition may have come true during the last pause or since the last check, so it is
    // asked once more.
    if (Left <= 0)
      return Check();
    const int Ms = static_cast<int>(std::min<long long>(Left, StepMs));
    if (Pause)
      Pause(Ms);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
  }
  return true;
}
