// The six sound actions as a host runs them: tasks through kvhost and the real Audiomix.kvx,
// every effect checked with the sound server's own view (pactl).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "uFileVersion.h"
#include "uSoundServer.h"
#include "uTempFolder.h"

namespace {

// Initialized before main runs, so the environment is registered before the first test starts.
// GoogleTest owns the object and deletes it; the pointer is kept only to give the registration a
// place at namespace scope.
const auto* const Environment = testing::AddGlobalTestEnvironment(new TSoundServerEnvironment);

// One step of a task file. Params holds "key=value" texts, written to the file in this order.
struct TStep {
  std::string Action;
  std::vector<std::string> Params;
};

struct TRun {
  int ExitCode;
  std::string Output;
};

// Makes a JSON string by escaping quotes and backslashes, so a"b becomes "a\"b". Control
// characters are passed through as they are, so callers must not use them.
std::string Quote(const std::string& Text) {
  std::string Out = "\"";
  for (char C : Text) {
    if (C == '"' || C == '\\')
      Out += '\\';
    Out += C;
  }
  return Out + "\"";
}

class SoundTasks : public testing::Test {
protected:
  // A fatal failure here skips the test body, which would otherwise write its task files to the
  // root folder.
  void SetUp() override { ASSERT_FALSE(FFolder.empty()); }

  // Builds the JSON by hand. Variables is inserted unquoted and must be a complete JSON object,
  // while actions and parameters go through Quote. FCount gives each file of a case its own name,
  // so one case can run several tasks. The stream closes on return, before the caller starts
  // kvhost.
  std::string WriteTask(const std::vector<TStep>& Steps, const std::string& Variables = "{}") {
    const std::string Path = FFolder + "/task" + std::to_string(++FCount) + ".task";
    std::ofstream Out(Path);
    Out << "{\"name\": \"sound " << FCount << "\", \"variables\": " << Variables
        << ", \"steps\": [";
    for (size_t I = 0; I < Steps.size(); ++I) {
      // The separator goes in front of every element but the first, as JSON allows no trailing
      // comma.
      Out << (I ? ", " : "")
          << "{\"plugin\": \"Audiomix.kvx\", \"action\": " << Quote(Steps[I].Action)
          << ", \"params\": [";
      for (size_t J = 0; J < Steps[I].Params.size(); ++J)
        Out << (J ? ", " : "") << Quote(Steps[I].Params[J]);
      Out << "]}";
    }
    Out << "]}\n";
    return Path;
  }

  // Environment is a shell assignment in front of the command, so it holds for this one kvhost
  // only; the pactl helpers in the test program keep talking to the shared server. Standard error
  // is merged in because RunCapture collects standard output alone.
  static TRun Kvhost(const std::string& Arguments, const std::string& Environment = "") {
    TRun Run{};
    Run.Output = RunCapture(Environment + " '" KV_KVHOST "' " + Arguments + " 2>&1", &Run.ExitCode);
    return Run;
  }

  // Extra follows the task file on the command line, for example "--var v=30".
  TRun RunSteps(const std::vector<TStep>& Steps, const std::string& Extra = "") {
    return Kvhost("run '" + WriteTask(Steps) + "' " + Extra);
  }

  // Must stay above FFolder: members are initialized in order of declaration, and FFolder refers
  // to the path inside FOwn.
  TTempFolder FOwn{"kvsoundtasks"};
  const std::string& FFolder = FOwn.Path();
  int FCount = 0;
};

bool Contains(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

TEST_F(SoundTasks, SetVolumeLevel) {
  // Values beyond 0 to 100 are clamped, $ introduces a hexadecimal number ($1F is 31), leading
  // blanks are allowed and {v} is expanded to 30.
  struct {
    std::string Volume;
    int Percent;
  } Cases[] = {{"37", 37},   {"150", 100}, {"-5", 0},    {"0", 0},
               {"100", 100}, {"$1F", 31},  {"  42", 42}, {"{v}", 30}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Volume);
    // 77 is none of the expected results, so a step that changed nothing cannot pass.
    ServerSetVolume("77%");
    const TRun Run = RunSteps({{"A_SET_SOUNDVOL", {"volume=" + C.Volume}}}, "--var v=30");
    // The description keeps the parameter as written: the last case reads "{v}%" although 30 is
    // what gets set.
    EXPECT_TRUE(Contains(Run.Output, "Step 1/1: Set sound volume to " + C.Volume + "%"))
        << Run.Output;
    EXPECT_TRUE(Contains(Run.Output, "Step 1/1: OK")) << Run.Output;
    EXPECT_EQ(ServerPercent(), C.Percent);
  }
}

TEST_F(SoundTasks, SetVolumeRefusesWhatIsNotANumber) {
  // Fractions, trailing characters (even one blank), a lone sign or $, and numbers just outside
  // the signed 32-bit range are refused. {empty} is a defined variable that expands to nothing.
  for (const std::string Volume :
       {"abc", "", "50.5", "12x", "5 ", "2147483648", "-2147483649", "$", "+", "$1G", "{empty}"}) {
    SCOPED_TRACE("'" + Volume + "'");
    ServerSetVolume("77%");
    const TRun Run = RunSteps({{"A_SET_SOUNDVOL", {"volume=" + Volume}}}, "--var empty=");
    EXPECT_TRUE(
        Contains(Run.Output, "[warning] Value is not a number. Sound volume was not changed."))
        << Run.Output;
    // A refused value is a warning only: the step still counts as OK and the volume stays as it
    // was.
    EXPECT_TRUE(Contains(Run.Output, "Step 1/1: OK")) << Run.Output;
    EXPECT_EQ(ServerPercent(), 77);
  }
  // The 32-bit range itself is a number (and clamped).
  ServerSetVolume("77%");
  RunSteps({{"A_SET_SOUNDVOL", {"volume=2147483647"}}});
  EXPECT_EQ(ServerPercent(), 100);
}

TEST_F(SoundTasks, GetVolumeLevelRoundsHalvesToEven) {
  // 8192 units are 12.5 % and go down to 12, while 24576 are 37.5 % and go up to 38. 24248 is just
  // under 37 %, so cutting off decimals would give 36. 98304 is 150 % and is reported as 100.
  struct {
    const char* Raw; // server units, 65536 = 100 %
    const char* Stored;
  } Cases[] = {{"8192", "12"}, {"24576", "38"},  {"32768", "50"}, {"65536", "100"},
               {"0", "0"},     {"98304", "100"}, {"24248", "37"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Raw);
    ServerSetVolume(C.Raw);
    const TRun Run = RunSteps({{"A_GET_SOUNDVOL", {"varname=level"}}});
    // The line breaks on both sides pin the whole line, so 1 cannot pass for 12.
    EXPECT_TRUE(Contains(Run.Output, std::string("\nlevel=") + C.Stored + "\n")) << Run.Output;
  }
}

TEST_F(SoundTasks, GetActionsNameTheirVariable) {
  ServerSetVolume("64%");
  ServerSetMute(true);
  // The name is expanded and trimmed; the description shows it so.
  const std::string Task = WriteTask(
      {{"A_GET_SOUNDVOL", {"varname= {name} "}}, {"A_GET_MUTE", {"varname={name}_muted"}}},
      R"({"name": "lvl"})");
  const TRun Run = Kvhost("run '" + Task + "'");
  EXPECT_TRUE(Contains(Run.Output, "Step 1/2: Get sound volume to lvl\n")) << Run.Output;
  EXPECT_TRUE(Contains(Run.Output, "Step 2/2: Get mute state to lvl_muted\n")) << Run.Output;
  EXPECT_TRUE(Contains(Run.Output, "\nlvl=64\n")) << Run.Output;
  EXPECT_TRUE(Contains(Run.Output, "\nlvl_muted=TRUE\n")) << Run.Output;
  EXPECT_EQ(Run.ExitCode, 0) << Run.Output;

  // Neither an all-blank name nor one starting with a digit fails the step; each gives a warning
  // and the task goes on.
  for (const char* Action : {"A_GET_SOUNDVOL", "A_GET_MUTE"}) {
    SCOPED_TRACE(Action);
    const TRun Empty = RunSteps({{Action, {"varname=  "}}, {Action, {"varname=1abc"}}});
    EXPECT_TRUE(Contains(Empty.Output, "Step 1/2: OK")) << Empty.Output;
    EXPECT_TRUE(Contains(Empty.Output, "[warning] Variable name is empty")) << Empty.Output;
    EXPECT_TRUE(Contains(Empty.Output, "[warning] Illegal name of variable (1abc)"))
        << Empty.Output;
    EXPECT_TRUE(Contains(Empty.Output, "Step 2/2: OK")) << Empty.Output;
  }
  // The server outlives this case, so it is left unmuted for the next one.
  ServerSetMute(false);
}

TEST_F(SoundTasks, SetAndGetMute) {
  // 0 mutes, 1 unmutes and 2 toggles; the other values here, including text and nothing, mute.
  // StartMuted is the opposite of Muted in each row, so every step has to change the state.
  struct {
    const char* Mode;
    bool StartMuted;
    const char* Description;
    bool Muted;
  } Cases[] = {{"0", false, "Set mute ON", true},   {"1", true, "Set mute OFF", false},
               {"2", false, "Toggle mute", true},   {"2", true, "Toggle mute", false},
               {"7", false, "Set mute ON", true},   {"-1", false, "Set mute ON", true},
               {"abc", false, "Set mute ON", true}, {"", false, "Set mute ON", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Mode);
    ServerSetMute(C.StartMuted);
    // The second step reads the state back through the plug-in, so its answer can be compared with
    // the server's own.
    const TRun Run = RunSteps(
        {{"A_SET_MUTE", {std::string("mode=") + C.Mode}}, {"A_GET_MUTE", {"varname=muted"}}});
    EXPECT_TRUE(Contains(Run.Output, std::string("Step 1/2: ") + C.Description + "\n"))
        << Run.Output;
    EXPECT_EQ(ServerMuted(), C.Muted);
    EXPECT_TRUE(Contains(Run.Output, C.Muted ? "\nmuted=TRUE\n" : "\nmuted=FALSE\n")) << Run.Output;
  }
  // Toggling twice restores the state it started from.
  for (bool Start : {false, true}) {
    ServerSetMute(Start);
    const TRun Run = RunSteps({{"A_SET_MUTE", {"mode=2"}},
                               {"A_GET_MUTE", {"varname=between"}},
                               {"A_SET_MUTE", {"mode=2"}}});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Output;
    for (const char* Step : {"Step 1/3: OK", "Step 2/3: OK", "Step 3/3: OK"})
      EXPECT_TRUE(Contains(Run.Output, Step)) << Run.Output;
    // The reading between the two toggles proves that the first one worked; the end state alone
    // would look the same if neither did.
    EXPECT_TRUE(Contains(Run.Output, Start ? "\nbetween=FALSE\n" : "\nbetween=TRUE\n"))
        << Run.Output;
    EXPECT_EQ(ServerMuted(), Start);
  }
  ServerSetMute(false);
}

TEST_F(SoundTasks, StepsMoveByOneStep) {
  ServerSetVolume("40%");
  // One step is 2 %: 40 goes up to 42, then down twice to 38.
  const TRun Run = RunSteps({{"A_UP_SOUNDVOL", {}},
                             {"A_GET_SOUNDVOL", {"varname=up"}},
                             {"A_DOWN_SOUNDVOL", {}},
                             {"A_DOWN_SOUNDVOL", {}},
                             {"A_GET_SOUNDVOL", {"varname=down"}}});
  EXPECT_TRUE(Contains(Run.Output, "Step 1/5: Sound Volume Up\n")) << Run.Output;
  EXPECT_TRUE(Contains(Run.Output, "Step 3/5: Sound Volume Down\n")) << Run.Output;
  EXPECT_TRUE(Contains(Run.Output, "\nup=42\n")) << Run.Output;
  EXPECT_TRUE(Contains(Run.Output, "\ndown=38\n")) << Run.Output;
  EXPECT_EQ(ServerPercent(), 38);
}

TEST_F(SoundTasks, NoServerFailsEachActionAndTheNextStillRuns) {
  const std::vector<TStep> Steps = {{"A_SET_SOUNDVOL", {"volume=20"}},
                                    {"A_GET_SOUNDVOL", {"varname=v"}},
                                    {"A_SET_MUTE", {"mode=0"}},
                                    {"A_GET_MUTE", {"varname=m"}},
                                    {"A_UP_SOUNDVOL", {}},
                                    {"A_DOWN_SOUNDVOL", {}}};
  // The address names a socket that does not exist, and --continue lets all six steps have their
  // turn after the first failure.
  const TRun Run = Kvhost("run '" + WriteTask(Steps) + "' --continue",
                          "PULSE_SERVER=unix:/nonexistent/kv-no-sound-server");
  for (int I = 1; I <= 6; ++I)
    EXPECT_TRUE(Contains(Run.Output, "Step " + std::to_string(I) + "/6: FAILED in " /* ms */))
        << Run.Output;
  // Going line by line ties time, code and message to the same step, and the count shows that no
  // step failed twice.
  std::istringstream Lines(Run.Output);
  int Failures = 0;
  for (std::string Line; std::getline(Lines, Line);)
    if (Contains(Line, ": FAILED in ")) {
      ++Failures;
      EXPECT_TRUE(Contains(Line, "ms, code 1: Can't create sound object")) << Line;
    }
  EXPECT_EQ(Failures, 6);
  EXPECT_EQ(Run.ExitCode, 1);
  // The device is reachable again for the next task: the guard was released every time.
  ServerSetVolume("10%");
  const TRun After = RunSteps({{"A_SET_SOUNDVOL", {"volume=20"}}});
  EXPECT_EQ(ServerPercent(), 20) << After.Output;
}

TEST_F(SoundTasks, FrozenServerFailsTheStepInsteadOfHangingTheTask) {
  // A server of its own, because freezing the shared one would stall the cases that follow.
  TSoundServer Frozen;
  std::string Error;
  ASSERT_TRUE(Frozen.Start(Error)) << Error;
  Frozen.Freeze();
  const TRun Run = Kvhost("run '" + WriteTask({{"A_SET_SOUNDVOL", {"volume=20"}}}) + "'",
                          "PULSE_SERVER='" + Frozen.Address() + "'");
  EXPECT_TRUE(Contains(Run.Output, "Step 1/1: FAILED in ")) << Run.Output;
  EXPECT_TRUE(Contains(Run.Output, "code 1: Can't create sound object")) << Run.Output;
  // Unlike a missing server, a frozen one exists but stays silent, so the step has to give up
  // waiting by itself and say so.
  EXPECT_TRUE(Contains(Run.Output, "[error] The sound server did not answer")) << Run.Output;
  EXPECT_EQ(Run.ExitCode, 1);
}

TEST_F(SoundTasks, TwoTasksOnTwoThreadsTakeTurns) {
  // Each step reads the volume and writes one step more; steps that overlapped would lose
  // some of the raises.
  std::vector<TStep> Ups(15, TStep{"A_UP_SOUNDVOL", {}});
  const std::string A = WriteTask(Ups), B = WriteTask(Ups);
  ServerSetVolume("0%");
  const TRun Run = Kvhost("run '" + A + "' '" + B + "'");
  EXPECT_EQ(ServerPercent(), 60) << Run.Output;
}

TEST_F(SoundTasks, ExampleTaskSetsAndReadsBackTheVolume) {
  // Differs from the 40 the example sets, so the result can only come from the task.
  ServerSetVolume("90%");
  const TRun Run = Kvhost("run '" KV_SOURCE_DIR "/examples/volume.task'");
  EXPECT_EQ(ServerPercent(), 40);
  EXPECT_TRUE(Contains(Run.Output, "\nvolume=40\n")) << Run.Output;
}

TEST_F(SoundTasks, DescriptionsAsTheTaskEditorShowsThem) {
  // The task defines v, yet the volume keeps {v} as written while the variable name is shown
  // expanded as vol. A step without parameters leaves the place of the number empty.
  const std::string Task = WriteTask({{"A_SET_SOUNDVOL", {"volume={v}"}},
                                      {"A_SET_SOUNDVOL", {}},
                                      {"A_GET_SOUNDVOL", {"varname={v}"}},
                                      {"A_SET_MUTE", {"mode=1"}},
                                      {"A_GET_MUTE", {"varname=m"}},
                                      {"A_UP_SOUNDVOL", {}},
                                      {"A_DOWN_SOUNDVOL", {}}},
                                     R"({"v": "vol"})");
  const TRun Run = Kvhost("describe '" + Task + "'");
  // The whole output is compared, so any extra line or warning fails the case.
  EXPECT_EQ(Run.Output, "1. Set sound volume to {v}%\n"
                        "2. Set sound volume to %\n"
                        "3. Get sound volume to vol\n"
                        "4. Set mute OFF\n"
                        "5. Get mute state to m\n"
                        "6. Sound Volume Up\n"
                        "7. Sound Volume Down\n");
}

TEST_F(SoundTasks, PluginIdentityAndVersion) {
  const TRun About = Kvhost("about Audiomix.kvx");
  EXPECT_TRUE(Contains(About.Output, "Sound Volume\n")) << About.Output;
  EXPECT_TRUE(Contains(About.Output, "Plugin version 7.2.0.14")) << About.Output;
  EXPECT_EQ(About.ExitCode, 0) << About.Output;

  const TRun Actions = Kvhost("actions Audiomix.kvx");
  EXPECT_TRUE(Contains(Actions.Output, "(ID 1206643465)")) << Actions.Output;
  size_t At = 0;
  for (const char* Line :
       {"0  A_SET_SOUNDVOL  Set Volume Level", "1  A_GET_SOUNDVOL  Get Volume Level",
        "2  A_SET_MUTE  Set Mute Status", "3  A_GET_MUTE  Get Mute Status",
        "4  A_UP_SOUNDVOL  Sound Volume Up", "5  A_DOWN_SOUNDVOL  Sound Volume Down"}) {
    // Each search starts at the previous hit, which proves the order. Once a line is missing, At
    // is npos and the searches after it fail as well.
    At = Actions.Output.find(Line, At);
    EXPECT_NE(At, std::string::npos) << Line << " in order in\n" << Actions.Output;
  }

  std::vector<std::string> Version;
  ASSERT_TRUE(ReadVersionInfo(KV_AUDIOMIX, Version));
  // Only the first entry spells out std::pair; it fixes the element type for the braces after it.
  for (const auto& [Name, Value] : {std::pair{"FileVersion", "7.2.0.14"},
                                    {"FileDescription", "Sound Volume plugin for Korvane"},
                                    {"OriginalFilename", "Audiomix.kvx"},
                                    {"ProductName", "Korvane"},
                                    {"ProductVersion", "7.2"}})
    EXPECT_EQ(VersionValue(Version, Name), Value) << Name;
}

} // namespace
