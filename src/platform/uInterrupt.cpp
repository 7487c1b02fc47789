#include "uInterrupt.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> GInterrupted{false};

void OnInterrupt(int) {
  GInterrupted.store(true);
}

} // namespace

void InstallInterruptHandler() {
  struct sigaction Action = {};
  Action.sa_handler = OnInterrupt;
  sigemptyset(&Action.sa_mask);
  // The handler resets itself: a second request takes the default way out.
  Action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);
}

bool Interrupted() {
  return GInterrupted.load();
}
