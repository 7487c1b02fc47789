// kvhost driving the test plug-in: running, describing and configuring tasks, its checks of
// task files and of host memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "uSecondUser.h"
#include "uTempFolder.h"
#include "uTestFiles.h"
#include "uWaitUntil.h"
#include "uXvfb.h"

namespace fs = std::filesystem;

namespace {

// Standard output and standard error are kept apart, because many cases demand that the latter be
// empty or match exactly.
struct TResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

class Kvhost : public ::testing::Test {
protected:
  // Must stay above Folder, which is initialized from its path.
  TTempFolder Own{"kvhost-test"};
  const fs::path Folder = Own.Path();

  void SetUp() override { ASSERT_FALSE(Own.Path().empty()); }

  // The test plug-ins lie where only the tests look: steps name them by their path.
  // The test plug-ins are built where only the tests look: tasks name them by path.
  static std::string PlacePlugins(std::string Json) {
    // The opening quote is part of the search text, so only names that start with KvTestPlugin are
    // changed, KvTestPlugin2 included; a name that already has a folder is left alone.
    const std::string Bare = "\"KvTestPlugin", Placed = "\"" KV_TEST_PLUGINS "/KvTestPlugin";
    for (size_t At = Json.find(Bare); At != std::string::npos; At = Json.find(Bare, At)) {
      Json.replace(At, Bare.size(), Placed);
      // Continues behind the inserted path, so replaced text is not scanned again.
      At += Placed.size();
    }
    return Json;
  }

  // Test plug-in names in Json are replaced by paths on the way, so the file differs from the text
  // passed in. A case that compares bytes has to read the file back or apply PlacePlugins to its
  // expectation.
  fs::path WriteTask(const std::string& Name, const std::string& Json) {
    const fs::path File = Folder / Name;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // kvhost opens it. Binary mode writes the bytes unchanged.
    std::ofstream(File, std::ios::binary) << PlacePlugins(Json);
    return File;
  }

  // Arguments are single words without quotes; output goes to files in the test folder.
  // Env: "env NAME=VALUE ... " to run kvhost with.
  TResult Run(const std::string& Args, const std::string& Env = "") {
    // Each run overwrites both files; the result keeps their contents, so an earlier result stays
    // usable after the next run.
    const fs::path Out = Folder / "out.txt", Err = Folder / "err.txt";
    const std::string Command =
        Env + std::string(KVHOST) + " " + Args + " >" + Out.string() + " 2>" + Err.string();
    const int Status = std::system(Command.c_str());
    TResult Result;
    // The shell's wait status is decoded here: a normal exit gives its code, anything else -1.
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Result.Out = ReadWholeFile(Out);
    Result.Err = ReadWholeFile(Err);
    return Result;
  }
};

// kvhost's folder, as kvhost names it.
std::string HostFolder() {
  const std::string Host = KVHOST;
  // Keeps the final slash. A name without a slash gives "", because npos + 1 wraps to 0.
  return Host.substr(0, Host.rfind('/') + 1);
}

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// Three steps that cover much at once: an action name in lower case, a value with a variable in
// it, an illegal variable name with extra warnings, and a plain assignment.
const char* const SetTask = R"({"name": "setter", "variables": {"greeting": "hello"},
  "steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "a_test_set",
     "params": ["name=out", "value={greeting} world"]},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET",
     "params": ["name=my.var", "value=x", "warn=1"]},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=my_var2", "value=2"]}
  ]})";

} // namespace

TEST_F(Kvhost, RunsATaskThroughEveryCallback) {
  const TResult R = Run("run " + WriteTask("set.task", SetTask).string() + " --var extra=1");
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  // The description shows {greeting} as written; the value is expanded only when the step runs, as
  // the next check shows.
  EXPECT_TRUE(Has(R.Out, "Step 1/3: Test Set Variable: out = {greeting} world\n")) << R.Out;
  EXPECT_TRUE(Has(R.Out, "[info] set out to hello world\n"));
  // An illegal name is a warning, not a failure: the exit code stays 0 and the variable is simply
  // absent from the list below.
  EXPECT_TRUE(Has(R.Out, "[warning] Illegal name of variable (my.var)\n"));
  EXPECT_TRUE(Has(R.Out, "[warning] careful\n[warning] very careful\n"));
  EXPECT_TRUE(Has(R.Out, "Step 3/3: OK in "));
  // Task values survive between the steps; JobStop runs once per action used.
  EXPECT_TRUE(Has(R.Out, "[info] job stop, runs 3\n"));
  // Variables are listed in the order they came to exist: from the task file, from the command
  // line, then from the steps.
  EXPECT_TRUE(Has(R.Out, "Variables of setter:\ngreeting=hello\nextra=1\nout=hello world\n"
                         "my_var2=2\n"))
      << R.Out;
  EXPECT_FALSE(Has(R.Out, "my.var="));
  EXPECT_EQ(R.Err, ""); // no memory fault: info records and blocks all came back
}

// {taskfolder} finds files shipped beside a task, wherever kvhost runs from; a task variable of
// that name wins.
TEST_F(Kvhost, TaskFolderNamesTheFolderOfTheTaskFile) {
  const std::string Step = R"({"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET",
                              "params": ["name=where", "value={taskfolder}/pages"]})";
  const std::string Task =
      WriteTask("where.task", "{\"name\": \"where\", \"steps\": [" + Step + "]}");
  TResult R = Run("run " + Task);
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  // where follows the heading directly, so no other variable is listed before it.
  EXPECT_TRUE(Has(R.Out, "Variables of where:\nwhere=" + Folder.string() + "/pages\n")) << R.Out;
  EXPECT_FALSE(Has(R.Out, "taskfolder=")) << "the folder is no task variable";

  // The expansion looks at the task's variables first, so a value given on the command line
  // replaces the real folder.
  R = Run("run " + Task + " --var taskfolder=/elsewhere");
  EXPECT_TRUE(Has(R.Out, "where=/elsewhere/pages\n")) << R.Out;
}

TEST_F(Kvhost, AFailedStepStopsTheTaskUnlessToldToContinue) {
  const std::string Task = WriteTask("fail.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=a", "value=1"]},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_FAIL"},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=b", "value=2"]}]})")
                               .string();
  struct TCase {
    std::string Options;
    bool ThirdRuns;
  };
  for (const TCase& Case : {TCase{"", false}, TCase{" --continue", true}}) {
    const TResult R = Run("run " + Task + Case.Options);
    // The exit code is 1 in both runs: --continue lets the remaining steps run but does not hide
    // the failure.
    EXPECT_EQ(R.ExitCode, 1) << R.Out << R.Err;
    EXPECT_TRUE(Has(R.Out, "[error] First line\n[error] Second line\n")) << R.Out;
    EXPECT_TRUE(Has(R.Out, "Step 2/3: FAILED in ")) << R.Out;
    // The two lines the plug-in reported stay separate in the log and are joined with " / " in the
    // step's summary.
    EXPECT_TRUE(Has(R.Out, " ms, code 3: First line / Second line\n")) << R.Out;
    EXPECT_EQ(Has(R.Out, "Step 3/3:"), Case.ThirdRuns) << R.Out;
    EXPECT_EQ(Has(R.Out, "\nb=2\n"), Case.ThirdRuns);
    // The count covers runs of the set action only: one before the failure, and a second when step
    // 3 is reached. JobStop comes even when the task ends early.
    EXPECT_TRUE(Has(R.Out, Case.ThirdRuns ? "job stop, runs 2" : "job stop, runs 1")) << R.Out;
    EXPECT_EQ(R.Err, "");
  }
}

// Page text reaches the log and the variables: none of it may drive the terminal.
TEST_F(Kvhost, ControlCharactersArePrintedAsEscapes) {
  const std::string Task = WriteTask("controls.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET",
     "params": ["name=v", "value=a\u001b[2Jb\u009b31mc\td\u007fe"]},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_FAIL",
     "params": ["text=x\u001b]0;forged\u0007y"]}]})")
                               .string();
  const TResult R = Run("run " + Task + " --continue");
  EXPECT_EQ(R.ExitCode, 1) << R.Out << R.Err;
  // The last entry is U+009B in UTF-8, a control character that a check of single bytes below 32
  // would miss.
  for (const char* Raw : {"\x1b", "\x07", "\x7f", "\xc2\x9b"})
    EXPECT_FALSE(Has(R.Out, Raw)) << R.Out;
  EXPECT_TRUE(Has(R.Out, "\nv=a\\x1B[2Jb\\u009B31mc\td\\x7Fe\n")) << R.Out;
  EXPECT_TRUE(Has(R.Out, "[error] x\\x1B]0;forged\\x07y")) << R.Out;
}

TEST_F(Kvhost, ActionsWithoutHandlersOrThatThrowFailCleanly) {
  const std::string Task = WriteTask("odd.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_BARE"},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_THROW"}]})")
                               .string();
  // --continue is needed to reach the throwing step, as the one before it already fails.
  const TResult R = Run("run " + Task + " --continue");
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(Has(R.Out, "Step 1/2: Test Bare\n"));
  EXPECT_TRUE(Has(R.Out, "Step 1/2: FAILED in ")) << R.Out;
  // A step that fails without giving a reason gets a stock text, so the log never shows a bare
  // failure code.
  EXPECT_TRUE(Has(R.Out, "no error reported by the plug-in"));
  // The exception ends as an error of its own step, named after the action's title, and kvhost
  // goes on to its normal exit code.
  EXPECT_TRUE(Has(R.Out, "[error] Unexpected error in Test Throw: the handler threw\n")) << R.Out;
  EXPECT_EQ(R.Err, "");
}

TEST_F(Kvhost, HostMemoryMisuseIsReported) {
  struct TCase {
    const char* Mode;
    int ExitCode;
    const char* Report;
  };
  // right frees the block as it was taken, wrong passes 99 for a block of 100 bytes, and keep does
  // not free it. Each report names the call that took the block, and for a wrong size also the one
  // that freed it.
  const TCase Cases[] = {
      {"right", 0, ""},
      {"wrong", 1,
       "memory: a block of 100 bytes taken by KvTestPlugin.kvx ExecAction of step 1 "
       "(A_TEST_MEMORY of KvTestPlugin.kvx) was freed with size 99 by KvTestPlugin.kvx "
       "ExecAction of step 1 (A_TEST_MEMORY of KvTestPlugin.kvx)\n"},
      {"keep", 1,
       "memory: a block of 100 bytes taken by KvTestPlugin.kvx ExecAction of step 1 "
       "(A_TEST_MEMORY of KvTestPlugin.kvx) was never freed\n"},
  };
  for (const TCase& Case : Cases) {
    const std::string Task =
        WriteTask("mem.task", std::string(R"({"steps": [{"plugin": "KvTestPlugin.kvx",
          "action": "A_TEST_MEMORY", "params": ["mode=)") +
                                  Case.Mode + "\"]}]}")
            .string();
    const TResult R = Run("run " + Task);
    // A memory fault turns the exit code to 1 although the step itself is reported as OK.
    EXPECT_EQ(R.ExitCode, Case.ExitCode) << Case.Mode << R.Out;
    EXPECT_EQ(R.Err, Case.Report) << Case.Mode;
    EXPECT_TRUE(Has(R.Out, "Step 1/1: OK in ")) << Case.Mode;
  }
}

TEST_F(Kvhost, HostVersionDecidesWhetherThePluginStarts) {
  const std::string Task = WriteTask("set.task", SetTask).string();
  struct TCase {
    const char* Version;
    bool Accepted;
  };
  // The limit is 6.4, compared number by number: 10.0 passes although it sorts before 6.4 as text,
  // and 6.3.99 does not. A comma may stand for the dot. The quotes in the last entry are for the
  // shell and make an empty argument.
  const TCase Cases[] = {{"6.4", true},  {"6.4.0.0", true}, {"6,4", true},
                         {"10.0", true}, {"6.3.99", false}, {"''", false}};
  for (const TCase& Case : Cases) {
    // describe is enough, as the plug-in has to start for a description too.
    const TResult R = Run("describe " + Task + " --host-version " + Case.Version);
    EXPECT_EQ(R.ExitCode, Case.Accepted ? 0 : 2) << Case.Version << R.Err;
    EXPECT_EQ(Has(R.Out, "1. Test Set Variable"), Case.Accepted) << Case.Version;
    if (!Case.Accepted) {
      EXPECT_TRUE(Has(R.Err, "step 1: field \"plugin\"")) << R.Err;
      EXPECT_TRUE(Has(R.Err, "did not start with host version")) << R.Err;
    }
  }
}

TEST_F(Kvhost, DescribesEveryStep) {
  const std::string Task = WriteTask("d.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=a", "value=b"]},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_BARE", "params": []}]})")
                               .string();
  const TResult R = Run("describe " + Task);
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  // An action without a describe routine of its own is shown by its title alone.
  EXPECT_EQ(R.Out, "1. Test Set Variable: a = b\n2. Test Bare\n");
}

TEST_F(Kvhost, ConfigureReplacesTheStepParamsOnOkOnly) {
  // The unused keys and the uneven layout are deliberate: rewriting the file from parsed data
  // would reorder or reformat them.
  const fs::path Task = WriteTask("c.task", R"({"name": "conf", "variables": {"z": "1", "a": "2"},
    "steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=old", "stale=1"]},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_FAIL", "params": ["keep=me"]}]})");
  // Read back from disk because WriteTask changed the plug-in names.
  const std::string Before = ReadWholeFile(Task);

  // Without a screen a dialog would wait unseen: refused at once, the file untouched.
  TResult R = Run("configure " + Task.string() + " 1");
  EXPECT_EQ(R.ExitCode, 2);
  // The full text is compared, so nothing else, such as a memory report, may appear.
  EXPECT_EQ(R.Err, "configure needs a screen\n");
  EXPECT_EQ(ReadWholeFile(Task), Before);

  // A virtual screen for the rest of the case; it lasts as long as this object.
  TXvfb Screen;
  ASSERT_FALSE(Screen.Display().empty()) << "Xvfb did not start";
  const std::string OnScreen = "env DISPLAY=" + Screen.Display() + " QT_QPA_PLATFORM=xcb ";

  // Cancelled: the file stays byte for byte.
  R = Run("configure " + Task.string() + " 2", OnScreen);
  // Exit code 1 stands for a cancelled dialog, apart from 2, which means that the command could
  // not be carried out.
  EXPECT_EQ(R.ExitCode, 1) << R.Out << R.Err;
  EXPECT_EQ(ReadWholeFile(Task), Before);

  R = Run("configure " + Task.string() + " 1", OnScreen);
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  // The old block was given up for a new one during the dialog, so this also checks that both were
  // returned to the host.
  EXPECT_FALSE(Has(R.Err, "memory:")) << R.Err;
  EXPECT_TRUE(Has(R.Out, "Step 1 configured: Test Set Variable: configured = {greeting} again"))
      << R.Out;
  R = Run("describe " + Task.string());
  EXPECT_EQ(R.Out, "1. Test Set Variable: configured = {greeting} again\n2. Test Fail\n");
  // Only the step's params changed; the rest keeps its layout byte for byte.
  std::string Expected = Before;
  const std::string Old = R"(["name=old", "stale=1"])";
  // The expectation is the old text with just this one list exchanged, so a change anywhere else
  // in the file fails the comparison.
  Expected.replace(Expected.find(Old), Old.size(),
                   R"(["name=configured", "value={greeting} again", "warn=0"])");
  EXPECT_EQ(ReadWholeFile(Task), Expected);
  // No helper file may remain beside the task after saving.
  EXPECT_FALSE(fs::exists(Task.string() + ".new"));

  // Steps are counted from 1, so 3 is the first number past the end of this task.
  R = Run("configure " + Task.string() + " 3", OnScreen);
  EXPECT_EQ(R.ExitCode, 2);
  EXPECT_TRUE(Has(R.Err, "there is no step 3"));
  EXPECT_FALSE(Has(R.Err, "memory:")) << R.Err;
}

TEST_F(Kvhost, ConfigureGivesAStepWithoutParamsItsListInTheStepsLayout) {
  TXvfb Screen;
  ASSERT_FALSE(Screen.Display().empty()) << "Xvfb did not start";
  const std::string OnScreen = "env DISPLAY=" + Screen.Display() + " QT_QPA_PLATFORM=xcb ";
  // One key per line with two blanks per level: the new list has to pick up this style rather than
  // be written on a single line.
  const std::string Before = R"({
  "steps": [
    {
      "plugin": "KvTestPlugin.kvx",
      "action": "A_TEST_SET"
    }
  ]
}
)";
  const fs::path Task = WriteTask("new.task", Before);
  const TResult R = Run("configure " + Task.string() + " 1", OnScreen);
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  // The expected text takes the same path replacement as the written file. The comma after the
  // action and the indentation of the list come from kvhost.
  EXPECT_EQ(ReadWholeFile(Task), PlacePlugins(R"({
  "steps": [
    {
      "plugin": "KvTestPlugin.kvx",
      "action": "A_TEST_SET",
      "params": [
        "name=configured",
        "value={greeting} again",
        "warn=0"
      ]
    }
  ]
}
)"));
}

TEST_F(Kvhost, BadTaskFilesAreRefusedBeforeAnythingRuns) {
  // Placed ahead of the fault in most cases, so that a valid step has already been prepared when
  // the file is refused.
  const std::string GoodStep =
      R"({"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=a", "value=1"]})";
  struct TCase {
    std::string Json;
    std::string Message;
  };
  // Each entry pairs one fault with a part of its message. Faults in a step name the step, counted
  // from 1, and the field, so the user can find the place.
  const TCase Cases[] = {
      {"{\"steps\": [", "not a valid task file"},
      {"{\"steps\": [" + GoodStep + "], \"big\": 1e99999}", "not a valid task file"},
      {"[]", "a task file is one JSON object"},
      {"{\"steps\": []}", "field \"steps\" must be a non-empty list"},
      {"{\"steps\": [" + GoodStep + ", {\"action\": \"A_TEST_SET\"}]}",
       "step 2: field \"plugin\" is missing"},
      {"{\"steps\": [" + GoodStep + ", {\"plugin\": \"Missing.kvx\", \"action\": \"X\"}]}",
       "step 2: field \"plugin\": plug-in "},
      // The plug-ins that do exist are named, so a misspelt one is found at once.
      {"{\"steps\": [" + GoodStep + ", {\"plugin\": \"Missing.kvx\", \"action\": \"X\"}]}",
       "Missing.kvx does not exist; the plug-ins in " + HostFolder() + " are "},
      {"{\"steps\": [" + GoodStep +
           ", {\"plugin\": \"KvTestPlugin.kvx\", \"action\": \"A_NONE\"}]}",
       "step 2: field \"action\": KvTestPlugin.kvx has no action A_NONE"},
      {"{\"steps\": [" + GoodStep +
           ", {\"plugin\": \"KvTestPlugin.kvx\", \"action\": \"A_TEST_SET\", \"params\": "
           "\"x=1\"}]}",
       "step 2: field \"params\" must be a list"},
      {"{\"variables\": {\"v\": 3}, \"steps\": [" + GoodStep + "]}",
       "field \"variables\", variable \"v\" must be a text"},
      // Deep enough to exhaust a reader that follows each level.
      {"{\"steps\": [" + GoodStep + "], \"deep\": " + std::string(60000, '[') +
           std::string(60000, ']') + "}",
       "not a valid task file (lists and objects nest more than 64 levels deep)"},
      // The parameter block would end the text at the NUL and drop what follows unnoticed.
      {"{\"steps\": [" + GoodStep +
           ", {\"plugin\": \"KvTestPlugin.kvx\", \"action\": \"A_TEST_SET\", \"params\": "
           "[\"value=1\", \"name=a\\u0000b\", \"warn=1\"]}]}",
       "step 2: field \"params\", item 2 (parameter \"name\") holds a NUL character"},
  };
  for (const TCase& Case : Cases) {
    const std::string Task = WriteTask("bad.task", Case.Json).string();
    // Both commands read the file the same way, so describing a bad task must fail just like
    // running it.
    for (const char* Command : {"run ", "describe "}) {
      const TResult R = Run(Command + Task);
      // The text is cut to 200 characters because the deeply nested case is over 120000 long.
      EXPECT_EQ(R.ExitCode, 2) << Command << Case.Json.substr(0, 200);
      EXPECT_TRUE(Has(R.Err, Task + ": ")) << R.Err;
      // Only part of the message is compared, as it can contain folders that depend on the
      // machine.
      EXPECT_TRUE(Has(R.Err, Case.Message)) << Case.Json.substr(0, 200) << "\n" << R.Err;
      EXPECT_FALSE(Has(R.Out, "Step 1/")) << Case.Json.substr(0, 200);
      // The steps prepared before the fault give their params back.
      EXPECT_FALSE(Has(R.Err, "memory:")) << Case.Json.substr(0, 200) << "\n" << R.Err;
    }
  }
  // Files that are no task files at all say what is wrong with them.
  fs::create_directories(Folder / "folder.task");
  const std::pair<fs::path, std::string> NotTasks[] = {
      {Folder / "absent.task", "cannot be read: No such file or directory"},
      {Folder / "folder.task", "is a directory"},
  };
  for (const auto& [Task, Message] : NotTasks) {
    // The code is 2 here as well, so a script can tell a task that did not start from one whose
    // step failed, which gives 1.
    const TResult R = Run("run " + Task.string());
    EXPECT_EQ(R.ExitCode, 2) << Task;
    EXPECT_TRUE(Has(R.Err, Task.string() + ": " + Message)) << R.Err;
  }
}

// A command line kvhost cannot follow runs nothing: the problem, then the usage, exit code 2.
TEST_F(Kvhost, BadCommandLinesAreRefusedWithTheProblem) {
  const std::string Task = WriteTask("set.task", SetTask).string();
  const struct {
    std::string Args;
    std::string Problem;
  } Cases[] = {
      {"run", "run needs at least one task file"},
      {"run " + Task + " --var", "--var needs NAME=VALUE"},
      {"run " + Task + " --var =1", "--var needs NAME=VALUE"},
      {"run " + Task + " --var name", "--var needs NAME=VALUE"},
      // An option right after --var is taken for its pair, not for an option.
      {"run " + Task + " --var --continue", "--var needs NAME=VALUE"},
      {"run " + Task + " --scale 12x", "--scale needs a whole number (percent)"},
      {"run " + Task + " --scale", "--scale needs a whole number (percent)"},
      {"run " + Task + " --host-version", "--host-version needs a version text"},
      {"run " + Task + " --continu", "unknown option --continu"},
      {"describe", "describe needs one task file"},
      {"describe " + Task + " " + Task, "describe needs one task file"},
      {"configure " + Task + " first", "configure needs a task file and a step number"},
      {"configure " + Task, "configure needs a task file and a step number"},
      {"actions a.kvx b.kvx", "actions takes at most one plug-in"},
      {"about", "about needs one plug-in"},
      {"start " + Task, "unknown command start"},
      // Options are read before the command is looked at.
      {"start --bogus", "unknown option --bogus"},
  };
  for (const auto& C : Cases) {
    const TResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, 2) << C.Args;
    // rfind from position 0 succeeds only at the very start, so the problem has to be the first
    // line and the usage must follow directly.
    EXPECT_EQ(R.Err.rfind("kvhost: " + C.Problem + "\nusage:\n", 0), 0u) << C.Args << "\n" << R.Err;
    // Nothing on standard output shows that no step was started.
    EXPECT_EQ(R.Out, "") << C.Args;
  }

  TResult R = Run("--help");
  EXPECT_EQ(R.ExitCode, 0);
  // Asked for, the usage goes to standard output with code 0; after a mistake it goes to standard
  // error with code 2.
  EXPECT_EQ(R.Out.rfind("usage:\n  kvhost run TASK", 0), 0u) << R.Out;
  EXPECT_EQ(Run("").ExitCode, 2);

  // A pair is split at its first '=', and its value is taken as it is, braces and all.
  R = Run("run " + Task + " --var 'odd=a=b {greeting}' --var empty= --continue");
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_TRUE(Has(R.Out, "\nodd=a=b {greeting}\nempty=\n")) << R.Out;
}

TEST_F(Kvhost, DecryptFileSaysWhyItFailed) {
  const fs::path Garbage = Folder / "garbage.exch";
  // The length is given because the text contains zero bytes; without it the string would end
  // after the n.
  std::ofstream(Garbage, std::ios::binary) << std::string("n\0o\0t\0", 6);
  const TResult R = Run("decrypt-file " + Garbage.string());
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_TRUE(Has(R.Err, "Can't decrypt information: ")) << R.Err;
  // Longer than the fixed words plus a line break means that a reason follows them, without tying
  // the test to its wording.
  EXPECT_GT(R.Err.size(), std::string("Can't decrypt information: \n").size()) << R.Err;
}

TEST_F(Kvhost, SeveralTasksRunAtOnceEachWithItsOwnValues) {
  const std::string A = WriteTask("a.task", SetTask).string();
  const std::string B = WriteTask("b.task", R"({"name": "second", "steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=only", "value=b"]}]})")
                            .string();
  // With more than one task, log lines start with the task's name, which keeps the mixed output
  // readable.
  const TResult R = Run("run " + A + " " + B);
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  // Both tasks use the same action of the same plug-in, yet the counts stay at 3 and 1, so the
  // values kept between steps belong to the task and not to the plug-in.
  EXPECT_TRUE(Has(R.Out, "setter: [info] job stop, runs 3\n")) << R.Out;
  EXPECT_TRUE(Has(R.Out, "second: [info] job stop, runs 1\n")) << R.Out;
  // The listing holds nothing from the other task, which shows that variables are not shared
  // either.
  EXPECT_TRUE(Has(R.Out, "Variables of second:\nonly=b\n")) << R.Out;
  EXPECT_TRUE(Has(R.Out, "Variables of setter:\ngreeting=hello\nout=hello world\nmy_var2=2\n"));
  EXPECT_EQ(R.Err, "");
}

TEST_F(Kvhost, PluginsReachTheHostWindowAndOwnWindowsOfTheirOwn) {
  const std::string Task = WriteTask("w.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_WINDOW"}]})")
                               .string();
  const std::string Host = KVHOST;
  const std::string Folder = Host.substr(0, Host.rfind('/') + 1);
  // 150 is passed on to the plug-in, while 300 is out of range and arrives as 100.
  for (const char* Scale : {"150", "300"}) {
    const TResult R = Run("run " + Task + " --scale " + Scale);
    EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    EXPECT_TRUE(Has(R.Out, "[info] host folder " + Folder + "\n")) << R.Out;
    EXPECT_TRUE(Has(R.Out, std::string("[info] scale ") +
                               (std::string(Scale) == "150" ? "150" : "100") + "\n"))
        << R.Out;
    // The reply shows that a window made by the plug-in receives its messages while a task runs.
    EXPECT_TRUE(Has(R.Out, "[info] window message 7\n")) << R.Out;
  }
}

TEST_F(Kvhost, PluginsShareOnlyThePlatformLayerWithTheHost) {
  const std::string Task = WriteTask("parts.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_PARTS"}]})")
                               .string();
  const TResult R = Run("run " + Task);
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  // Three parts must be the plug-in's private copies, and only the platform layer may be the one
  // already loaded by the host.
  for (const char* Line : {"[info] framework own\n", "[info] cipher own\n",
                           "[info] text helpers own\n", "[info] platform host's\n"})
    EXPECT_TRUE(Has(R.Out, Line)) << Line << R.Out;
}

TEST_F(Kvhost, TwoPluginsKeepTheirOwnComponents) {
  // Two different plug-in files in one task, each loaded with its own copy of the same components;
  // mixing these up would disturb one of the steps.
  const std::string Task = WriteTask("two.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=a", "value=1"]},
    {"plugin": "KvTestPlugin2.kvx", "action": "A_TEST_SET", "params": ["name=b", "value=2"]}]})")
                               .string();
  const TResult R = Run("run " + Task);
  EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  // The task has no name of its own, so it is called by its file name.
  EXPECT_TRUE(Has(R.Out, "Variables of two.task:\na=1\nb=2\n")) << R.Out;
  EXPECT_EQ(R.Err, "");
}

TEST_F(Kvhost, CtrlCEndsTheTaskAfterTheRunningStepWithJobStop) {
  const std::string Task = WriteTask("slow.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SLOW", "params": ["ms=1500"]},
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SLOW", "params": ["ms=0"]}]})")
                               .string();
  const fs::path Out = Folder / "out.txt";
  const pid_t Pid = fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    // exec replaces the shell by kvhost, so Pid is kvhost itself: the signal reaches it directly
    // and waitpid returns its status, not the shell's.
    const std::string Command =
        std::string("exec ") + KVHOST + " run " + Task + " >" + Out.string();
    execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
    // Reached only when the shell could not be started. _exit leaves at once, so the child does
    // not go on running tests as a second copy of this program.
    _exit(127);
  }
  // Interrupt once the first step is under way.
  WaitUntil([&] { return Has(ReadWholeFile(Out), "slow step started"); }, 4000);
  kill(Pid, SIGINT);
  int Status = 0;
  ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
  const std::string Text = ReadWholeFile(Out);
  // 128 + SIGINT: the exit code says that kvhost was stopped.
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 130) << Text;
  // The running step is finished, not cut off, and only the one after it is left out.
  EXPECT_TRUE(Has(Text, "Step 1/2: OK in ")) << Text;
  EXPECT_TRUE(Has(Text, "Interrupted: the remaining steps were not run\n")) << Text;
  EXPECT_FALSE(Has(Text, "Step 2/2")) << Text;
  EXPECT_TRUE(Has(Text, "[info] slow job stop\n")) << Text;
}

TEST_F(Kvhost, EncryptTakesTheTextFromStandardInputNotTheCommandLine) {
  // Commas and quotes are included because they must come through unchanged.
  std::ofstream(Folder / "secret.txt") << "s3cret, \"pw\"\n";
  TResult R = Run("encrypt --key parameter <" + (Folder / "secret.txt").string());
  ASSERT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  // Only the first line without its line break is kept, so the text handed back is exactly the
  // printed cipher.
  std::string Cipher = R.Out.substr(0, R.Out.find('\n'));
  std::ofstream(Folder / "cipher.txt") << Cipher;
  R = Run("decrypt --key parameter <" + (Folder / "cipher.txt").string());
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_EQ(R.Out, "s3cret, \"pw\"\n");
  // The argument form still works, but says what it costs.
  R = Run("encrypt --key parameter visible");
  // The warning goes to standard error and the exit code stays 0, so scripts that use the argument
  // form keep working.
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_TRUE(Has(R.Err, "warning: a text on the command line can be read by every local user"))
      << R.Err;
}

TEST_F(Kvhost, ConfigureKeepsTheTaskFilesModeAndOwner) {
  const fs::path Task = WriteTask("private.task", R"({"steps": [
    {"plugin": "KvTestPlugin.kvx", "action": "A_TEST_SET", "params": ["name=old"]}]})");
  // Narrower than the mode a new file usually gets, so a file created afresh during saving would
  // show up as different.
  ASSERT_EQ(chmod(Task.c_str(), 0600), 0);
  // Root may keep the file of another user (here a user id of no one).
  const bool AsRoot = geteuid() == 0;
  if (AsRoot) {
    ASSERT_EQ(chown(Task.c_str(), 54321, 54322), 0);
  }
  TXvfb Screen;
  ASSERT_FALSE(Screen.Display().empty()) << "Xvfb did not start";
  const TResult R = Run("configure " + Task.string() + " 1",
                        "env DISPLAY=" + Screen.Display() + " QT_QPA_PLATFORM=xcb ");
  ASSERT_EQ(R.ExitCode, 0) << R.Out << R.Err;
  // Without a real change to the file, the checks of its mode and owner below would prove nothing.
  ASSERT_TRUE(Has(ReadWholeFile(Task), "name=configured"));
  struct stat Info {};
  ASSERT_EQ(stat(Task.c_str(), &Info), 0);
  // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
  // and sticky.
  EXPECT_EQ(Info.st_mode & 07777, 0600u);
  if (AsRoot) {
    EXPECT_EQ(Info.st_uid, 54321u);
    EXPECT_EQ(Info.st_gid, 54322u);
  }
}

TEST_F(Kvhost, APlantedRuntimeFolderIsNamedWithWhy) {
  TSecondUser User;
  // The case needs a second account to run as; where none can be used, it is skipped with the
  // reason.
  if (!User.Available())
    GTEST_SKIP() << User.SkipReason();
  // Someone else made the user's private runtime folder first.
  const std::string Planted = "/tmp/kvrun-" + std::to_string(User.Uid());
  // Made by the test's own account, so for the second user it belongs to someone else. A folder
  // left there already would fail this line.
  ASSERT_EQ(mkdir(Planted.c_str(), 0700), 0);
  // The second user must be able to enter the folder and read the task; otherwise the run would
  // end with a different error.
  fs::permissions(Folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const fs::path Task = WriteTask("set.task", SetTask);
  fs::permissions(Task, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  std::string Prefix;
  for (const std::string& Word : User.Prefix())
    Prefix += Word + " ";
  // Only kvhost itself runs as the other user. The shell that opens the two output files is still
  // the test's, so that user needs no write access to the folder.
  const TResult R = Run("run " + Task.string(), Prefix);
  // Removed before the checks, so the folder is gone whatever they find.
  fs::remove(Planted);
  EXPECT_EQ(R.ExitCode, 2) << R.Out << R.Err;
  EXPECT_TRUE(Has(R.Err, "kvhost cannot create its query window: The folder " + Planted +
                             " belongs to another user; it is not used"))
      << R.Err;
}

TEST_F(Kvhost, ListsActionsAndShowsAbout) {
  const std::string Plugin = std::string(KV_TEST_PLUGINS) + "/KvTestPlugin.kvx";
  TResult R = Run("actions");
  // Without an argument the command lists what users are offered, and the test plug-ins lie
  // outside that folder.
  EXPECT_FALSE(Has(R.Out, "KvTestPlugin")) << "test plug-ins are offered to every user";
  R = Run("actions " + Plugin);
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  EXPECT_TRUE(Has(R.Out, "KvTestPlugin.kvx: Test plugin for Korvane (ID 4242)\n")) << R.Out;
  // The number in front is the action's position in the plug-in, counted from 0.
  EXPECT_TRUE(Has(R.Out, "  0  A_TEST_SET  Test Set Variable\n"));
  EXPECT_TRUE(Has(R.Out, "  4  A_TEST_THROW  Test Throw\n"));
  R = Run("about " + Plugin);
  EXPECT_EQ(R.ExitCode, 0) << R.Err;
  // The test plug-in carries no version information.
  EXPECT_EQ(R.Out, "Test plugin for Korvane\nPlugin version \n");
  EXPECT_EQ(Run("about Missing.kvx").ExitCode, 2);
}
