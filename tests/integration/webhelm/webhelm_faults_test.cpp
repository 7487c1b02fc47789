// Browser tasks run through kvhost where things go wrong: kvhost stopped while a step waits for
// a person, a Helmview killed in the middle of a step (waiting for a person or for a page) or
// frozen in the middle of a click, a host that keeps no task values, and a stored assignment
// count far beyond the assignments.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "CoreApi.h"
#include "uFixtureServer.h"
#include "uSysPaths.h"
#include "uTaskRunKit.h"

namespace fs = std::filesystem;

namespace {

class WebhelmFaults : public TTaskTest {
protected:
  // Reads a fixture's record of requests (Route answers the paths seen since the last call) until
  // it holds Path; false after TimeoutMs.
  static bool WaitForServerSaw(const std::string& Route, const std::string& Path, int TimeoutMs) {
    std::string Seen;
    return WaitUntil([&] { return Has(Seen += Server->Get(Route), Path); }, TimeoutMs);
  }
};

// Keeps looking for the run's Helmview until there is one; false after TimeoutMs.
bool WaitForHelmview(TKvhostRun& Run, int TimeoutMs) {
  return WaitUntil(
      [&] {
        Run.NoteHelmviews();
        return !Run.Helmviews().empty();
      },
      TimeoutMs);
}

// Exchange files named after a window of the Helmview with this process id.
std::vector<std::string> ExchangeFilesOf(pid_t Pid) {
  char Prefix[9];
  std::snprintf(Prefix, sizeof Prefix, "%08X", static_cast<unsigned>(Pid));
  std::vector<std::string> Files;
  std::error_code Ignored;
  for (const auto& Entry : fs::directory_iterator(TempFolder(), Ignored)) {
    const std::string Name = Entry.path().filename().string();
    if (Name.starts_with(Prefix) && Name.ends_with(".exch"))
      Files.push_back(Name);
  }
  return Files;
}

TEST_F(WebhelmFaults, AStopRequestEndsAWaitingStepAndTheJob) {
  const struct {
    int Signal;
    int ExitCode;
  } Cases[] = {{SIGTERM, 143}, {SIGINT, 130}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Signal);
    const std::string Task = Folder.File("stop.task");
    // Wait for Done waits for a person who never comes.
    WriteTask(Task, {{"A_CEF_WAITFORDONE", {"address=" + Server->Url("/page/waiting")}},
                     {"A_CEF_PAGEINFO", {"gettext=1", "textvar=Never"}}});
    TKvhostRun Run;
    ASSERT_TRUE(Run.Start({"run", Task}));
    ASSERT_TRUE(Run.WaitForOutput("Step 1/2: CEF Wait for Done", 60000)) << Run.Output();
    ASSERT_TRUE(WaitForHelmview(Run, 30000)) << Run.Output();
    ASSERT_EQ(kill(Run.Pid(), Case.Signal), 0);
    EXPECT_EQ(Run.Wait(60000), Case.ExitCode) << Run.Output();
    const std::string Output = Run.Output();
    EXPECT_TRUE(Has(Output, "Step 1/2: FAILED")) << Output;
    EXPECT_TRUE(Has(Output, "Stopped: the task's job ended")) << Output;
    EXPECT_FALSE(Has(Output, "Step 2/2")) << Output;
    EXPECT_FALSE(Has(Output, "AddressSanitizer")) << Output;
    EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
    for (pid_t Pid : Run.Helmviews())
      EXPECT_TRUE(ExchangeFilesOf(Pid).empty());
  }
}

TEST_F(WebhelmFaults, AfterHelmviewIsKilledTheNextStepStartsAFreshOne) {
  const struct {
    const char* Kind;
    TTaskStep Step;
    // The fixture route whose request shows that the step is where Helmview is killed; empty:
    // the step's own line in the output.
    const char* Seen;
  } Cases[] = {
      {"wait for done", {"A_CEF_WAITFORDONE", {"address=" + Server->Url("/page/first")}}, ""},
      {"load wait",
       {"A_CEF_PAGEINFO", {"address=" + Server->Url("/stress/stalled")}},
       "/stress/stalled"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    const std::string Task = Folder.File("killed.task");
    WriteTask(Task, {Case.Step,
                     {"A_CEF_PAGEINFO",
                      {"address=" + Server->Url("/page/second"), "gettext=1", "textvar=After"}}});
    Server->Get("/stress/seen");
    TKvhostRun Run;
    ASSERT_TRUE(Run.Start({"run", Task, "--continue"}));
    ASSERT_TRUE(Run.WaitForOutput("Step 1/2: CEF", 60000)) << Run.Output();
    ASSERT_TRUE(WaitForHelmview(Run, 30000)) << Run.Output();
    if (*Case.Seen) {
      ASSERT_TRUE(WaitForServerSaw("/stress/seen", Case.Seen, 30000)) << Run.Output();
    }
    const pid_t First = Run.Helmviews().front();
    ASSERT_EQ(kill(First, SIGKILL), 0);
    EXPECT_EQ(Run.Wait(60000), 1) << Run.Output();
    const std::string Output = Run.Output();
    EXPECT_TRUE(Has(Output, "Step 1/2: FAILED")) << Output;
    EXPECT_TRUE(Has(Output, "CEF is not running")) << Output;
    EXPECT_TRUE(Has(Output, "Step 2/2: OK")) << Output;
    EXPECT_TRUE(Has(PrintedVariables(Output)["After"], "second")) << Output;
    ASSERT_EQ(Run.Helmviews().size(), 2u) << Output;
    EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
    EXPECT_TRUE(WaitForProcessesGone(Run.TaggedProcesses(), 15000)) << "engine processes were left";
    for (pid_t Pid : Run.Helmviews())
      EXPECT_TRUE(ExchangeFilesOf(Pid).empty()) << Pid;
  }
}

TEST_F(WebhelmFaults, AHelmviewFrozenMidCommandFailsTheStepAndTheNextStepStartsAFreshOne) {
  const std::string Task = Folder.File("frozen.task");
  // The button's click handler waits for /freeze/hold: the click is in progress in Helmview when
  // the server records that request. The second step's page takes 2 s, while the first Helmview,
  // woken, answers what it missed.
  WriteTask(Task, {{"A_CEF_WEBFORM",
                    {"address=" + Server->Url("/freeze/button"), "form=f", "submit=0",
                     "clickbutton=1", "formbutton=hold", "waitforload=0"}},
                   {"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/slow-page?seconds=2&name=second"), "gettext=1",
                     "textvar=After"}},
                   {"A_CEF_PAGEINFO",
                    {"framecount=1", "framecountvar=Frames", "gettext=1", "textvar=Again"}}});
  Server->Get("/freeze/seen");
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"run", Task, "--continue"}));
  ASSERT_TRUE(Run.WaitForOutput("Step 1/3: CEF", 60000)) << Run.Output();
  ASSERT_TRUE(WaitForHelmview(Run, 30000)) << Run.Output();
  ASSERT_TRUE(WaitForServerSaw("/freeze/seen", "/freeze/hold", 30000)) << Run.Output();
  const pid_t Frozen = Run.Helmviews().front();
  ASSERT_EQ(kill(Frozen, SIGSTOP), 0);
  ASSERT_TRUE(Run.WaitForOutput("Step 1/3: FAILED", 30000)) << Run.Output();
  // Woken while the task still runs.
  EXPECT_FALSE(Has(Run.Output(), "Step 2/3: OK")) << Run.Output();
  ASSERT_EQ(kill(Frozen, SIGCONT), 0);
  EXPECT_EQ(Run.Wait(120000), 1) << Run.Output();
  const std::string Output = Run.Output();
  const size_t Failed = Output.find("Step 1/3: FAILED");
  ASSERT_NE(Failed, std::string::npos) << Output;
  const std::string FailedLine = Output.substr(Failed, Output.find('\n', Failed) - Failed);
  EXPECT_TRUE(FailedLine.ends_with(", code 3: The page did not answer the click on button \"hold\" "
                                   "within 2 s; Helmview does not answer any more"))
      << FailedLine;
  EXPECT_TRUE(Has(Output, "Step 2/3: OK")) << Output;
  EXPECT_TRUE(Has(Output, "Step 3/3: OK")) << Output;
  auto Vars = PrintedVariables(Output);
  EXPECT_TRUE(Vars["After"].ends_with("second\r\n")) << Output;
  EXPECT_EQ(Vars["Again"], Vars["After"]) << Output;
  EXPECT_EQ(Vars["Frames"], "0") << Output;
  ASSERT_EQ(Run.Helmviews().size(), 2u) << Output;
  EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
  EXPECT_TRUE(WaitForProcessesGone(Run.TaggedProcesses(), 15000)) << "engine processes were left";
  EXPECT_TRUE(ExchangeFilesOf(Run.Helmviews().back()).empty());
  // Woken after its session removed the files, it leaves no late answer behind.
  EXPECT_TRUE(ExchangeFilesOf(Frozen).empty());
}

TEST_F(WebhelmFaults, AfterHelmviewIsLostOnlyAStepWithItsOwnAddressGoesOn) {
  const struct {
    int Signal; // SIGSTOP: frozen for the first step's time-out, then woken
    const char* Cause;
  } Cases[] = {{SIGKILL, "ended"}, {SIGSTOP, "stopped answering"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Cause);
    const std::string Task = Folder.File("lost.task");
    // The button's click handler waits for /freeze/hold: the click is in progress in Helmview
    // when the server records that request.
    WriteTask(Task, {{"A_CEF_WEBFORM",
                      {"address=" + Server->Url("/freeze/button"), "form=f", "submit=0",
                       "clickbutton=1", "formbutton=hold", "waitforload=0"}},
                     {"A_CEF_PAGEINFO", {"gettext=1", "textvar=Gone1"}},
                     {"A_CEF_PAGEINFO", {"gettext=1", "textvar=Gone2"}},
                     {"A_CEF_PAGEINFO",
                      {"address=" + Server->Url("/page/second"), "gettext=1", "textvar=After"}},
                     {"A_CEF_PAGEINFO", {"gettext=1", "textvar=Again"}}});
    Server->Get("/freeze/seen");
    TKvhostRun Run;
    ASSERT_TRUE(Run.Start({"run", Task, "--continue"}));
    ASSERT_TRUE(Run.WaitForOutput("Step 1/5: CEF", 60000)) << Run.Output();
    ASSERT_TRUE(WaitForHelmview(Run, 30000)) << Run.Output();
    ASSERT_TRUE(WaitForServerSaw("/freeze/seen", "/freeze/hold", 30000)) << Run.Output();
    const pid_t First = Run.Helmviews().front();
    ASSERT_EQ(kill(First, Case.Signal), 0);
    if (Case.Signal == SIGSTOP) {
      ASSERT_TRUE(Run.WaitForOutput("Step 1/5: FAILED", 30000)) << Run.Output();
      ASSERT_EQ(kill(First, SIGCONT), 0);
    }
    EXPECT_EQ(Run.Wait(120000), 1) << Run.Output();
    const std::string Output = Run.Output();
    const std::string Restarted =
        std::string("The browser was restarted because its Helmview had ") + Case.Cause;
    EXPECT_TRUE(Has(Output, "Step 1/5: FAILED")) << Output;
    // Both steps that rely on the lost page fail, and say why.
    EXPECT_EQ(CountLines(Output, ErrorLine(Restarted + ": the page the earlier steps left is "
                                                       "gone, and this step has no address of "
                                                       "its own to open")),
              2u)
        << Output;
    EXPECT_TRUE(Has(Output, "Step 2/5: FAILED")) << Output;
    EXPECT_TRUE(Has(Output, "Step 3/5: FAILED")) << Output;
    // The step with an address goes on in the new browser, and says so.
    EXPECT_TRUE(Has(Output, "[warning] " + Restarted +
                                ": this step opens its address in the new "
                                "browser"))
        << Output;
    EXPECT_TRUE(Has(Output, "Step 4/5: OK")) << Output;
    EXPECT_TRUE(Has(Output, "Step 5/5: OK")) << Output;
    auto Vars = PrintedVariables(Output);
    EXPECT_EQ(Vars.count("Gone1") + Vars.count("Gone2"), 0u) << Output;
    EXPECT_TRUE(Has(Vars["After"], "second")) << Output;
    EXPECT_EQ(Vars["Again"], Vars["After"]) << Output;
    ASSERT_EQ(Run.Helmviews().size(), 2u) << Output;
    EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
  }
}

TEST_F(WebhelmFaults, FilesOfAKilledRunAreRemovedAtTheNextStart) {
  const std::string Task = Folder.File("killedhost.task");
  WriteTask(Task, {{"A_CEF_WAITFORDONE", {"address=" + Server->Url("/page/waiting")}}});
  TKvhostRun Killed;
  ASSERT_TRUE(Killed.Start({"run", Task}));
  ASSERT_TRUE(Killed.WaitForOutput("Step 1/1: CEF Wait for Done", 60000)) << Killed.Output();
  ASSERT_TRUE(WaitForHelmview(Killed, 30000)) << Killed.Output();
  const pid_t Host = Killed.Pid();
  const pid_t Helmview = Killed.Helmviews().front();
  ASSERT_TRUE(WaitUntil([&] { return !ExchangeFilesOf(Helmview).empty(); }, 30000));
  ASSERT_EQ(kill(Host, SIGKILL), 0);
  Killed.Wait(30000);
  // Helmview sees its client gone and ends; the files of both stay behind.
  ASSERT_TRUE(WaitForProcessesGone({Helmview}, 30000));
  std::string Error;
  const std::string Runtime = PrivateRuntimeFolder(Error);
  const auto HostSockets = [&] {
    char Prefix[16];
    std::snprintf(Prefix, sizeof Prefix, "kvwnd-%08X", static_cast<unsigned>(Host));
    size_t Count = 0;
    std::error_code Ignored;
    for (const auto& Entry : fs::directory_iterator(Runtime, Ignored))
      Count += Entry.path().filename().string().starts_with(Prefix);
    return Count;
  };
  // They are not looked for here: any program of this user that starts a session now (a test
  // running beside this one) may already have removed them, as it should.
  // Files named like a session's of a process that runs (this test) stay.
  char Alive[17];
  std::snprintf(Alive, sizeof Alive, "%08X0000FFFF", static_cast<unsigned>(getpid()));
  const std::string AliveFile = TempFolder() + Alive + ".cmd.exch";
  { std::ofstream(AliveFile) << "alive"; }

  const std::string Next = Folder.File("next.task");
  WriteTask(Next, {{"A_CEF_PAGEINFO", {"address=" + Server->Url("/page/next"), "keep=0"}}});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"run", Next}));
  EXPECT_EQ(Run.Wait(60000), 0) << Run.Output();
  EXPECT_TRUE(ExchangeFilesOf(Helmview).empty());
  EXPECT_EQ(HostSockets(), 0u);
  EXPECT_TRUE(fs::exists(AliveFile));
  fs::remove(AliveFile);
}

TEST_F(WebhelmFaults, AHostWithoutTaskValuesLeavesNoHelmviewBehind) {
  const std::string Task = Folder.File("novalues.task");
  WriteTask(
      Task,
      {{"A_CEF_PAGEINFO", {"address=" + Server->Url("/page/one"), "gettext=1", "textvar=One"}},
       {"A_CEF_PAGEINFO", {"address=" + Server->Url("/page/two"), "gettext=1", "textvar=Two"}}});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"run", Task, "--no-task-values"}));
  ASSERT_EQ(Run.Wait(120000), 0) << Run.Output();
  auto Vars = PrintedVariables(Run.Output());
  EXPECT_TRUE(Has(Vars["One"], "one")) << Run.Output();
  EXPECT_TRUE(Has(Vars["Two"], "two")) << Run.Output();
  // Nothing keeps a session between steps: each step's own one was closed when it ended.
  EXPECT_EQ(Run.Helmviews().size(), 2u);
  EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
}

TEST_F(WebhelmFaults, AHugeAssignmentCountIsBoundByTheAssignments) {
  const std::string Task = Folder.File("count.task");
  WriteTask(Task, {{"A_CEF_WEBFORM",
                    {"address=" + Server->Url("/forms.html"), "form=main", "paramscount=2147483647",
                     "param0000=user,0,0,Ada", "submit=1"}},
                   {"A_CEF_PAGEINFO", {"gettext=1", "textvar=Echo", "keep=0"}}});
  const TTaskOutcome Run = RunTask(Task);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  EXPECT_TRUE(Has(Run.Output, "The stored paramscount 2147483647 is more than the 1 form "
                              "assignments present"))
      << Run.Output;
  EXPECT_TRUE(Has(PrintedVariables(Run.Output)["Echo"], "user=Ada")) << Run.Output;
}

} // namespace
