// Sessions that end or fail: a missing Helmview, a Helmview killed during a command, the user's
// close with and without the window lock, and the orderly end of a session.
#include "CoreApi.h"
#include "uExchange.h"
#include "uSessionTestKit.h"
#include "uTaskSessions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

constexpr WPARAM SC_CLOSE = 0xF060;

TEST(SessionFaults, MissingHelmviewReportsTheSystemText) {
  TTempFolder Empty;
  TCEFObject Session(Empty.Path());
  EXPECT_FALSE(Session.WaitForReady());
  EXPECT_EQ(Session.RunResult(), rrCantRun);
  EXPECT_EQ(Session.LastError(), "CEF is not running\r\n" + ErrorText(ENOENT));
  std::string Html;
  EXPECT_FALSE(Session.GetHTML(-1, Html));
  EXPECT_EQ(Session.LastError(), "CEF is not running");

  std::string Error;
  EXPECT_EQ(CreateSession(Empty.Path(), Error), nullptr);
  EXPECT_EQ(Error, "CEF Initialization failed!\r\nCEF is not running\r\n" + ErrorText(ENOENT));
}

TEST(SessionFaults, KilledDuringACommandFailsItAndEveryLaterOne) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  const uint32_t Pid = Session.ProcessId();
  ASSERT_NE(Pid, 0u);
  // WAITFORDONE waits without limit; only the end of Helmview can end it. Killed once the
  // command is sent and its wait has begun.
  bool Killed = false;
  Session.OnLock = [&](TCEFObject*) {
    if (!Killed)
      Killed = kill(static_cast<pid_t>(Pid), SIGKILL) == 0;
  };
  bool Done = Session.WaitForDone();
  Session.OnLock = nullptr;
  ASSERT_TRUE(Killed);
  EXPECT_FALSE(Done);
  EXPECT_EQ(Session.LastError(), "CEF is not running");
  EXPECT_FALSE(Session.IsRunning());

  int Count = 0;
  std::string Text;
  bool Status = false;
  for (const auto& [Name, Result] : std::vector<std::pair<std::string, bool>>{
           {"Open", Session.Open("about:blank")},
           {"GetFrameCount", Session.GetFrameCount(Count)},
           {"GetText", Session.GetText(-1, Text)},
           {"CEFLock", Session.CEFLock(true)},
           {"Snapshot", Session.Snapshot("/tmp/never.png", SNAPSHOT_PNG, false, false)},
           {"DownloadStatus", Session.DownloadStatus(Status)},
           {"HideBrowser", Session.HideBrowser(true)}}) {
    EXPECT_FALSE(Result) << Name;
    EXPECT_EQ(Session.LastError(), "CEF is not running") << Name;
  }
}

TEST(SessionFaults, WaitForDoneEndsWhenDoneIsPressed) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  ASSERT_TRUE(Session.Open("about:blank")) << Session.LastError();
  int Count = -1;
  ASSERT_TRUE(Session.GetFrameCount(Count));
  std::string WhileWaiting;
  // Once the wait has begun, the user browses a while, then presses Done (a button press
  // posted to Helmview's window, as another program of the user may do).
  Session.OnLock = [&](TCEFObject* Sender) {
    if (!WhileWaiting.empty())
      return;
    PauseWithMessages(500);
    WhileWaiting = Sender->Response();
    PostMessage(Sender->CEFWin(), WM_COMMAND, IDOK, 0);
  };
  // The wait has no limit of its own: a Done that is never seen ends Helmview instead.
  const uint32_t Pid = Session.ProcessId();
  std::atomic<bool> Finished{false};
  std::thread Watchdog([&] {
    if (!WaitUntil([&] { return Finished.load(); }, 15000))
      kill(static_cast<pid_t>(Pid), SIGKILL);
  });
  bool Done = Session.WaitForDone();
  Finished = true;
  Watchdog.join();
  Session.OnLock = nullptr;
  ASSERT_TRUE(Done) << Session.LastError();
  EXPECT_EQ(WhileWaiting, "0") << "an answer came before Done";
  EXPECT_EQ(Session.Response(), CEF_READY);
  // Commands are answered again (the count itself, not an error answer read as 0).
  ASSERT_TRUE(Session.GetFrameCount(Count)) << Session.LastError();
  EXPECT_EQ(Session.Response(), "0");
  EXPECT_EQ(Count, 0);
}

TEST(SessionFaults, LockedWindowSurvivesTheUsersClose) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  ASSERT_TRUE(Session.CEFLock(true)) << Session.LastError();
  ASSERT_TRUE(PostMessage(Session.CEFWin(), WM_SYSCOMMAND, SC_CLOSE, 0));
  // Answered after the close was handled: the count, so the browser is still there.
  int Count = -1;
  ASSERT_TRUE(Session.GetFrameCount(Count)) << Session.LastError();
  EXPECT_EQ(Session.Response(), "0");
  EXPECT_TRUE(Session.IsRunning());

  ASSERT_TRUE(Session.CEFLock(false)) << Session.LastError();
  ASSERT_TRUE(PostMessage(Session.CEFWin(), WM_SYSCOMMAND, SC_CLOSE, 0));
  EXPECT_TRUE(WaitUntil([&] { return !Session.IsRunning(); }, 10000, PauseWithMessages));
}

TEST(SessionFaults, DestroyAsksHelmviewToExitAndRemovesTheFiles) {
  auto* Session = new TCEFObject(HelmviewFolder());
  ASSERT_TRUE(Session->WaitForReady()) << Session->LastError();
  ASSERT_TRUE(Session->CEFLock(true));
  const uint32_t Pid = Session->ProcessId();
  const std::string CmdFile = CommandFileName(TempFolder(), Session->CEFWin());
  const HWND CEFWin = Session->CEFWin();
  ASSERT_TRUE(FileExists(CmdFile));
  // The window's place is kept at the orderly end.
  const std::string Placement = TempFolder() + "Helmview.ini";
  std::remove(Placement.c_str());
  // Each answer's file is removed once read.
  EXPECT_TRUE(AnswerFilesLeft(CEFWin).empty());
  EXPECT_TRUE(TCEFObject::Exists(Session));
  delete Session;
  EXPECT_FALSE(TCEFObject::Exists(Session));
  EXPECT_FALSE(FileExists(CmdFile));
  EXPECT_TRUE(AnswerFilesLeft(CEFWin).empty());
  // Ends by itself, also when the window was locked.
  EXPECT_TRUE(WaitUntil([Pid] { return !ProcessAlive(Pid); }, 10000, PauseWithMessages));
  EXPECT_TRUE(FileExists(Placement));
}

// A Helmview whose client is gone without ending the session (the host died) closes itself,
// locked window or not.
TEST(SessionFaults, EndsWhenItsClientWindowIsGone) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  ASSERT_TRUE(Session.CEFLock(true)) << Session.LastError();
  const uint32_t Pid = Session.ProcessId();
  ASSERT_TRUE(DestroyWindow(ClientWindowOf(Session)));
  EXPECT_TRUE(WaitUntil([Pid] { return !ProcessAlive(Pid); }, 15000, PauseWithMessages));
}

} // namespace
