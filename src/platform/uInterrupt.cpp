#include "uInterrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

std::atomic<int> GSignal{0};
int GWakeWrite = -1; // the handler's way to the watcher thread

void OnSignal(int Signal) {
  const int Saved = errno;
  int None = 0;
  if (!GSignal.compare_exchange_strong(None, Signal)) {
    // The second request, whichever of the two: the default way out.
    signal(Signal, SIG_DFL);
    raise(Signal);
  } else if (GWakeWrite >= 0) {
    const char Byte = 1;
    [[maybe_unused]] ssize_t Written = write(GWakeWrite, &Byte, 1);
  }
  errno = Saved;
}

} // namespace

void InstallInterruptHandler(std::function<void()> OnInterrupt) {
  int Pipe[2];
  if (OnInterrupt && pipe2(Pipe, O_CLOEXEC) == 0) {
    GWakeWrite = Pipe[1];
    // Little may be done inside a signal handler: the watcher does the work.
    std::thread([Read = Pipe[0], OnInterrupt = std::move(OnInterrupt)] {
      char Byte;
      ssize_t Count;
      do
        Count = read(Read, &Byte, 1);
      while (Count < 0 && errno == EINTR);
      if (Count == 1)
        OnInterrupt();
    }).detach();
  }
  struct sigaction Action = {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  // The handler resets itself: a second request takes the default way out.
  Action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);
}

bool Interrupted() {
  return GSignal.load() != 0;
}

int InterruptExitCode() {
  const int Signal = GSignal.load();
  return Signal == 0 ? 0 : 128 + Signal;
}
