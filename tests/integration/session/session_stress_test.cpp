// Faults injected into live sessions: Helmview killed or frozen in the middle of each kind of
// command, its page's renderer killed, and pages that never finish, loop for ever or are huge.
#include "CoreApi.h"
#include "uDownloadJournal.h"
#include "uExchange.h"
#include "uSessionTestKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Parent process id from /proc/<Pid>/stat; 0 when unknown.
uint32_t ParentOf(uint32_t Pid) {
  const std::string Stat = ReadWholeFile("/proc/" + std::to_string(Pid) + "/stat");
  const size_t Close = Stat.rfind(')');
  if (Close == std::string::npos || Close + 4 >= Stat.size())
    return 0;
  return static_cast<uint32_t>(std::atol(Stat.c_str() + Close + 4));
}

// Every living process below Root: the engine's helpers and renderers of a Helmview.
std::set<uint32_t> Descendants(uint32_t Root) {
  std::set<uint32_t> Found{Root};
  bool Grew = true;
  while (Grew) {
    Grew = false;
    for (const auto& Entry : fs::directory_iterator("/proc")) {
      const std::string Name = Entry.path().filename().string();
      if (Name.find_first_not_of("0123456789") != std::string::npos)
        continue;
      const auto Pid = static_cast<uint32_t>(std::stoul(Name));
      if (!Found.count(Pid) && Found.count(ParentOf(Pid)) && ProcessAlive(Pid)) {
        Found.insert(Pid);
        Grew = true;
      }
    }
  }
  Found.erase(Root);
  return Found;
}

bool AllGone(const std::set<uint32_t>& Pids) {
  for (uint32_t Pid : Pids)
    if (ProcessAlive(Pid))
      return false;
  return true;
}

// The engine's render processes of a Helmview: forked by its zygote, whose command line they
// keep.
std::vector<uint32_t> RenderersOf(uint32_t Helmview) {
  std::vector<uint32_t> Found;
  for (uint32_t Pid : Descendants(Helmview)) {
    const uint32_t Parent = ParentOf(Pid);
    const std::string ParentLine = ReadWholeFile("/proc/" + std::to_string(Parent) + "/cmdline");
    if (Parent != Helmview && ParentLine.find("--type=zygote") != std::string::npos)
      Found.push_back(Pid);
  }
  return Found;
}

// Processor time of a process in clock ticks; 0 when unknown.
uint64_t CpuTicksOf(uint32_t Pid) {
  const std::string Stat = ReadWholeFile("/proc/" + std::to_string(Pid) + "/stat");
  const size_t Close = Stat.rfind(')');
  if (Close == std::string::npos)
    return 0;
  // Fields after the name, from the state on: utime and stime are the 12th and 13th.
  std::istringstream Fields(Stat.substr(Close + 2));
  std::string Field;
  uint64_t UserTime = 0, SystemTime = 0;
  for (int I = 1; I <= 13 && Fields >> Field; ++I) {
    if (I == 12)
      UserTime = std::strtoull(Field.c_str(), nullptr, 10);
    else if (I == 13)
      SystemTime = std::strtoull(Field.c_str(), nullptr, 10);
  }
  return UserTime + SystemTime;
}

// The renderer of a Helmview that used the most processor time over half a second: the one a
// script keeps busy; 0 when none used any.
uint32_t BusiestRendererOf(uint32_t Helmview) {
  const std::vector<uint32_t> Renderers = RenderersOf(Helmview);
  std::vector<uint64_t> Before;
  for (uint32_t Pid : Renderers)
    Before.push_back(CpuTicksOf(Pid));
  PauseWithMessages(500);
  uint32_t Busiest = 0;
  uint64_t Most = 0;
  for (size_t I = 0; I < Renderers.size(); ++I) {
    const uint64_t After = CpuTicksOf(Renderers[I]); // 0 for one that has ended meanwhile
    if (After > Before[I] && After - Before[I] > Most) {
      Most = After - Before[I];
      Busiest = Renderers[I];
    }
  }
  return Busiest;
}

class StressTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Server = new TFixtureServer;
    ASSERT_TRUE(Server->Start()) << Server->LastError();
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  static std::string Url(const std::string& Path) { return Server->Url(Path); }

  // A session that can read the fixture pages.
  static void ExpectFreshSessionWorks() {
    TCEFObject Fresh(HelmviewFolder());
    ASSERT_TRUE(Fresh.WaitForReady()) << Fresh.LastError();
    ASSERT_TRUE(Fresh.Open(Url("/page/fresh"))) << Fresh.LastError();
    std::string Text;
    ASSERT_TRUE(Fresh.GetText(-1, Text)) << Fresh.LastError();
    EXPECT_TRUE(Text.ends_with("fresh\r\n")) << Text;
  }

  static TFixtureServer* Server;
};

TFixtureServer* StressTest::Server = nullptr;

TEST_F(StressTest, KilledDuringEachKindOfCommandFailsAtOnceAndLeavesNothing) {
  TTempFolder Files;
  // What another session is downloading into the same folder meanwhile.
  const std::string Others = Files.File("slow.bin (9).download");
  std::ofstream(Others, std::ios::binary) << "another session's download";
  const struct {
    const char* Name;
    // Brings the session to where the command is given; empty when nothing is needed.
    std::function<void(TCEFObject&)> Prepare;
    std::function<bool(TCEFObject&)> Command;
  } Cases[] = {
      {"data command", [](TCEFObject& S) { ASSERT_TRUE(S.Open(Url("/forms.html"))); },
       [](TCEFObject& S) {
         std::string Forms;
         return S.GetForms(-1, Forms);
       }},
      {"load wait", nullptr, [](TCEFObject& S) { return S.Open(Url("/stalled-page?seconds=30")); }},
      {"snapshot", [](TCEFObject& S) { ASSERT_TRUE(S.Open(Url("/forms.html"))); },
       [&Files](TCEFObject& S) {
         return S.Snapshot(Files.File("killed.png"), SNAPSHOT_PNG, true, true);
       }},
      {"running download",
       [&Files](TCEFObject& S) {
         ASSERT_TRUE(S.SetDownloadDefs(Files.Path(), true)) << S.LastError();
         ASSERT_TRUE(S.Open(Url("/security/link?href=/download/slow%3Fseconds%3D30")))
             << S.LastError();
         ASSERT_TRUE(S.LinkClick(-1, "", false, "Get", true, true, false)) << S.LastError();
         bool Running = false;
         ASSERT_TRUE(WaitUntil([&] { return S.DownloadStatus(Running) && Running; }, 15000,
                               PauseWithMessages))
             << S.LastError();
         // Helmview has listed the file the engine writes.
         ASSERT_TRUE(WaitUntil(
             [&] { return FileExists(DownloadJournalFileName(TempFolder(), S.CEFWin())); }, 5000,
             PauseWithMessages));
       },
       [](TCEFObject& S) {
         bool Running = false;
         return S.DownloadStatus(Running);
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // On a busy machine a quick command's answer can arrive before the signal lands, several
    // times in a row: the kill then did not happen during the command, and the case is tried
    // again.
    for (int Try = 1;; ++Try) {
      auto* Session = new TCEFObject(HelmviewFolder());
      ASSERT_TRUE(Session->WaitForReady()) << Session->LastError();
      if (Case.Prepare)
        Case.Prepare(*Session);
      const auto Pid = Session->ProcessId();
      const std::set<uint32_t> Engine = Descendants(Pid);
      EXPECT_FALSE(Engine.empty());
      const std::string CmdFile = CommandFileName(TempFolder(), Session->CEFWin());
      const HWND CEFWin = Session->CEFWin();
      const std::string Journal = DownloadJournalFileName(TempFolder(), Session->CEFWin());
      // Killed once the command has been sent and its wait has begun.
      bool Killed = false;
      Session->OnLock = [&](TCEFObject*) {
        if (!Killed)
          Killed = kill(static_cast<pid_t>(Pid), SIGKILL) == 0;
      };
      const bool Result = Case.Command(*Session);
      Session->OnLock = nullptr;
      ASSERT_TRUE(Killed);
      if (Result && Try < 10) {
        EXPECT_TRUE(WaitUntil([&] { return AllGone(Engine); }, 15000, PauseWithMessages));
        delete Session;
        continue;
      }
      EXPECT_FALSE(Result);
      // Not "Timeout is over": the wait saw the end of Helmview instead of running out.
      EXPECT_EQ(Session->LastError(), "CEF is not running");
      // The engine writes a download under another name until it is complete: the wait that
      // saw Helmview gone has removed that file (the final one never came), and another
      // session's file stays.
      for (const auto& Entry : fs::directory_iterator(Files.Path()))
        if (Entry.path() != Others)
          ADD_FAILURE() << "left in the download folder: " << Entry.path();
      EXPECT_EQ(ReadWholeFile(Others), "another session's download");
      EXPECT_FALSE(FileExists(Journal));
      EXPECT_TRUE(WaitUntil([&] { return AllGone(Engine); }, 15000, PauseWithMessages))
          << "engine processes were left";
      delete Session;
      EXPECT_FALSE(FileExists(CmdFile));
      EXPECT_TRUE(AnswerFilesLeft(CEFWin).empty());
      ExpectFreshSessionWorks();
      break;
    }
  }
}

// A command during which Helmview is frozen (SIGSTOP).
struct TFreezeCase {
  const char* Name;
  // Brings the session to where the command is given.
  std::function<void(TCEFObject&)> Prepare;
  std::function<bool(TCEFObject&)> Command;
  // Frozen once the click's "OK" has been read, so that the wait for the page it loads runs out;
  // otherwise as soon as the command's wait begins.
  bool InLoadWait = false;
  // The wait that runs out is a page load's (shortened here), not an answer's.
  bool LoadWait = false;
};

// A page load's limit for the waits that must run out: a frozen Helmview never answers, so a
// short one gives the same outcome without waiting out a minute.
constexpr int SHORT_LOAD_SEC = 3;

void RunFrozenCase(const TFreezeCase& Case) {
  SCOPED_TRACE(Case.Name);
  // On a busy machine a quick command's answer can arrive before the signal lands: the freeze
  // then did not happen during the command, and the case is tried again.
  for (int Try = 1;; ++Try) {
    auto* Session = new TCEFObject(HelmviewFolder());
    ASSERT_TRUE(Session->WaitForReady()) << Session->LastError();
    Case.Prepare(*Session);
    TSessionLimits Limits;
    Limits.LoadSec = SHORT_LOAD_SEC;
    Session->SetLimits(Limits);
    const auto Pid = static_cast<pid_t>(Session->ProcessId());
    const std::set<uint32_t> Engine = Descendants(Session->ProcessId());
    const std::string CmdFile = CommandFileName(TempFolder(), Session->CEFWin());
    bool Stopped = false;
    auto Freeze = [&] {
      if (!Stopped)
        Stopped = kill(Pid, SIGSTOP) == 0;
    };
    if (Case.InLoadWait)
      Session->OnUnlock = [&](TCEFObject* S) {
        if (S->Response() == CEF_OK)
          Freeze();
      };
    else
      Session->OnLock = [&](TCEFObject*) { Freeze(); };
    const bool Result = Case.Command(*Session);
    Session->OnLock = nullptr;
    Session->OnUnlock = nullptr;
    ASSERT_TRUE(Stopped);
    if (Result && Try < 10) {
      kill(Pid, SIGCONT);
      delete Session;
      EXPECT_TRUE(WaitUntil([&] { return AllGone(Engine) && !ProcessAlive(Pid); }, 15000,
                            PauseWithMessages));
      continue;
    }
    EXPECT_FALSE(Result);
    // The sentence names the limit that ran out.
    const int Limit = Case.LoadWait ? Limits.LoadSec : Limits.AnswerSec;
    EXPECT_TRUE(Session->LastError().ends_with(" within " + std::to_string(Limit) +
                                               " s; Helmview does not answer any more"))
        << Session->LastError();
    // Dead for the task: the next action gets a new session instead of this one.
    EXPECT_FALSE(Session->IsRunning());

    // Woken, Helmview answers the commands it missed; none of that is taken in.
    const std::string Before = Session->Response();
    ASSERT_EQ(kill(Pid, SIGCONT), 0);
    PauseWithMessages(1000);
    EXPECT_EQ(Session->Response(), Before);
    int Count = -1;
    EXPECT_FALSE(Session->GetFrameCount(Count));
    EXPECT_EQ(Session->LastError(), "CEF is not running");
    std::string Text;
    EXPECT_FALSE(Session->GetText(-1, Text));
    EXPECT_EQ(Text, "");
    // Destroyed without an EXIT reaching it, the woken Helmview ends by itself.
    delete Session;
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(Pid); }, 15000, PauseWithMessages));
    EXPECT_TRUE(WaitUntil([&] { return AllGone(Engine); }, 15000, PauseWithMessages))
        << "engine processes were left";
    // Its answer file is not looked at: a Helmview slow to wake may write the answers it missed
    // after the session removed the files.
    EXPECT_FALSE(FileExists(CmdFile));
    break;
  }
}

TEST_F(StressTest, FrozenDuringEachKindOfCommandTimesOutAndIsNeverAskedAgain) {
  TTempFolder Files;
  const auto OpenPage = [](TCEFObject& S) {
    ASSERT_TRUE(S.Open(Url("/page/frozen"))) << S.LastError();
  };
  const TFreezeCase Cases[] = {
      {"data command", OpenPage,
       [](TCEFObject& S) {
         std::string Text;
         return S.GetText(-1, Text);
       }},
      {"FRAMECOUNT", OpenPage,
       [](TCEFObject& S) {
         int Count = 0;
         return S.GetFrameCount(Count);
       }},
      {"SNAPSHOT", OpenPage,
       [&Files](TCEFObject& S) {
         return S.Snapshot(Files.File("frozen.png"), SNAPSHOT_PNG, false, true);
       }},
      {"DOWNLOADSTATUS", OpenPage,
       [](TCEFObject& S) {
         bool Running = false;
         return S.DownloadStatus(Running);
       }},
      {"WINDOWLOCK", OpenPage, [](TCEFObject& S) { return S.CEFLock(false); }},
      {"OPEN of a stalled page", OpenPage,
       [](TCEFObject& S) { return S.Open(Url("/stalled-page?seconds=90")); }, false, true},
      {"load wait after a click",
       [](TCEFObject& S) {
         ASSERT_TRUE(S.Open(Url("/security/link?href=/stalled-page%3Fseconds%3D90")))
             << S.LastError();
       },
       [](TCEFObject& S) { return S.LinkClick(-1, "", false, "Get", true, true, true); }, true,
       true},
  };
  // The load waits run beside the others, each on a thread (and so with a message queue) of its
  // own: each case mostly waits for its Helmview to start and to end.
  std::vector<std::thread> Beside;
  for (const TFreezeCase& Case : Cases)
    if (Case.LoadWait)
      Beside.emplace_back(RunFrozenCase, std::cref(Case));
  for (const TFreezeCase& Case : Cases)
    if (!Case.LoadWait)
      RunFrozenCase(Case);
  for (std::thread& Each : Beside)
    Each.join();
  ExpectFreshSessionWorks();
}

// Eight Helmviews starting at once on a small machine take seconds for their first page.
TEST_F(StressTest, AFirstPageSlowerThanACommandsLimitStillMakesTheSessionReady) {
  TCEFObject Session(HelmviewFolder());
  std::thread Waker;
  Session.OnLock = [&](TCEFObject* Sender) {
    if (Waker.joinable() || Sender->Response() == CEF_READY)
      return;
    const auto Pid = static_cast<pid_t>(Sender->ProcessId());
    if (kill(Pid, SIGSTOP) == 0)
      Waker = std::thread([Pid] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        kill(Pid, SIGCONT);
      });
  };
  const bool Ready = Session.WaitForReady();
  Session.OnLock = nullptr;
  if (Waker.joinable())
    Waker.join();
  else
    GTEST_SKIP() << "the first page was ready before the wait began";
  ASSERT_TRUE(Ready) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/page/late"))) << Session.LastError();
}

TEST_F(StressTest, KilledRendererFailsTheCommandAndTheNextOpenRecovers) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/page/before"))) << Session.LastError();
  const std::vector<uint32_t> Renderers = RenderersOf(Session.ProcessId());
  ASSERT_FALSE(Renderers.empty());
  for (uint32_t Pid : Renderers)
    ASSERT_EQ(kill(static_cast<pid_t>(Pid), SIGKILL), 0);
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (uint32_t Pid : Renderers)
          if (ProcessAlive(Pid))
            return false;
        return true;
      },
      10000, PauseWithMessages));
  std::string Text;
  EXPECT_FALSE(Session.GetText(-1, Text));
  EXPECT_TRUE(Session.LastError().starts_with("The page did not answer the text read within 2 s"))
      << Session.LastError();
  EXPECT_TRUE(Session.IsRunning());
  ASSERT_TRUE(Session.Open(Url("/page/after"))) << Session.LastError();
  ASSERT_TRUE(Session.GetText(-1, Text)) << Session.LastError();
  EXPECT_TRUE(Text.ends_with("after\r\n")) << Text;
}

TEST_F(StressTest, AScriptThatLoopsForEverTimesOutItsCommandsAndHelmviewAnswers) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/stress/loop"))) << Session.LastError();
  PauseWithMessages(300); // the loop starts 100 ms after the load
  // Helmview answers the ask after the time-out, so the session lives on; FRAMECOUNT adds no
  // console lines and leaves them for the next command that does.
  int Count = -1;
  EXPECT_FALSE(Session.GetFrameCount(Count));
  EXPECT_EQ(Session.LastError(), "The page did not answer the frame count within 2 s");
  EXPECT_TRUE(Session.IsRunning());
  std::string Text;
  EXPECT_FALSE(Session.GetText(-1, Text));
  EXPECT_TRUE(
      Session.LastError().starts_with("The page did not answer the text read within 2 s\r\n"))
      << Session.LastError();
  EXPECT_NE(Session.LastError().find("\r\nConsole: looping now ("), std::string::npos)
      << Session.LastError();
  EXPECT_TRUE(Session.IsRunning());
  EXPECT_TRUE(Session.CEFLock(true)) << Session.LastError();

  // The engine would put the next page of the same site into the looping renderer, where it
  // never loads: Helmview ends that renderer and loads the page in a new one.
  const uint32_t Looping = BusiestRendererOf(Session.ProcessId());
  ASSERT_NE(Looping, 0u);
  const auto Start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Session.Open(Url("/page/after-loop"))) << Session.LastError();
  const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - Start);
  std::printf("OPEN after the looping page took %lld ms\n", static_cast<long long>(Took.count()));
  EXPECT_FALSE(ProcessAlive(Looping));
  ASSERT_TRUE(Session.GetText(-1, Text)) << Session.LastError();
  EXPECT_TRUE(Text.ends_with("after-loop\r\n")) << Text;
}

// Wherever the script loops, the next page of the site loads at once. The engine runs the frames
// of a page, whatever their site, and a pop-up with its opener in the page's renderer: that
// renderer is ended.
TEST_F(StressTest, AnOpenAfterAScriptThatLoopsForEverLoadsThePage) {
  const std::string OtherSite = "http://localhost:" + std::to_string(Server->Port());
  const struct {
    const char* Name;
    std::function<void(TCEFObject&)> Reach;
  } Cases[] = {
      {"frame of the site",
       [](TCEFObject& S) { ASSERT_TRUE(S.Open(Url("/security/frames?src=/stress/loop"))); }},
      {"frame of another site",
       [&OtherSite](TCEFObject& S) {
         ASSERT_TRUE(S.Open(Url("/security/frames?src=" + OtherSite + "/stress/loop")));
       }},
      {"pop-up with its opener",
       [](TCEFObject& S) {
         ASSERT_TRUE(S.Open(Url("/stress/loop-opener"))) << S.LastError();
         ASSERT_TRUE(S.LinkClick(-1, "", false, "Loop", true, true, true)) << S.LastError();
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCEFObject Session(HelmviewFolder());
    ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
    Case.Reach(Session);
    const uint32_t Looping = BusiestRendererOf(Session.ProcessId());
    ASSERT_NE(Looping, 0u);
    const auto Start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Session.Open(Url("/page/after-loop"))) << Session.LastError();
    const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - Start);
    std::printf("OPEN after a loop in a %s took %lld ms\n", Case.Name,
                static_cast<long long>(Took.count()));
    std::string Text;
    ASSERT_TRUE(Session.GetText(-1, Text)) << Session.LastError();
    EXPECT_TRUE(Text.ends_with("after-loop\r\n")) << Text;
    EXPECT_FALSE(ProcessAlive(Looping));
  }
}

// A renderer that answers is never ended: a page of its site that takes seconds to come loads
// in it.
TEST_F(StressTest, ASlowPageKeepsARendererThatAnswers) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/page/before-slow"))) << Session.LastError();
  const std::vector<uint32_t> Renderers = RenderersOf(Session.ProcessId());
  ASSERT_FALSE(Renderers.empty());
  ASSERT_TRUE(Session.Open(Url("/stalled-page?seconds=3"))) << Session.LastError();
  for (uint32_t Pid : Renderers)
    EXPECT_TRUE(ProcessAlive(Pid)) << Pid;
  std::string Text;
  ASSERT_TRUE(Session.GetText(-1, Text)) << Session.LastError();
  EXPECT_NE(Text.find("Slow page"), std::string::npos) << Text;
}

TEST_F(StressTest, APageThatLeavesDuringGetFormsGivesNoStaleAnswer) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/stress/leaving"))) << Session.LastError();
  std::string Forms;
  // Read before or after the page left, or given up: never an answer of something else.
  if (Session.GetForms(-1, Forms))
    EXPECT_TRUE(Forms.empty() || Forms.starts_with("0|f0|0|a|INPUT|text|0"))
        << Forms.substr(0, 200);
  else
    EXPECT_TRUE(
        Session.LastError().starts_with("The page did not answer the form fields read within 2 s"))
        << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/page/stay"))) << Session.LastError();
  std::string Text;
  ASSERT_TRUE(Session.GetText(-1, Text)) << Session.LastError();
  EXPECT_TRUE(Text.ends_with("stay\r\n")) << Text;
  ASSERT_TRUE(Session.GetForms(-1, Forms)) << Session.LastError();
  EXPECT_EQ(Forms, "");
}

// 50 MB of text are read whole, never cut short, and Helmview answers afterwards. Gathering that
// much text takes the page a while, which a busy machine can stretch past the shipped answer
// limit: the limits here are long enough that the outcome does not depend on the machine.
TEST_F(StressTest, FiftyMegabytesOfTextAreReadWholeAndHelmviewAnswers) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  TSessionLimits Limits;
  Limits.AnswerSec = 120;
  Limits.LoadSec = 240;
  Session.SetLimits(Limits);
  ASSERT_TRUE(Session.Open(Url("/stress/huge"))) << Session.LastError();
  std::string Text;
  ASSERT_TRUE(Session.GetText(-1, Text)) << Session.LastError().substr(0, 300);
  EXPECT_GT(Text.size(), 50'000'000u);
  EXPECT_TRUE(Text.ends_with("end of the huge page\r\n"));
  EXPECT_TRUE(Session.SetDownloadDefs("", false)) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/page/small"))) << Session.LastError();
}

// A huge page whose second half comes late runs out the load limit, whatever the machine's
// speed: the load ends with the limit's sentence, and Helmview answers and leaves the page for
// the next one.
TEST_F(StressTest, AHugePageThatRunsOutTheLoadLimitEndsWithItsSentenceAndHelmviewAnswers) {
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  TSessionLimits Limits;
  Limits.LoadSec = 2;
  Limits.AnswerSec = 30; // for the console ask after the time-out, while the renderer is busy
  Session.SetLimits(Limits);
  const std::string Huge = Url("/stress/huge?hold=30");
  EXPECT_FALSE(Session.Open(Huge));
  EXPECT_EQ(Session.LastError(), "The page \"" + Huge + "\" did not finish loading within 2 s");
  EXPECT_TRUE(Session.IsRunning());
  Session.SetLimits({});
  EXPECT_TRUE(Session.SetDownloadDefs("", false)) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/page/small"))) << Session.LastError();
  std::string Text;
  ASSERT_TRUE(Session.GetText(-1, Text)) << Session.LastError();
  EXPECT_TRUE(Text.ends_with("small\r\n")) << Text.substr(0, 300);
}

// A small file system of the test's own that fills up at once; mounting needs root (as in CI).
class TFullDisk {
public:
  explicit TFullDisk(const std::string& Folder) : FFolder(Folder) {
    if (geteuid() != 0)
      FReason = "mounting a small file system needs root";
    else if (mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=4k,mode=0700") != 0)
      FReason = std::string("mounting a small file system failed: ") + std::strerror(errno);
    else
      Fill();
  }
  ~TFullDisk() {
    if (FReason.empty())
      umount2(FFolder.c_str(), MNT_DETACH);
  }
  // Empty when mounted.
  const std::string& Reason() const { return FReason; }

private:
  std::string FFolder;
  std::string FReason;
  // Full, not nearly full: a small snapshot could otherwise still fit.
  void Fill() {
    std::FILE* Filler = std::fopen((FFolder + "/filler").c_str(), "wb");
    if (!Filler)
      return;
    const char Block[512] = {};
    while (std::fwrite(Block, 1, sizeof Block, Filler) == sizeof Block && std::fflush(Filler) == 0)
      ;
    std::fclose(Filler);
  }
};

TEST_F(StressTest, AFullDiskFailsSnapshotsAndDownloadsWithoutAPartialFile) {
  TTempFolder Files;
  TFullDisk Disk(Files.Path());
  if (!Disk.Reason().empty())
    GTEST_SKIP() << Disk.Reason();
  TCEFObject Session(HelmviewFolder());
  ASSERT_TRUE(Session.WaitForReady()) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/forms.html"))) << Session.LastError();
  const struct {
    const char* Name;
    int Format;
  } Formats[] = {{"shot.bmp", SNAPSHOT_BMP},
                 {"shot.jpg", SNAPSHOT_JPEG},
                 {"shot.png", SNAPSHOT_PNG},
                 {"shot.gif", SNAPSHOT_GIF}};
  for (const auto& Case : Formats) {
    SCOPED_TRACE(Case.Name);
    const std::string File = Files.File(Case.Name);
    EXPECT_FALSE(Session.Snapshot(File, Case.Format, false, true));
    EXPECT_EQ(Session.LastError(), "ERROR:  Can not save the file \"" + File + "\"");
    EXPECT_FALSE(FileExists(File));
  }
  // 256 KiB into 4 KiB.
  ASSERT_TRUE(Session.SetDownloadDefs(Files.Path(), true)) << Session.LastError();
  ASSERT_TRUE(Session.Open(Url("/security/link?href=/download/slow%3Fseconds%3D1")))
      << Session.LastError();
  ASSERT_TRUE(Session.LinkClick(-1, "", false, "Get", true, true, false)) << Session.LastError();
  EXPECT_TRUE(WaitUntil([&] { return Session.Response() == "Download Cancelled"; }, 20000,
                        PauseWithMessages))
      << Session.Response();
  EXPECT_FALSE(FileExists(Files.File("slow.bin")));
  int Count = -1;
  EXPECT_TRUE(Session.GetFrameCount(Count)) << Session.LastError();
}

} // namespace
