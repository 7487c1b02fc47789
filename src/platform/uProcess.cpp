#include "uProcess.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "uSysError.h"

extern char** environ;

// hProcess is an entry of a table of this process, never a descriptor, so a stale handle
// cannot alias anything else. There is no thread handle on this platform: hThread is 0 and
// dwThreadId is the process id (the id of the child's main thread).
namespace {

struct TChild {
  pid_t Pid = 0;
  bool Exited = false;
  uint32_t ExitCode = 0;
};

std::mutex ChildrenLock;
std::map<HANDLE, TChild> Children;
HANDLE NextHandle = 0x100;

uint32_t DecodeStatus(int Status) {
  if (WIFEXITED(Status))
    return static_cast<uint32_t>(WEXITSTATUS(Status));
  if (WIFSIGNALED(Status))
    return 128u + static_cast<uint32_t>(WTERMSIG(Status));
  return 0;
}

// Reaps the child when it has ended; the exit code is kept in the table. Caller holds the lock.
bool PollChild(TChild& Child) {
  if (Child.Exited)
    return true;
  int Status = 0;
  pid_t Result;
  do
    Result = waitpid(Child.Pid, &Status, WNOHANG);
  while (Result < 0 && errno == EINTR);
  if (Result < 0) {
    SetLastOSError(errno);
    return false;
  }
  if (Result == Child.Pid) {
    Child.Exited = true;
    Child.ExitCode = DecodeStatus(Status);
  }
  return true;
}

// The reaper thread may outlive the plug-in that started it: pin the module holding this code
// so that unloading it never unmaps code a reaper still runs.
void PinThisModule() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    Dl_info Info;
    if (dladdr(reinterpret_cast<void*>(&PinThisModule), &Info) && Info.dli_fname)
      dlopen(Info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  });
}

void ReapLater(pid_t Pid) {
  PinThisModule();
  std::thread([Pid] {
    int Status;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

} // namespace

bool CreateProcess(const std::vector<std::string>& Args, TProcessInformation& Info) {
  Info = TProcessInformation();
  if (Args.empty() || Args[0].empty()) {
    SetLastOSError(EINVAL);
    return false;
  }
  std::vector<char*> Argv;
  for (const std::string& Arg : Args)
    Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);

  // The child starts with no blocked signals and default dispositions, whatever the host set.
  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  sigset_t Signals;
  sigemptyset(&Signals);
  posix_spawnattr_setsigmask(&Attr, &Signals);
  sigfillset(&Signals);
  sigdelset(&Signals, SIGKILL);
  sigdelset(&Signals, SIGSTOP);
  posix_spawnattr_setsigdefault(&Attr, &Signals);
  posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t Pid = 0;
  // glibc reports a failed exec here, with its errno, before returning.
  int Code = posix_spawnp(&Pid, Argv[0], nullptr, &Attr, Argv.data(), environ);
  posix_spawnattr_destroy(&Attr);
  if (Code != 0) {
    SetLastOSError(Code);
    return false;
  }
  std::lock_guard<std::mutex> Guard(ChildrenLock);
  HANDLE Handle = NextHandle;
  NextHandle += 4;
  Children[Handle].Pid = Pid;
  Info.hProcess = Handle;
  Info.dwProcessId = static_cast<uint32_t>(Pid);
  Info.dwThreadId = static_cast<uint32_t>(Pid);
  return true;
}

bool GetExitCodeProcess(HANDLE Process, uint32_t& ExitCode) {
  std::lock_guard<std::mutex> Guard(ChildrenLock);
  auto It = Children.find(Process);
  if (It == Children.end()) {
    SetLastOSError(EBADF);
    return false;
  }
  if (!PollChild(It->second))
    return false;
  ExitCode = It->second.Exited ? It->second.ExitCode : STILL_ACTIVE;
  return true;
}

void CloseProcessHandles(TProcessInformation& Info) {
  {
    std::lock_guard<std::mutex> Guard(ChildrenLock);
    auto It = Children.find(Info.hProcess);
    if (It != Children.end()) {
      TChild Child = It->second;
      Children.erase(It);
      if (PollChild(Child) && !Child.Exited)
        ReapLater(Child.Pid);
    }
  }
  Info = TProcessInformation();
}

bool TerminateProcessById(uint32_t ProcessId) {
  // 0 and values beyond pid_t would signal a whole group or nothing we mean.
  if (ProcessId == 0 || ProcessId > static_cast<uint32_t>(INT32_MAX)) {
    SetLastOSError(EINVAL);
    return false;
  }
  if (kill(static_cast<pid_t>(ProcessId), SIGKILL) != 0) {
    SetLastOSError(errno);
    return false;
  }
  return true;
}

bool ProcessGone(uint32_t ProcessId) {
  if (ProcessId == 0 || ProcessId > static_cast<uint32_t>(INT32_MAX))
    return false;
  if (kill(static_cast<pid_t>(ProcessId), 0) != 0)
    return errno == ESRCH;
  // A process that has ended but was not reaped yet (its parent died, and nobody reaps
  // orphans) still has its id: its state in /proc says so. The state follows the command name
  // in parentheses, which may itself hold parentheses.
  std::ifstream Stat("/proc/" + std::to_string(ProcessId) + "/stat");
  std::string Line;
  std::getline(Stat, Line);
  const size_t Close = Line.rfind(')');
  return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] == 'Z';
}
