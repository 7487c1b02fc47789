// Many quick commands while downloads end and pages load, with the machine made busy by the
// test itself: every command gets its own answer, none is lost (a lost one would fail its
// wait) and none is read twice or for another command (it would be the wrong text).
// KV_INTERLEAVE_COMMANDS sets the number of commands (default 3000).
#include "uSessionTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Busy processes, one per processor, ended by their ids.
class TBusyLoad {
public:
  explicit TBusyLoad(int Count) {
    for (int I = 0; I < Count; ++I) {
      const pid_t Pid = fork();
      if (Pid == 0) {
        volatile unsigned long long N = 0;
        for (;;)
          N = N + 1;
      }
      if (Pid > 0)
        FPids.push_back(Pid);
    }
  }
  ~TBusyLoad() {
    for (const pid_t Pid : FPids) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  size_t Count() const { return FPids.size(); }

private:
  std::vector<pid_t> FPids;
};

class Interleave : public TSessionTest {};

TEST_F(Interleave, NoAnswerIsLostOrReadTwiceWhileDownloadsEndAndPagesLoad) {
  const char* Wanted = std::getenv("KV_INTERLEAVE_COMMANDS");
  const int Commands = Wanted ? std::atoi(Wanted) : 3000;
  TTempFolder Downloads;
  ASSERT_TRUE(Session->SetDownloadDefs(Downloads.Path(), true)) << Session->LastError();
  OpenPage("/downloads.html");
  std::string Text, Links;
  ASSERT_TRUE(Session->GetText(-1, Text)) << Session->LastError();
  ASSERT_TRUE(Session->GetLinks(-1, Links)) << Session->LastError();

  const TBusyLoad Load(2);
  ASSERT_EQ(Load.Count(), 2u);
  const uint64_t DroppedBefore = Session->DroppedAnswers();
  int Failed = 0, Wrong = 0, Started = 0, Loads = 0, Done = 0;
  std::string FirstProblem;
  auto Note = [&](int& Counter, const std::string& What) {
    if (Counter++ == 0 && FirstProblem.empty())
      FirstProblem = What;
  };
  const auto Start = std::chrono::steady_clock::now();
  // Bounded in time, whatever the machine's load: the figures say how many were done.
  const auto End = Start + std::chrono::minutes(3);
  for (int I = 0; I < Commands && std::chrono::steady_clock::now() < End; ++I, ++Done) {
    std::string Answer;
    int Count = -1;
    bool Running = false;
    bool Ok = true;
    switch (I % 8) {
    case 0:
      if (I % 40 == 0) {
        ++Loads;
        Ok = Session->Open(Url("/downloads.html"));
      } else {
        // A download whose notices and the click's own ready answer come amid the next
        // commands.
        ++Started;
        Ok = Session->LinkClick(-1, "/download/named", false, "", false, false, false);
      }
      break;
    case 1:
    case 4:
      Ok = Session->GetText(-1, Answer);
      if (Ok && Answer != Text)
        Note(Wrong, "GETTEXT read \"" + Answer.substr(0, 80) + "\"");
      break;
    case 2:
    case 6:
      Ok = Session->GetFrameCount(Count);
      if (Ok && (Count != 0 || Session->Answer() != "0"))
        Note(Wrong, "FRAMECOUNT read \"" + Session->Answer().substr(0, 80) + "\"");
      break;
    case 3:
    case 7:
      Ok = Session->GetLinks(-1, Answer);
      if (Ok && Answer != Links)
        Note(Wrong, "GETLINKS read \"" + Answer.substr(0, 80) + "\"");
      break;
    case 5:
      Ok = Session->DownloadStatus(Running);
      if (Ok && Session->Answer() != "0" && Session->Answer().rfind("-1", 0) != 0)
        Note(Wrong, "DOWNLOADSTATUS read \"" + Session->Answer().substr(0, 80) + "\"");
      break;
    }
    if (!Ok)
      Note(Failed, "command " + std::to_string(I) + ": " + Session->LastError());
  }
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - Start)
                      .count();
  std::cout << "Interleaved: " << Done << " commands (" << Loads << " page loads, " << Started
            << " downloads) in " << Ms << " ms beside " << Load.Count()
            << " busy processes; failed (lost) " << Failed << ", wrong (doubled) " << Wrong
            << ", answers dropped as not this command's "
            << Session->DroppedAnswers() - DroppedBefore << std::endl;
  EXPECT_GT(Done, 0);
  EXPECT_EQ(Failed, 0) << FirstProblem;
  EXPECT_EQ(Wrong, 0) << FirstProblem;
  bool Running = true;
  EXPECT_TRUE(WaitUntil([&] { return Session->DownloadStatus(Running) && !Running; }, 30000,
                        PauseWithMessages));
}

} // namespace
