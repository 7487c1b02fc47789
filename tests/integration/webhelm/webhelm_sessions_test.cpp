// How the browser actions of a task share one Helmview, and what happens when there is none or
// it dies, through kvhost tasks on the fixture site.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

#include "uFixtureServer.h"
#include "uTaskRunKit.h"

namespace fs = std::filesystem;

namespace {

// Runs whole tasks with kvhost in a process of its own and judges them from outside, by exit code,
// printed output, files on disk and the Helmview processes of the run. A test writes a task file
// into Folder with page addresses from Server, starts it, waits with a limit in milliseconds and
// only then reads the output. What a step read from a page comes back as a printed variable named
// by its textvar or htmlvar option. Counting a run's Helmviews shows whether steps shared a
// browser, and waiting for those processes to go shows that it was closed.
class WebhelmSessions : public TTaskTest {};

TEST_F(WebhelmSessions, StepsShareOneBrowserUntilKeepIsOff) {
  const std::string Task = Folder.File("share.task");
  WriteTask(Task, {{"A_CEF_PAGEINFO", {"address=" + Server->Url("/page/first")}},
                   // No address: the page the previous step left; keep absent means keep.
                   {"A_CEF_PAGEINFO", {"gettext=1", "textvar=Second"}},
                   {"A_CEF_PAGEINFO", {"gettext=1", "textvar=Third", "keep=0"}},
                   // A new Helmview starts on its blank page.
                   {"A_CEF_PAGEINFO", {"gethtml=1", "htmlvar=Fourth", "keep=1"}}});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"run", Task}));
  ASSERT_EQ(Run.Wait(60000), 0) << Run.Output();
  auto Vars = PrintedVariables(Run.Output());
  EXPECT_TRUE(Has(Vars["Second"], "first")) << Vars["Second"];
  EXPECT_TRUE(Has(Vars["Third"], "first")) << Vars["Third"];
  EXPECT_FALSE(Has(Vars["Fourth"], "first")) << Vars["Fourth"];
  // The missing "first" would also fit an empty value; finding the empty body shows that a page
  // was really read.
  EXPECT_TRUE(Has(Vars["Fourth"], "<body></body>")) << Vars["Fourth"];
  // One Helmview for the first three steps, one for the last; the job's end closed it.
  EXPECT_EQ(Run.Helmviews().size(), 2u);
  EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
}

TEST_F(WebhelmSessions, JobEndWaitsForDownloadsThenClosesTheBrowser) {
  const std::string Task = Folder.File("download.task");
  const std::string Downloads = Folder.File("downloads");
  // The second step gives no keep option, so the browser lives on after it and closing it falls to
  // the job's end, with the two-second download possibly still running.
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/download/slow?seconds=2"), "autodownload=1",
                     "downloadfolder={folder}", "overwrite=1", "keep=1"}},
                   // The download begins just after the load it ended: leave the page at once.
                   {"A_CEF_PAGEINFO", {"address=" + Server->Url("/page/after")}}});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"run", Task, "--var", "folder=" + Downloads}));
  ASSERT_EQ(Run.Wait(60000), 0) << Run.Output();
  // The full 262144 bytes show that the download was not cut off. If the file is missing,
  // file_size throws and the test fails as well.
  EXPECT_EQ(fs::file_size(Downloads + "/slow.bin"), 262144u);
  EXPECT_FALSE(Has(Run.Output(), "[error]")) << Run.Output();
  // One process means the second step left the page inside the same Helmview, so the download had
  // to outlive its page.
  EXPECT_EQ(Run.Helmviews().size(), 1u);
  EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
}

TEST_F(WebhelmSessions, ADownloadThePageStartsJustBeforeTheCloseIsSavedOrNamed) {
  // The page asks for its download a moment after its load, while the step closes the browser:
  // by its keep option, or by the job's end.
  const struct {
    int AfterMs;
    const char* Keep;
  } Cases[] = {{500, "keep=0"}, {1000, "keep=1"}, {1500, "keep=0"}};
  // The delays of 500 and 1500 ms meet a close made by the step itself, the 1000 ms one a close
  // made by the job's end.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.AfterMs);
    const std::string Task = Folder.File("late.task");
    // A folder for each delay, such as late500 and late1000, so that a report.txt saved by one
    // case cannot pass for the result of the next.
    const std::string Downloads = Folder.File("late" + std::to_string(Case.AfterMs));
    WriteTask(Task, {{"A_CEF_PAGEINFO",
                      {"address=" + Server->Url("/sessions/late-download?after=" +
                                                std::to_string(Case.AfterMs)),
                       "autodownload=1", "downloadfolder={folder}", Case.Keep}}});
    TKvhostRun Run;
    ASSERT_TRUE(Run.Start({"run", Task, "--var", "folder=" + Downloads}));
    // The code is only kept here and not compared with 0, because a download that is named in an
    // error is as acceptable as a saved one.
    const int ExitCode = Run.Wait(60000);
    const std::string Output = Run.Output();
    // Comes before the file is read, so that a Helmview still writing it is not judged too early.
    EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
    // The whole content is compared, so a partly written file does not count as saved.
    const bool Saved = ReadWholeFile(Downloads + "/report.txt") == "named download\n";
    const bool Named = Has(Output, "[error]") && Has(Output, Server->Url("/download/named"));
    EXPECT_TRUE(Saved || Named) << Output;
    EXPECT_NE(ExitCode, -1) << Output;
  }
}

TEST_F(WebhelmSessions, EightTasksAtOnceKeepTheCookiesAndLocalStorageTheyStore) {
  // Stored by an earlier run: read by all eight, removed by the first.
  const std::string Earlier = Folder.File("earlier.task");
  WriteTask(Earlier,
            {{"A_CEF_PAGEINFO", {"address=" + Server->Url("/sessions/store?name=old"), "keep=0"}}});
  TKvhostRun First;
  ASSERT_TRUE(First.Start({"run", Earlier}));
  ASSERT_EQ(First.Wait(60000), 0) << First.Output();
  // The old entry has to be given back before the eight tasks start, and that happens as this
  // run's Helmview ends, not when kvhost does.
  ASSERT_TRUE(WaitForProcessesGone(First.Helmviews(), 30000));

  constexpr int Tasks = 8;
  // Held by pointer, so that a growing vector does not move a run that is already going.
  std::vector<std::unique_ptr<TKvhostRun>> Runs;
  for (int I = 0; I < Tasks; ++I) {
    const std::string Name = "t" + std::to_string(I);
    const std::string Task = Folder.File(Name + ".task");
    // Task 3, for example, stores under the name t3 and reads the stored values back in its second
    // step, which then closes the browser.
    std::vector<TTaskStep> Steps{
        {"A_CEF_PAGEINFO", {"address=" + Server->Url("/sessions/store?name=" + Name)}},
        {"A_CEF_PAGEINFO",
         {"address=" + Server->Url("/sessions/stored"), "gettext=1", "textvar=Own", "keep=0"}}};
    // Only t0 removes the old entry. The other seven run beside it without removing anything,
    // which is what could bring the entry back.
    if (I == 0)
      Steps.insert(Steps.begin(),
                   {"A_CEF_PAGEINFO", {"address=" + Server->Url("/sessions/forget?name=old")}});
    WriteTask(Task, Steps);
    Runs.push_back(std::make_unique<TKvhostRun>());
    // All eight are started before the first is waited for, so that their sessions overlap.
    ASSERT_TRUE(Runs.back()->Start({"run", Task}));
  }
  std::vector<pid_t> Helmviews;
  for (int I = 0; I < Tasks; ++I) {
    TKvhostRun& Run = *Runs[I];
    ASSERT_EQ(Run.Wait(180000), 0) << Run.Output();
    const std::string Own = PrintedVariables(Run.Output())["Own"];
    const std::string Pair = "kv_t" + std::to_string(I) + "=t" + std::to_string(I);
    // Has is asked first because substr throws when find gives npos; a text without the mark thus
    // fails the check instead of ending the test with an exception.
    EXPECT_TRUE(Has(Own, "cookies: ") && Has(Own.substr(Own.find("cookies: ")), Pair)) << Own;
    EXPECT_TRUE(Has(Own, "storage: ") && Has(Own.substr(Own.find("storage: ")), Pair)) << Own;
    // The processes of all eight runs are gathered, so that a single wait covers them.
    Helmviews.insert(Helmviews.end(), Run.Helmviews().begin(), Run.Helmviews().end());
  }
  // What they stored is given back as each Helmview ends, which would name what it could not
  // keep.
  ASSERT_TRUE(WaitForProcessesGone(Helmviews, 60000));
  for (const auto& Run : Runs)
    for (const char* Lost :
         {"what this session stored is lost", "this session stored cannot be kept",
          "this session kept cannot be kept", "cannot record this give-back"})
      EXPECT_FALSE(Has(Run->Output(), Lost)) << Run->Output();

  // A further run in a new browser sees only what the eight gave back, not what one of them still
  // held in its own session.
  const std::string Reader = Folder.File("reader.task");
  WriteTask(Reader, {{"A_CEF_PAGEINFO",
                      {"address=" + Server->Url("/sessions/stored"), "gettext=1", "textvar=Stored",
                       "keep=0"}}});
  const TTaskOutcome Run = RunTask(Reader);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  const std::string Stored = PrintedVariables(Run.Output)["Stored"];
  const size_t Storage = Stored.find("storage: ");
  ASSERT_NE(Storage, std::string::npos) << Stored;
  // The cookies stand before the storage mark and the stored values after it, so the text is cut
  // there and every pair must turn up in both halves.
  const std::string Cookies = Stored.substr(0, Storage);
  for (int I = 0; I < Tasks; ++I) {
    const std::string Pair = "kv_t" + std::to_string(I) + "=t" + std::to_string(I);
    EXPECT_TRUE(Has(Cookies, Pair)) << "the server did not get " << Pair << ": " << Stored;
    EXPECT_TRUE(Has(Stored.substr(Storage), Pair))
        << "the page did not keep " << Pair << ": " << Stored;
  }
  // Looks through both halves, since the entry could return as a cookie or in the storage.
  EXPECT_FALSE(Has(Stored, "kv_old")) << "what a task removed came back: " << Stored;
}

TEST_F(WebhelmSessions, StalledDownloadIsGivenUpAndNamedInTheLog) {
  const std::string Task = Folder.File("stall.task");
  const std::string Downloads = Folder.File("downloads");
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/download/stall"), "autodownload=1",
                     "downloadfolder={folder}", "keep=0"}}});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"run", Task, "--var", "folder=" + Downloads}));
  // The server stays silent for 120 s: the run ends well before that.
  ASSERT_NE(Run.Wait(60000), -1) << Run.Output();
  EXPECT_TRUE(Has(Run.Output(), ErrorLine("The download of \"" + Downloads +
                                          "/stalled.bin\" was given up and is not saved: no "
                                          "data arrived for 30 s")))
      << Run.Output();
  // Giving up must not leave a partial file under the final name, where it would look like a
  // finished download.
  EXPECT_FALSE(fs::exists(Downloads + "/stalled.bin"));
  EXPECT_TRUE(WaitForProcessesGone(Run.Helmviews(), 15000));
}

TEST_F(WebhelmSessions, WaitForDoneEndsWhenDoneIsPressed) {
  const std::string Task = Folder.File("done.task");
  // The blanks around {page} are deliberate: the step has to reach the page in spite of them.
  WriteTask(Task,
            {{"A_CEF_WAITFORDONE", {"address= {page} "}},
             {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterDone", "keep=0"}}},
            {{"page", Server->Url("/page/waited")}});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"run", Task}));
  ASSERT_TRUE(Run.WaitForOutput("Step 1/2: CEF Wait for Done", 60000)) << Run.Output();
  // Done counts only while Helmview waits for it, so pressing early does nothing.
  WaitUntil(
      [&] {
        // The output is checked before each press, so pressing stops once the step is done;
        // otherwise it is repeated about every 100 ms for up to 20 s.
        if (Has(Run.Output(), "Step 1/2: OK"))
          return true;
        Run.NoteHelmviews();
        Run.PressDone();
        return false;
      },
      20000, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  // The result of the polling is not looked at, so a Done that never took effect shows up here.
  ASSERT_EQ(Run.Wait(60000), 0) << Run.Output();
  // The second step has no address, so finding this text shows that Done ended the wait but left
  // the page open.
  EXPECT_TRUE(Has(PrintedVariables(Run.Output())["AfterDone"], "waited")) << Run.Output();
}

TEST_F(WebhelmSessions, MissingHelmviewFailsWithCodeOneAndThreeErrorLines) {
  // kvhost looks for Helmview in its own folder: a folder holding only kvhost and the plug-in.
  const std::string Bin = Folder.File("bin");
  fs::create_directory(Bin);
  fs::copy_file(KvhostProgram(), Bin + "/kvhost");
  fs::copy_file(BinFolder() + "/Webhelm.kvx", Bin + "/Webhelm.kvx");
  fs::permissions(Bin + "/kvhost", fs::perms::owner_all);
  const std::string Task = Folder.File("missing.task");
  WriteTask(Task, {{"A_CEF_PAGEINFO", {"address=" + Server->Url("/page/x")}}});
  TKvhostRun Run;
  // The second argument starts the copy in place of the usual kvhost, which would find its
  // Helmview.
  ASSERT_TRUE(Run.Start({"run", Task}, Bin + "/kvhost"));
  EXPECT_EQ(Run.Wait(60000), 1);
  const std::string Output = Run.Output();
  EXPECT_TRUE(Has(Output, ErrorLine("Can not create CEF object with message: CEF "
                                    "Initialization failed!")))
      << Output;
  EXPECT_TRUE(Has(Output, ErrorLine("CEF is not running"))) << Output;
  // This is the system's own text for a missing file, so the log must also give the cause and not
  // only the failure.
  EXPECT_TRUE(Has(Output, ErrorLine("No such file or directory"))) << Output;
}

TEST_F(WebhelmSessions, DeadHelmviewFailsItsStepAndTheNextStepStartsANewOne) {
  const std::string Task = Folder.File("dies.task");
  const std::string Page = Server->Url("/page/alive");
  WriteTask(Task, {{"A_CEF_PAGEINFO", {"address=" + Page}},
                   // Waits until Helmview is killed below.
                   {"A_CEF_WAITFORDONE", {}},
                   {"A_CEF_PAGEINFO", {"address=" + Page, "gettext=1", "textvar=Dead"}},
                   {"A_CEF_PAGEINFO", {"address=" + Page, "keep=0"}},
                   {"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/page/again"), "gettext=1", "textvar=Again"}}});
  TKvhostRun Run;
  // Without --continue the failed second step would end the job, and the steps that need a new
  // Helmview would not run.
  ASSERT_TRUE(Run.Start({"run", Task, "--continue"}));
  ASSERT_TRUE(Run.WaitForOutput("CEF Wait for Done", 60000)) << Run.Output();
  std::vector<pid_t> Helmviews;
  // The predicate stores the list it tests, so the loop below is sure to have at least one process
  // to kill.
  ASSERT_TRUE(WaitUntil([&] { return !(Helmviews = Run.TaggedProcesses()).empty(); }, 5000));
  for (pid_t Pid : Helmviews)
    kill(Pid, SIGKILL);
  // The later steps succeed, yet the one failed step still makes the exit code 1.
  EXPECT_EQ(Run.Wait(120000), 1);
  const std::string Output = Run.Output();
  EXPECT_TRUE(Has(Output, ErrorLine("An error has occurred: CEF is not running"))) << Output;
  // The next step does not fail on the dead session: it starts a new Helmview.
  EXPECT_FALSE(Has(Output, "with message: CEF is not running")) << Output;
  auto Vars = PrintedVariables(Output);
  EXPECT_TRUE(Has(Vars["Dead"], "alive")) << Output;
  // The step before closed its browser with keep=0, so this value comes from yet another Helmview.
  EXPECT_TRUE(Has(Vars["Again"], "again")) << Output;
}

} // namespace
