#pragma once
// Waits that keep the calling thread's message queue moving (Helmview's handshake and answers
// arrive as messages, and the host's own messages are served meanwhile) and block on the queue
// between their checks instead of spinning.
#include <cstdint>
#include <functional>

// A time limit counted from when it is set, or none.
class TDeadline {
public:
  explicit TDeadline(int64_t LimitMs) { Restart(LimitMs); }
  static TDeadline Never();
  // Counts LimitMs from now.
  void Restart(int64_t LimitMs);
  bool Limited() const { return FLimitMs >= 0; }
  int64_t LimitMs() const { return FLimitMs; }
  int64_t ElapsedMs() const;
  // More than the limit has elapsed; never without a limit.
  bool Passed() const;
  // Until the limit has passed (0 once it has); without a limit, -1.
  int64_t LeftMs() const;

private:
  int64_t FStart = 0;
  int64_t FLimitMs = -1;
};

// Drains the calling thread's queue and asks Done, again and again until Done says the wait is
// over (true) or Deadline has passed (false). Between two asks it blocks on the queue until a
// message arrives, the deadline passes or 100 ms have gone by: what sends no message (a process
// that ends) is seen that late. Done may restart Deadline.
bool WaitWithMessages(const TDeadline& Deadline, const std::function<bool()>& Done);

// Keeps the calling thread's queue moving for Ms milliseconds without using the processor.
void PauseWithMessages(int Ms);
