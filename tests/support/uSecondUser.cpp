/*
 * Creates a throwaway system account that lives as long as the object, and runs programs under it
 * through runuser. The constructor either fills in the ids or leaves a skip reason, and a nonzero
 * uid marks the account as usable. Helper programs go through Spawn, which waits for each to end,
 * so the cleanup steps happen strictly one after another.
 */
#include "uSecondUser.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Gives the exit code, or -1 when the program could not be started or was ended by a signal. The
// pointers in Argv borrow from Args, which must outlive the call.
int Spawn(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& Arg : Args)
    Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0)
    return -1;
  int Status = 0;
  if (waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status))
    return -1;
  return WEXITSTATUS(Status);
}

} // namespace

TSecondUser::TSecondUser() {
  if (geteuid() != 0) {
    FSkipReason = "another local user can only be created by root; run as root (as CI does)";
    return;
  }
  // The process id keeps test programs that run at the same time from choosing the same name.
  FName = "kvtest" + std::to_string(getpid());
  if (Spawn({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", FName}) !=
      0) {
    FSkipReason = "useradd could not create the user " + FName;
    return;
  }
  const passwd* Entry = getpwnam(FName.c_str());
  if (!Entry) {
    FSkipReason = "the user " + FName + " was created but cannot be found";
    return;
  }
  FUid = Entry->pw_uid;
  FGid = Entry->pw_gid;
}

TSecondUser::~TSecondUser() {
  if (FName.empty() || geteuid() != 0)
    return;
  // Without a uid of its own the steps below would match uid 0, that is root's processes and
  // folders, so only userdel is tried.
  if (FUid != 0) {
    // Its processes first: userdel refuses a user that still runs something.
    Spawn({"pkill", "-KILL", "-U", std::to_string(FUid)});
    std::error_code Ignored;
    for (const char* Left : {"/tmp/webhelm-", "/tmp/kvrun-"})
      std::filesystem::remove_all(std::string(Left) + std::to_string(FUid), Ignored);
  }
  Spawn({"userdel", FName});
}

std::vector<std::string> TSecondUser::Prefix() const {
  // Nothing of the caller's (root's) settings for the engine: the user runs it as it comes.
  return {"runuser",
          "-u",
          FName,
          "--",
          "env",
          "-u",
          "QTWEBENGINE_DISABLE_SANDBOX",
          "-u",
          "QTWEBENGINE_CHROMIUM_FLAGS",
          "TMPDIR=/tmp",
          "HOME=/tmp",
          "XDG_RUNTIME_DIR="};
}

int TSecondUser::Run(const std::vector<std::string>& Args) const {
  std::vector<std::string> All = Prefix();
  All.insert(All.end(), Args.begin(), Args.end());
  return Spawn(All);
}
