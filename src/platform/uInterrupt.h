#pragma once
// Ctrl+C and termination requests for console programs.
#include <functional>

// From now on the first interrupt (Ctrl+C) or termination request sets a flag and calls
// OnInterrupt (if given) on a thread of its own, where it may post messages to the threads that
// must stop; a second request ends the program at once. Call it once.
void InstallInterruptHandler(std::function<void()> OnInterrupt = {});
// True once an interrupt or termination request arrived.
bool Interrupted();
// The exit code that tells how the program was stopped: 128 + the signal's number (130 for
// Ctrl+C, 143 for a termination request); 0 before any request.
int InterruptExitCode();
