// What a hostile page, a hostile frame inside an ordinary page, a hostile server or another local
// user can do to a task run by kvhost with the real Helmview: they must not take the window, get
// the task's password or credentials, write to the terminal, hold the task with downloads, plant
// the download folder, or read Qt's own resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "uFixtureServer.h"
#include "uSecondUser.h"
#include "uTaskRunKit.h"
#include "uWebhelmDM.h"

namespace fs = std::filesystem;

namespace {

class WebhelmSecurity : public TTaskTest {
protected:
  static std::string Other(const std::string& Path) {
    return "http://localhost:" + std::to_string(Server->Port()) + Path;
  }
  // The logon forms the fixture received since the last call, one "host fields" line each.
  static std::string Submitted() { return Server->Get("/hostile/submitted"); }
  static std::string Seen() { return Server->Get("/security/seen"); }
};

// Every file below Folder, relative to it.
std::set<std::string> FilesBelow(const std::string& Folder) {
  std::set<std::string> Files;
  for (const auto& Entry : fs::recursive_directory_iterator(Folder))
    if (!Entry.is_directory())
      Files.insert(fs::relative(Entry.path(), Folder).string());
  return Files;
}

// The processes below Root, at any depth.
std::set<pid_t> Descendants(pid_t Root) {
  std::multimap<pid_t, pid_t> Children;
  std::error_code Error;
  for (const auto& Entry : fs::directory_iterator("/proc", Error)) {
    const std::string Name = Entry.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string Stat = ReadWholeFile("/proc/" + Name + "/stat");
    const size_t Close = Stat.rfind(')');
    if (Close == std::string::npos)
      continue;
    std::istringstream Fields(Stat.substr(Close + 2));
    std::string State;
    pid_t Parent = 0;
    if (Fields >> State >> Parent)
      Children.emplace(Parent, pid_t(std::stol(Name)));
  }
  std::set<pid_t> Found;
  std::vector<pid_t> Pending{Root};
  while (!Pending.empty()) {
    const pid_t Pid = Pending.back();
    Pending.pop_back();
    for (auto [It, End] = Children.equal_range(Pid); It != End; ++It)
      if (Found.insert(It->second).second)
        Pending.push_back(It->second);
  }
  return Found;
}

// A folder of kvhost, Webhelm.kvx and Helmview of their own, with a CEFConfig.ini beside them.
class TProgramCopy {
public:
  TProgramCopy(const std::string& Folder, const std::string& Config) : FFolder(Folder) {
    fs::create_directories(Folder);
    for (const char* Name : {"kvhost", "Webhelm.kvx", "Helmview"})
      fs::copy_file(BinFolder() + "/" + Name, Folder + "/" + Name,
                    fs::copy_options::overwrite_existing);
    std::ofstream(Folder + "/CEFConfig.ini") << Config;
  }
  std::string Kvhost() const { return FFolder + "/kvhost"; }

private:
  std::string FFolder;
};

TEST_F(WebhelmSecurity, AFramesPopUpNeverTakesTheWindowNorThePassword) {
  // The frame of the other origin opens its page at once, and again while the task types.
  const std::string Task = Folder.File("popup.task");
  const std::vector<std::string> Fill = {"form=login", "paramscount=2", "param0000=user,0,0,alice",
                                         "param0001=pass,0,7," + EncipherPassword("s3cret"),
                                         "submit=1"};
  std::vector<std::string> RaceFill = Fill;
  RaceFill.insert(RaceFill.begin(), "address=" + Server->Url("/hostile/login?frame=racer"));
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/hostile/login"), "gettext=1", "textvar=Opened"}},
                   {"A_CEF_WEBFORM", Fill},
                   {"A_CEF_PAGEINFO", {"gettext=1", "textvar=After"}},
                   // A frame that asks for pop-up after pop-up while the task clicks on the page.
                   {"A_CEF_WEBFORM",
                    {"address=" + Server->Url("/hostile/login?frame=racer"), "form=tools",
                     "clickbutton=1", "formbutton=nothing", "submit=0", "waitforload=0"}},
                   {"A_CEF_WEBFORM", Fill},
                   {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterRace", "keep=0"}}});
  Submitted();
  const TTaskOutcome Run = RunTask(Task);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Output;
  const std::string Forms = Submitted();
  EXPECT_EQ(Forms, "127.0.0.1 user=alice&pass=s3cret\n127.0.0.1 user=alice&pass=s3cret\n")
      << Run.Output;
  auto Vars = PrintedVariables(Run.Output);
  EXPECT_TRUE(Has(Vars["After"], "Submitted")) << Vars["After"];
  EXPECT_TRUE(Has(Vars["AfterRace"], "Submitted")) << Vars["AfterRace"];
}

TEST_F(WebhelmSecurity, CredentialsStayWithTheStepAndOriginThatSetThem) {
  const std::string Task = Folder.File("logon.task");
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/security/guarded/First/page"), "gettext=1",
                     "textvar=First", "autologon=2", "username=kvuser",
                     "password=" + EncipherPassword("kvpass")}},
                   // Another origin, autologon left at "keep": it gets no credentials.
                   {"A_CEF_PAGEINFO",
                    {"address=" + Other("/security/guarded/Second/page"), "gettext=1",
                     "textvar=Second", "keep=0"}}});
  Seen();
  const TTaskOutcome Run = RunTask(Task);
  const std::string Log = Seen();
  EXPECT_TRUE(Has(PrintedVariables(Run.Output)["First"], "Welcome to First")) << Run.Output;
  EXPECT_TRUE(Has(Log, "/security/guarded/First/page Basic ")) << Log;
  EXPECT_TRUE(
      Has(Log, "localhost:" + std::to_string(Server->Port()) + " /security/guarded/Second/page -"))
      << Log;
  EXPECT_FALSE(Has(Log, "localhost:" + std::to_string(Server->Port()) +
                            " /security/guarded/Second/page Basic"))
      << Log;
  EXPECT_TRUE(Has(Run.Output, "asks for a logon (realm \"Second\") that cannot be answered"))
      << Run.Output;
}

TEST_F(WebhelmSecurity, ALogonLeftOverFromThePageBeforeDoesNotFailTheNextOpen) {
  // The first page asks for a logon 1.5 s after its load; by then the task opens a page of
  // another origin that takes 4 s to come.
  const std::string Task = Folder.File("leftover.task");
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/hostile/late-logon?seconds=1.5"), "gettext=1",
                     "textvar=First", "autologon=2", "username=kvuser",
                     "password=" + EncipherPassword("kvpass")}},
                   {"A_CEF_PAGEINFO",
                    {"address=" + Other("/slow-page?seconds=4&name=Later"), "autologon=1",
                     "gettext=1", "textvar=Second", "keep=0"}}});
  const TTaskOutcome Run = RunTask(Task);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Output;
  EXPECT_TRUE(Has(PrintedVariables(Run.Output)["Second"], "Later")) << Run.Output;
}

TEST_F(WebhelmSecurity, WhatHelmviewPrintsReachesTheTerminalEscaped) {
  const std::string Task = Folder.File("printer.task");
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/hostile/printer"), "gettext=1", "textvar=Page",
                     "keep=0"}}});
  const TTaskOutcome Run = RunTask(Task);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  EXPECT_EQ(Run.Output.find('\x1b'), std::string::npos) << Run.Output;
  EXPECT_EQ(Run.Output.find("\xe2\x80\xae"), std::string::npos) << "a raw RLO\n" << Run.Output;
  EXPECT_EQ(CountLines(Run.Output, "Step 1/1: OK in 1 ms (forged)"), 0u) << Run.Output;
  // The script bridge lives only in Helmview's own script world: the page's message reaches
  // nothing, not even as an escaped line.
  EXPECT_FALSE(Has(Run.Output, "pwned")) << Run.Output;
  EXPECT_FALSE(Has(Run.Output, "(forged)")) << Run.Output;
}

TEST_F(WebhelmSecurity, PagesCannotReachQtsOwnResources) {
  const std::string Task = Folder.File("qrc.task");
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/hostile/qrc"), "gettext=1", "textvar=Page"}},
                   {"A_CEF_CLICKLINK", {"linktext=Resource"}},
                   {"A_CEF_PAGEINFO", {"gettext=1", "gethtml=1", "htmlvar=After", "keep=0"}}});
  const TTaskOutcome Run = RunTask(Task);
  auto Vars = PrintedVariables(Run.Output);
  EXPECT_TRUE(Has(Vars["Page"], "script refused")) << Run.Output;
  EXPECT_FALSE(Has(Vars["After"], "QWebChannel")) << Vars["After"];
  EXPECT_TRUE(Has(Vars["After"], "<title>Qrc</title>")) << Vars["After"];
}

TEST_F(WebhelmSecurity, ControlCharactersFromAVariableNeverNameASnapshot) {
  // Page text with line breaks and a way out of the folder, read into a variable.
  const std::string Shots = Folder.File("shots");
  fs::create_directories(Shots);
  const std::string Task = Folder.File("snap.task");
  WriteTask(
      Task,
      {{"A_CEF_PAGEINFO", {"address=" + Server->Url("/text.html"), "gettext=0", "textvar=Unused"}},
       {"A_CEF_SCREENSHOT", {"filename=" + Shots + "/{name}.png", "format=2", "keep=0"}}},
      {{"name", "../..\r\nowned"}});
  const TTaskOutcome Run = RunTask(Task);
  EXPECT_NE(Run.ExitCode, 0) << Run.Output;
  EXPECT_TRUE(Has(Run.Output, "holds control characters")) << Run.Output;
  EXPECT_TRUE(FilesBelow(Folder.Path()) == std::set<std::string>{"snap.task"})
      << ::testing::PrintToString(FilesBelow(Folder.Path()));
}

TEST_F(WebhelmSecurity, DownloadLimitsEndEachDownloadWithAnErrorAndNoFile) {
  const TProgramCopy Program(Folder.File("program"),
                             "[downloads]\nmaxsize=1\nmaxseconds=3\nmaxperpage=4\n");
  const std::string Downloads = Folder.File("downloads");
  const std::vector<std::string> Save = {"autodownload=1", "downloadfolder=" + Downloads,
                                         "overwrite=0"};
  auto With = [&](std::vector<std::string> Params) {
    Params.insert(Params.end(), Save.begin(), Save.end());
    return Params;
  };
  const std::string Task = Folder.File("limits.task");
  WriteTask(
      Task,
      {{"A_CEF_CLICKLINK",
        With({"address=" + Server->Url("/security/link?href=/hostile/trickle"), "linktext=Get"})},
       {"A_CEF_CLICKLINK",
        With({"address=" + Server->Url("/security/link?href=/hostile/big%3Fmib%3D3"),
              "linktext=Get"})},
       {"A_CEF_PAGEINFO",
        With({"address=" + Server->Url("/hostile/many?count=9"), "gettext=1", "textvar=Many"})},
       // Its end asks for the report again, whatever came after the last look.
       {"A_CEF_PAGEINFO", {"gettext=1", "textvar=Again", "keep=0"}}});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"run", Task, "--continue"}, Program.Kvhost()));
  ASSERT_EQ(Run.Wait(120000), 0) << Run.Output();
  const std::string Output = Run.Output();
  EXPECT_TRUE(Has(Output, "trickle.bin\" was given up and is not saved: it took longer than the "
                          "limit of 3 s"))
      << Output;
  EXPECT_TRUE(Has(Output, "big.bin\" was given up and is not saved: it is larger than the limit "
                          "of 1048576 bytes"))
      << Output;
  size_t Refused = 0;
  for (size_t At = Output.find("the page has started more than 4 downloads");
       At != std::string::npos;
       At = Output.find("the page has started more than 4 downloads", At + 1))
    ++Refused;
  EXPECT_EQ(Refused, 5u) << Output;
  // Four of the page's nine files, nothing of the others, no partial file.
  std::set<std::string> Files = FilesBelow(Downloads);
  EXPECT_EQ(Files.size(), 4u) << ::testing::PrintToString(Files);
  for (const std::string& File : Files)
    EXPECT_TRUE(File.rfind("many", 0) == 0) << File;
}

TEST_F(WebhelmSecurity, ADownloadFolderPlantedByAnotherUserIsRefused) {
  TSecondUser Mallory;
  if (!Mallory.Available())
    GTEST_SKIP() << Mallory.SkipReason();
  // The victim's folder, and a link to it that the other user made in the shared /tmp.
  const std::string Victim = Folder.File("autostart");
  fs::create_directories(Victim);
  const std::string Planted = "/tmp/kv-planted-" + std::to_string(getpid());
  fs::remove(Planted);
  ASSERT_EQ(Mallory.Run({"ln", "-s", Victim, Planted}), 0);
  struct stat Link {};
  ASSERT_EQ(lstat(Planted.c_str(), &Link), 0);
  ASSERT_EQ(Link.st_uid, Mallory.Uid());

  const std::string Task = Folder.File("planted.task");
  WriteTask(Task,
            {{"A_CEF_CLICKLINK",
              {"address=" + Server->Url("/security/link?href=/download/named"), "linktext=Get",
               "autodownload=1", "downloadfolder=" + Planted, "overwrite=1", "keep=0"}}});
  const TTaskOutcome Run = RunTask(Task);
  fs::remove(Planted);
  EXPECT_TRUE(FilesBelow(Victim).empty()) << ::testing::PrintToString(FilesBelow(Victim));
  EXPECT_TRUE(Has(Run.Output, "The download of \"report.txt\" was given up and is not saved: the "
                              "download folder \"" +
                                  Planted + "\" is refused: the link " + Planted +
                                  " belongs to another user (uid " + std::to_string(Mallory.Uid()) +
                                  ")"))
      << Run.Output;
}

TEST_F(WebhelmSecurity, TheBrowserRunsSandboxedForAnOrdinaryUser) {
  TSecondUser User;
  if (!User.Available())
    GTEST_SKIP() << User.SkipReason();
  // The task and the programs must be readable by that user.
  std::string Shared = "/tmp/kv-sandbox-XXXXXX";
  ASSERT_TRUE(mkdtemp(Shared.data()));
  chmod(Shared.c_str(), 0755);
  const std::string Task = Shared + "/sandbox.task";
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/slow-page?seconds=6&name=Slow"), "gettext=1",
                     "textvar=Page", "keep=0"}}});
  chmod(Task.c_str(), 0644);
  std::vector<std::string> Args = User.Prefix();
  Args.erase(Args.begin()); // the program itself
  Args.insert(Args.end(), {KvhostProgram(), "run", Task});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start(Args, "/usr/sbin/runuser"));
  // The engine's processes of this run while the page loads (renderers are forked from the
  // zygote and keep its command line): their switches, and whether they live in process
  // namespaces of their own (a sandboxed one cannot be read more closely, even by root).
  std::set<pid_t> Renderers;
  bool NoSandbox = false, OwnNamespace = false;
  WaitUntil(
      [&] {
        if (Run.Pid() <= 0)
          return true;
        for (pid_t Pid : Descendants(Run.Pid())) {
          const std::string Proc = "/proc/" + std::to_string(Pid);
          const std::string Command = ReadWholeFile(Proc + "/cmdline");
          if (!Has(Command, "QtWebEngineProcess"))
            continue;
          Renderers.insert(Pid);
          NoSandbox = NoSandbox || Has(Command, "--no-sandbox");
          const std::string Status = ReadWholeFile(Proc + "/status");
          const size_t Line = Status.find("\nNSpid:");
          const std::string Ids =
              Line == std::string::npos
                  ? ""
                  : Status.substr(Line + 8, Status.find('\n', Line + 1) - Line - 8);
          OwnNamespace = OwnNamespace || Ids.find_first_of(" \t", Ids.find_first_not_of(" \t")) !=
                                             std::string::npos;
        }
        return NoSandbox || OwnNamespace;
      },
      10000);
  const int Code = Run.Wait(60000);
  fs::remove_all(Shared);
  EXPECT_EQ(Code, 0) << Run.Output();
  ASSERT_FALSE(Renderers.empty()) << "no engine process of the run was seen\n" << Run.Output();
  EXPECT_FALSE(NoSandbox) << "the engine was started with --no-sandbox";
  EXPECT_TRUE(OwnNamespace) << "no engine process lives in a process namespace of its own";
}

} // namespace
