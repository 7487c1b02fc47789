#include "uQueueWait.h"

#include "../common/CoreApi.h"

#include <algorithm>
#include <chrono>

namespace {

// Each wake-up costs processor time, so the interval is as long as a prompt "CEF is not
// running" allows.
constexpr int64_t CHECK_INTERVAL_MS = 100;

int64_t TickCount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Blocks on the queue for at most one check interval and at most until Deadline passes.
void WaitUntilNextCheck(const TDeadline& Deadline) {
  const int64_t Left = Deadline.Limited() ? Deadline.LeftMs() + 1 : CHECK_INTERVAL_MS;
  WaitForMessages(static_cast<int>(std::clamp<int64_t>(Left, 0, CHECK_INTERVAL_MS)));
}

} // namespace

TDeadline TDeadline::Never() {
  TDeadline Result(0);
  Result.FLimitMs = -1;
  return Result;
}

void TDeadline::Restart(int64_t LimitMs) {
  FStart = TickCount();
  FLimitMs = std::max<int64_t>(LimitMs, 0);
}

int64_t TDeadline::ElapsedMs() const {
  return TickCount() - FStart;
}

bool TDeadline::Passed() const {
  return Limited() && ElapsedMs() > FLimitMs;
}

int64_t TDeadline::LeftMs() const {
  return Limited() ? std::max<int64_t>(FLimitMs - ElapsedMs(), 0) : -1;
}

bool WaitWithMessages(const TDeadline& Deadline, const std::function<bool()>& Done) {
  for (;;) {
    ProcessMessages();
    if (Done())
      return true;
    if (Deadline.Passed())
      return false;
    WaitUntilNextCheck(Deadline);
  }
}

void PauseWithMessages(int Ms) {
  WaitWithMessages(TDeadline(Ms), [] { return false; });
}
