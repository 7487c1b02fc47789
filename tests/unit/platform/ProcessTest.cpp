/*
 * Starts real child processes, most of them the KV_HELPER program, and checks how their exit
 * codes, arguments, signals and start failures come back through CreateProcess and
 * GetExitCodeProcess. Each successful start fills a TProcessInformation, whose process handle is
 * polled for the end and finally given to CloseProcessHandles. The process id is used separately,
 * to send signals and to look the child up in /proc, which shows whether an ended child has been
 * reaped.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "uProcess.h"
#include "uSysError.h"
#include "uWaitUntil.h"

namespace {

// The state letter of /proc/<pid>/stat, or 0 when the process is gone entirely.
char ProcessState(uint32_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold spaces or a ")", so the last ")" is the reliable mark.
  // In "12 (sh) S 1" the state letter stands two characters after it.
  size_t Paren = Text.rfind(')');
  return Paren == std::string::npos || Paren + 2 >= Text.size() ? 0 : Text[Paren + 2];
}

uint32_t WaitForExit(HANDLE Process) {
  uint32_t Code = STILL_ACTIVE;
  // A failed query ends the wait as well as a real exit code does, so a bad handle does not use up
  // the 20 seconds. After a timeout the caller gets STILL_ACTIVE, which then fails its comparison.
  WaitUntil([&] { return !GetExitCodeProcess(Process, Code) || Code != STILL_ACTIVE; }, 20000);
  return Code;
}

bool WaitUntilGone(uint32_t Pid) {
  return WaitUntil([Pid] { return ProcessState(Pid) == 0; }, 20000);
}

} // namespace

TEST(Process, ExitCodesAreSeenAndReadableAgain) {
  const struct {
    std::vector<std::string> Args;
    uint32_t Code;
  } Cases[] = {
      {{KV_HELPER, "exit", "0"}, 0},
      {{KV_HELPER, "exit", "42"}, 42},
      {{KV_HELPER, "exit", "258"}, 2}, // only the low 8 bits survive
      {{"sh", "-c", "exit 7"}, 7},     // found on the search path
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args[1]);
    TProcessInformation Info;
    ASSERT_TRUE(CreateProcess(Case.Args, Info));
    EXPECT_NE(Info.hProcess, 0);
    EXPECT_EQ(Info.hThread, 0);
    EXPECT_NE(Info.dwProcessId, 0u);
    EXPECT_EQ(WaitForExit(Info.hProcess), Case.Code);
    // Asking again after the child was reaped has to give the same code, so the code must outlive
    // the /proc entry.
    uint32_t Again = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeProcess(Info.hProcess, Again));
    EXPECT_EQ(Again, Case.Code);
    // Copied because the id is still needed for the /proc lookup, independently of what happens to
    // Info.
    uint32_t Pid = Info.dwProcessId;
    EXPECT_EQ(ProcessState(Pid), 0) << "an ended child whose code was read is reaped";
    CloseProcessHandles(Info);
    EXPECT_EQ(Info.hProcess, 0);
  }
}

TEST(Process, ArgumentsArriveWhole) {
  TProcessInformation Info;
  // The shell sees exactly two words after -c, quotes and all; no shell parses our vector.
  ASSERT_TRUE(
      CreateProcess({"sh", "-c", "test \"$1\" = 'a b;\"c\"' && exit 3", "sh", "a b;\"c\""}, Info));
  // 3 comes only from a matching comparison; a split or altered argument makes "test" fail and the
  // shell end with another code.
  EXPECT_EQ(WaitForExit(Info.hProcess), 3u);
  CloseProcessHandles(Info);
}

TEST(Process, StillActiveWhileRunningAndNoZombieAfterClose) {
  TProcessInformation Info;
  // The child sleeps for 300 ms, long enough to be seen running both before and after its handles
  // are closed.
  ASSERT_TRUE(CreateProcess({KV_HELPER, "sleep", "300", "0"}, Info));
  uint32_t Pid = Info.dwProcessId;
  uint32_t Code = 0;
  ASSERT_TRUE(GetExitCodeProcess(Info.hProcess, Code));
  EXPECT_EQ(Code, STILL_ACTIVE);
  CloseProcessHandles(Info);
  EXPECT_NE(ProcessState(Pid), 0) << "closing the handles never kills";
  // A zombie still has a /proc entry with a state letter, so the entry vanishes only if the child
  // is reaped although nobody holds a handle any more.
  EXPECT_TRUE(WaitUntilGone(Pid)) << "state " << ProcessState(Pid) << ": the child stayed a zombie";
}

TEST(Process, SignalEndsAsCode128PlusSignal) {
  TProcessInformation Info;
  ASSERT_TRUE(CreateProcess({KV_HELPER, "sleep", "60000", "0"}, Info));
  ASSERT_EQ(kill(static_cast<pid_t>(Info.dwProcessId), SIGTERM), 0);
  // With SIGTERM being 15 the expected code is 143; SIGKILL, 9, gives 137 in the next test.
  EXPECT_EQ(WaitForExit(Info.hProcess), 128u + SIGTERM);
  CloseProcessHandles(Info);
}

TEST(Process, TerminateByIdEndsAProcessAtOnce) {
  TProcessInformation Info;
  ASSERT_TRUE(CreateProcess({KV_HELPER, "sleep", "60000", "0"}, Info));
  ASSERT_TRUE(TerminateProcessById(Info.dwProcessId)) << GetLastOSError();
  EXPECT_EQ(WaitForExit(Info.hProcess), 128u + SIGKILL);
  CloseProcessHandles(Info);
}

TEST(Process, StartFailuresAreReportedAtOnce) {
  std::string Plain = "/tmp/kvplain-" + std::to_string(getpid());
  std::string Garbage = "/tmp/kvgarbage-" + std::to_string(getpid());
  std::ofstream(Plain) << "#!/bin/sh\nexit 0\n";
  // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
  // and the "E" of "ELF" is one.
  std::ofstream(Garbage) << "\x7f"
                            "ELF but not really";
  // Plain has a valid script line but no execute bit, which gives EACCES. Garbage may be executed
  // but has no usable format, which gives ENOEXEC.
  chmod(Plain.c_str(), 0644);
  chmod(Garbage.c_str(), 0755);
  const struct {
    std::vector<std::string> Args;
    int Error;
  } Cases[] = {
      {{"/nonexistent/helper"}, ENOENT},
      {{"kv-no-such-program-anywhere"}, ENOENT},
      {{Plain}, EACCES},
      {{Garbage}, ENOEXEC},
      {{}, EINVAL},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args.empty() ? "empty" : Case.Args[0]);
    TProcessInformation Info;
    // Cleared first so that the number read below can only come from this call and not from the
    // previous case.
    SetLastOSError(0);
    EXPECT_FALSE(CreateProcess(Case.Args, Info));
    EXPECT_EQ(GetLastOSError(), Case.Error);
    EXPECT_EQ(Info.hProcess, 0);
  }
  unlink(Plain.c_str());
  unlink(Garbage.c_str());
  uint32_t Code;
  EXPECT_FALSE(GetExitCodeProcess(0, Code));
  EXPECT_FALSE(GetExitCodeProcess(12345, Code));
}
