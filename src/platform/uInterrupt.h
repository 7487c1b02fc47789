#pragma once
// Ctrl+C and termination requests for console programs.

// From now on the first interrupt (Ctrl+C) or termination request only sets a flag, so that the
// program can finish its work in order; a second one ends the program at once.
void InstallInterruptHandler();
// True once an interrupt or termination request arrived.
bool Interrupted();
