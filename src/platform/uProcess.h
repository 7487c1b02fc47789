#pragma once
// Child processes. Started from an argument vector (never through a shell). A child started
// here is never killed by us, and is reaped even after its handles are closed, so it never stays
// a zombie.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t STILL_ACTIVE = 259;

using HANDLE = intptr_t; // 0 is "no handle"

// hProcess is a handle of this process's table of children (never a descriptor). There are no
// thread handles on this platform: hThread stays 0 and dwThreadId is the process id.
struct TProcessInformation {
  HANDLE hProcess = 0;
  HANDLE hThread = 0;
  uint32_t dwProcessId = 0;
  uint32_t dwThreadId = 0;
};

// Starts Args[0] with the other items as its arguments, inheriting the environment and the
// current folder. False with the last error set when the program cannot be started (missing,
// not executable): that is known before this returns.
bool CreateProcess(const std::vector<std::string>& Args, TProcessInformation& Info);
// STILL_ACTIVE while the process runs, else its exit code (128 + signal when a signal ended
// it). False when the handle is not a process handle.
bool GetExitCodeProcess(HANDLE Process, uint32_t& ExitCode);
// Closes both handles and zeroes Info. A process still running is left to run; it is reaped
// when it ends.
void CloseProcessHandles(TProcessInformation& Info);
// Ends the process ProcessId at once, without letting it clean up: only for a helper process of
// the browser engine that has stopped answering (the engine notices and replaces it). False
// with the last error set when it cannot be ended.
bool TerminateProcessById(uint32_t ProcessId);
// True only when no running process has the id ProcessId (none has it, or one that has ended
// and waits to be reaped): one that runs, whoever owns it, and a failure to find out are not
// taken for gone.
bool ProcessGone(uint32_t ProcessId);
