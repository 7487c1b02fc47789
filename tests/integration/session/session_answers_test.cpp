// Answers judged against the command they answer: answers Helmview writes unasked (the ready
// answer of a page load, download notices), a host error in place of the ready answer, a
// session closed while it waits, a folder that is not private, and a Helmview killed in the
// middle of a command.
#include "AFPlugin.h"
#include "CoreApi.h"
#include "uExchange.h"
#include "uSessionTestKit.h"
#include "uSimpleCrypt.h"
#include "uTaskSessions.h"
#include "uWideText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// Writes Text as Helmview's answer of Kind to command Seq (a notice for 0) and announces it to
// the client, exactly as Helmview does, under a number Helmview does not reach in a test.
void AnswerUnasked(const TCEFObject& Session, const std::string& Text, uint32_t Seq = 0,
                   TAnswerKind Kind = akAnswer) {
  static uint32_t Number = 1000000;
  std::string Error;
  const TExchangeAnswer Answer{Seq == 0 ? akNotice : Kind, Seq, Text};
  ASSERT_TRUE(EncryptToFile(AnswerFileName(TempFolder(), Session.CEFWin(), ++Number),
                            EncodeAnswer(Answer), Error))
      << Error;
  ASSERT_TRUE(PostMessage(ClientWindowOf(Session), WM_CEF_EXCHANGE, 2, LPARAM(Number)));
}

class SessionAnswers : public TSessionTest {};

TEST_F(SessionAnswers, AnswersThatCameUnaskedAreNotTakenForTheNextCommands) {
  OpenPage("/text.html");
  std::string Expected;
  ASSERT_TRUE(Session->GetText(-1, Expected)) << Session->LastError();
  ASSERT_FALSE(Expected.empty());
  // Still queued when the command is sent: the ready answer of a load nobody waited for, and
  // download notices.
  // The ready answer is the earlier command's, as a load's would be.
  for (const char* Unasked : {CEF_READY, "Begin download", "Download Completed"}) {
    SCOPED_TRACE(Unasked);
    const bool Ready = std::string(Unasked) == CEF_READY;
    AnswerUnasked(*Session, Unasked, Ready ? Session->CommandNumber() : 0);
    std::string Text;
    ASSERT_TRUE(Session->GetText(-1, Text)) << Session->LastError();
    EXPECT_EQ(Text, Expected);
    AnswerUnasked(*Session, Unasked, Ready ? Session->CommandNumber() : 0);
    int Count = -1;
    ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
    EXPECT_EQ(Count, 0);
  }
}

// A command announced again, or under a number other than its own, is not run a second time:
// its client has given up on it. Helmview notes each one in the console.
TEST_F(SessionAnswers, ACommandAnnouncedAgainOrUnderAnotherNumberIsNotRunTwice) {
  OpenPage("/forms.html");
  int Count = -1;
  ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 1", true, 3000)) << "no answer to CONSOLEMSG";
  // Run again, the CONSOLEMSG would clear the notes below before they are read.
  ASSERT_TRUE(PostMessage(Session->CEFWin(), WM_CEF_EXCHANGE, 1, LPARAM(Session->CommandNumber())));
  ASSERT_TRUE(PostMessage(Session->CEFWin(), WM_CEF_EXCHANGE, 1, 0));
  ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
  EXPECT_EQ(Session->Response(), "0");
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 1", true, 3000));
  const std::string Console = Session->Response();
  const std::string Note = "Helmview dropped a command that was replaced or announced again";
  size_t Notes = 0;
  for (size_t At = Console.find(Note); At != std::string::npos; At = Console.find(Note, At + 1))
    ++Notes;
  EXPECT_EQ(Notes, 2u) << Console;
}

TEST_F(SessionAnswers, ANoticeDuringADownloadStatusIsNotItsAnswer) {
  TTempFolder Downloads;
  ASSERT_TRUE(Session->SetDownloadDefs(Downloads.Path(), true)) << Session->LastError();
  OpenPage("/downloads.html");
  // slow.bin takes 4 s.
  ASSERT_TRUE(Session->LinkClick(-1, "/download/slow", false, "", false, false, false))
      << Session->LastError();
  bool Running = false;
  ASSERT_TRUE(WaitUntil([&] { return Session->DownloadStatus(Running) && Running; }, 20000,
                        PauseWithMessages));
  AnswerUnasked(*Session, "Begin download");
  Running = false;
  ASSERT_TRUE(Session->DownloadStatus(Running)) << Session->LastError();
  EXPECT_TRUE(Running) << "a notice ended the wait for downloads";
  // Leave no download behind for the next test.
  EXPECT_TRUE(WaitUntil([&] { return Session->DownloadStatus(Running) && !Running; }, 30000,
                        PauseWithMessages));
}

TEST_F(SessionAnswers, AHostErrorInPlaceOfTheReadyAnswerFailsTheLoadAtOnce) {
  // The page takes 30 s; the error answer comes while the client waits for it.
  bool Sent = false;
  Session->OnLock = [&](TCEFObject* Sender) {
    if (!Sent) {
      Sent = true;
      AnswerUnasked(*Sender, std::string(CEF_HOST_ERROR) + "Browser is not ready",
                    Sender->CommandNumber());
    }
  };
  const bool Opened = Session->Open(Url("/stalled-page?seconds=30"));
  Session->OnLock = nullptr;
  EXPECT_FALSE(Opened);
  EXPECT_EQ(Session->LastError(), "ERROR:  Browser is not ready");
  ASSERT_TRUE(Session->Open(Url("/text.html"))) << Session->LastError();
}

// Helmview's word of work on a large answer puts the wait for it under the load limit instead of
// the answer limit. Helmview is frozen before the command, so that only the words written here
// reach the session.
TEST(SessionWork, AWordOfWorkPutsTheAnswerWaitUnderTheLoadLimit) {
  const struct {
    const char* Name;
    bool Answered; // the answer follows the word of work
  } Cases[] = {{"no answer after the word", false}, {"the answer after the word", true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCEFObject Own(HelmviewFolder());
    ASSERT_TRUE(Own.WaitForReady()) << Own.LastError();
    TSessionLimits Limits;
    Limits.AnswerSec = 1;
    Limits.LoadSec = 3;
    Own.SetLimits(Limits);
    const auto Pid = static_cast<pid_t>(Own.ProcessId());
    ASSERT_EQ(kill(Pid, SIGSTOP), 0);
    bool Sent = false;
    Own.OnLock = [&](TCEFObject* Sender) {
      if (Sent)
        return; // the console ask after a time-out
      Sent = true;
      AnswerUnasked(*Sender, "", Sender->CommandNumber(), akWorking);
      if (Case.Answered)
        AnswerUnasked(*Sender, "the large answer", Sender->CommandNumber());
    };
    std::string Text;
    const bool Read = Own.GetText(-1, Text);
    Own.OnLock = nullptr;
    if (Case.Answered) {
      EXPECT_TRUE(Read) << Own.LastError();
      EXPECT_EQ(Text, "the large answer");
    } else {
      EXPECT_FALSE(Read);
      EXPECT_EQ(Own.LastError(),
                "The page did not answer the text read within 3 s; Helmview does not answer any "
                "more");
    }
    ASSERT_EQ(kill(Pid, SIGCONT), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Closing a session from inside one of its waits, as a host's job stop does.

class SessionClose : public ::testing::Test {
protected:
  static void SetUpTestSuite() { StartTaskValueHost(); }
};

TEST_F(SessionClose, AJobStopDuringAWaitEndsTheWaitAndDestroysTheSessionAfterwards) {
  std::string Error;
  TCEFObject* Session = CreateSession(HelmviewFolder(), Error);
  ASSERT_NE(Session, nullptr) << Error;
  SetTaskSession(Session, 11);
  const uint32_t Pid = Session->ProcessId();
  const std::string CmdFile = CommandFileName(TempFolder(), Session->CEFWin());
  bool Done = true;
  {
    TSessionHold Hold(Session); // the running action
    // Wait for Done waits for a person; the host stops the job meanwhile.
    Session->OnLock = [](TCEFObject*) { CloseTaskSession(11); };
    Done = Session->WaitForDone();
    EXPECT_EQ(Session->LastError(), SESSION_STOPPED);
    EXPECT_TRUE(TCEFObject::Exists(Session)) << "destroyed while the action still held it";
    EXPECT_EQ(GetTaskSession(11), nullptr);
    Session->OnLock = nullptr;
    int Count = 0;
    EXPECT_FALSE(Session->GetFrameCount(Count)) << "a stopped session takes no more commands";
  }
  EXPECT_FALSE(Done);
  EXPECT_FALSE(TCEFObject::Exists(Session));
  EXPECT_FALSE(FileExists(CmdFile));
  EXPECT_TRUE(WaitUntil([Pid] { return !ProcessAlive(Pid); }, 15000, PauseWithMessages))
      << "Helmview was not asked to exit";
}

// ---------------------------------------------------------------------------------------------

TEST(SessionFolder, AFolderThatIsNotPrivateStopsTheSessionBeforeAnythingIsWritten) {
  TTempFolder Root, Work;
  const std::string Shared = Root.Path() + "/webhelm-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(Shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(Shared.c_str(), 0777), 0); // as another user may have left it
  const char* OldTmp = std::getenv("TMPDIR");
  const char* OldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string SavedTmp = OldTmp ? OldTmp : "", SavedRuntime = OldRuntime ? OldRuntime : "";
  setenv("TMPDIR", Root.Path().c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path OldCwd = fs::current_path();
  fs::current_path(Work.Path());

  {
    TCEFObject Session(HelmviewFolder());
    EXPECT_FALSE(Session.WaitForReady());
    EXPECT_EQ(Session.ProcessId(), 0u) << "Helmview was started";
    EXPECT_NE(Session.LastError().find("Other users have access to the folder " + Shared),
              std::string::npos)
        << Session.LastError();
  }

  fs::current_path(OldCwd);
  OldTmp ? setenv("TMPDIR", SavedTmp.c_str(), 1) : unsetenv("TMPDIR");
  if (OldRuntime)
    setenv("XDG_RUNTIME_DIR", SavedRuntime.c_str(), 1);
  EXPECT_TRUE(fs::is_empty(Work.Path())) << "files were written to the working folder";
  EXPECT_TRUE(fs::is_empty(Shared)) << "files were written to the refused folder";
}

} // namespace
