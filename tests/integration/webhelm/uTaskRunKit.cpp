/*
 * Runs kvhost as a child process on generated task files and gives the tests its exit code, its
 * printed text and the processes it left behind. Start forks the program with a unique environment
 * tag and sends its output to a log file; Wait polls for its end and meanwhile records the
 * Helmview processes it started. PressDone relies on that record, so it finds windows only after
 * polling has seen their processes. RunTask joins these steps for a plain run, and the text
 * helpers take the output apart.
 */
#include "uTaskRunKit.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "uCipherKeys.h"
#include "uFixtureServer.h"
#include "uMessages.h"
#include "uOwnTempFolder.h"
#include "uSysPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* TagName = "KV_WEBHELM_TEST_TAG";

const auto* const OwnTemp =
    ::testing::AddGlobalTestEnvironment(new TOwnTempFolder("kv-webhelm-program"));

std::string RandomTag() {
  std::random_device Device;
  std::ostringstream Text;
  Text << std::hex << Device() << Device() << '-' << getpid();
  return Text.str();
}

} // namespace

// The task is named after the file without folder and extension: "/tmp/login.json" gives "login".
// Variables and steps are first set to an empty object and array, so they are written even when
// there are none.
void WriteTask(const std::string& FileName, const std::vector<TTaskStep>& Steps,
               const std::map<std::string, std::string>& Variables) {
  nlohmann::json Task;
  Task["name"] = fs::path(FileName).stem().string();
  Task["variables"] = nlohmann::json::object();
  for (const auto& [Name, Value] : Variables)
    Task["variables"][Name] = Value;
  Task["steps"] = nlohmann::json::array();
  for (const TTaskStep& Step : Steps)
    Task["steps"].push_back(
        {{"plugin", "Webhelm.kvx"}, {"action", Step.Action}, {"params", Step.Params}});
  std::ofstream(FileName) << Task.dump(2) << "\n";
}

std::string KvhostProgram() {
  return KVHOST_PROGRAM;
}
std::string BinFolder() {
  return fs::path(KVHOST_PROGRAM).parent_path().string();
}

TKvhostRun::TKvhostRun() : FTag(RandomTag()) {
  // The tag in the name keeps runs that happen at the same time from sharing a log.
  FOutputFile = (fs::temp_directory_path() / ("kv-webhelm-run-" + FTag + ".log")).string();
}

TKvhostRun::~TKvhostRun() {
  // FPid is still set only if nobody has waited for the child. Wait then allows ten seconds for a
  // normal end before it kills. The log goes last, so Output has to be read while this object
  // lives.
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    Wait(10000);
  }
  std::error_code Error;
  fs::remove(FOutputFile, Error);
}

bool TKvhostRun::Start(const std::vector<std::string>& Args, const std::string& Program) {
  const std::string Path = Program.empty() ? KvhostProgram() : Program;
  std::vector<std::string> Argv{Path};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  // Must outlive the putenv call in the child, which stores the pointer and not a copy; execv then
  // hands the tag on to the new program and its descendants.
  const std::string Tag = std::string(TagName) + "=" + FTag;
  FPid = fork();
  if (FPid < 0)
    return false;
  if (FPid == 0) {
    const int Out = open(FOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (Out < 0)
      _exit(127);
    // Both descriptors share one file offset, so normal and error output follow each other in the
    // log and do not overwrite one another.
    dup2(Out, 1);
    dup2(Out, 2);
    const int In = open("/dev/null", O_RDONLY);
    dup2(In, 0);
    putenv(const_cast<char*>(Tag.c_str()));
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> Pointers;
    for (std::string& Arg : Argv)
      Pointers.push_back(Arg.data());
    Pointers.push_back(nullptr);
    execv(Path.c_str(), Pointers.data());
    // Reached only when execv fails. Start has already returned true in the parent, so the failure
    // appears as exit code 127 from Wait. _exit skips the exit handlers and stream buffers copied
    // from the test program.
    _exit(127);
  }
  return true;
}

int TKvhostRun::Wait(int TimeoutMs) {
  if (FPid <= 0)
    return -1;
  int Status = 0;
  pid_t Done = 0;
  const bool Ended = WaitUntil(
      [&] {
        // Returns 0 while the child runs, its id once it has ended and -1 on error. An error also
        // stops the polling, but the check of Done below turns it into the result -1.
        Done = waitpid(FPid, &Status, WNOHANG);
        if (Done == 0)
          NoteHelmviews();
        return Done != 0;
      },
      TimeoutMs);
  if (!Ended) {
    kill(FPid, SIGKILL);
    // Blocks until the killed child is reaped, so that no zombie stays behind.
    waitpid(FPid, &Status, 0);
  }
  const bool Exited = Ended && Done == FPid;
  // The id may be reused once the child is reaped. Clearing it keeps the destructor from
  // signalling a stranger and makes a second Wait return -1.
  FPid = 0;
  if (!Exited)
    return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

void TKvhostRun::NoteHelmviews() {
  for (pid_t Pid : TaggedProcesses()) {
    const std::string Proc = "/proc/" + std::to_string(Pid);
    const std::string CommandLine = ReadWholeFile(Proc + "/cmdline");
    const std::string Program = CommandLine.substr(0, CommandLine.find('\0'));
    // Started by kvhost itself: not a process the engine forks from Helmview.
    const std::string Stat = ReadWholeFile(Proc + "/stat");
    const size_t Close = Stat.rfind(')');
    // The program name stands in parentheses and may contain some itself, hence the search for the
    // last one. In "42 (a) b) S 7" the offset 4 skips ") S " and the number read is the parent, 7.
    const pid_t Parent = Close == std::string::npos ? 0 : std::atoi(Stat.c_str() + Close + 4);
    if (Parent == FPid && fs::path(Program).filename() == "Helmview" &&
        std::find(FHelmviews.begin(), FHelmviews.end(), Pid) == FHelmviews.end())
      FHelmviews.push_back(Pid);
  }
}

void TKvhostRun::PressDone() const {
  std::string Error;
  const std::string Runtime = PrivateRuntimeFolder(Error);
  std::error_code Ignored;
  for (const auto& Entry : fs::directory_iterator(Runtime, Ignored)) {
    // Window sockets are named after the handle, whose upper half is the owner's process id.
    const std::string Name = Entry.path().filename().string();
    if (Name.rfind("kvwnd-", 0) != 0)
      continue;
    // The rest of the name is the handle in hexadecimal: "kvwnd-4d200000001" has the upper half
    // 0x4d2, so it belongs to process 1234.
    const HWND Wnd = std::stoull(Name.substr(6), nullptr, 16);
    for (pid_t Pid : FHelmviews)
      if ((Wnd >> 32) == static_cast<HWND>(Pid))
        PostMessage(Wnd, WM_COMMAND, IDOK, 0);
  }
}

std::string TKvhostRun::Output() const {
  return ReadWholeFile(FOutputFile);
}

bool TKvhostRun::WaitForOutput(const std::string& Text, int TimeoutMs) const {
  return WaitUntil([&] { return Output().find(Text) != std::string::npos; }, TimeoutMs);
}

std::vector<pid_t> TKvhostRun::TaggedProcesses() const {
  const std::string Needle = std::string(TagName) + "=" + FTag;
  std::vector<pid_t> Pids;
  std::error_code Error;
  for (const auto& Entry : fs::directory_iterator("/proc", Error)) {
    const std::string Name = Entry.path().filename().string();
    // Only the entries of /proc made up entirely of digits are processes.
    if (Name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t Pid = static_cast<pid_t>(std::stol(Name));
    if (Pid == FPid || !ProcessAlive(Pid))
      continue;
    const std::string Environment = ReadWholeFile("/proc/" + Name + "/environ");
    size_t Pos = 0;
    while ((Pos = Environment.find(Needle, Pos)) != std::string::npos) {
      // The tag counts only as a whole environment entry, bounded by NUL bytes or the ends of the
      // text. A longer variable name or value that merely contains it is passed over and the
      // search goes on behind it.
      const bool Starts = Pos == 0 || Environment[Pos - 1] == '\0';
      const size_t End = Pos + Needle.size();
      if (Starts && (End == Environment.size() || Environment[End] == '\0')) {
        Pids.push_back(Pid);
        break;
      }
      Pos = End;
    }
  }
  return Pids;
}

TTaskOutcome RunTask(const std::string& TaskFile, const std::vector<std::string>& Vars,
                     int TimeoutMs) {
  std::vector<std::string> Args{"run", TaskFile, "--continue"};
  for (const std::string& Var : Vars) {
    Args.push_back("--var");
    Args.push_back(Var);
  }
  TKvhostRun Run;
  TTaskOutcome Outcome;
  if (!Run.Start(Args))
    return Outcome;
  // Gives -1 when the run timed out or was ended by a signal; the output written until then is
  // still collected.
  Outcome.ExitCode = Run.Wait(TimeoutMs);
  Outcome.Output = Run.Output();
  return Outcome;
}

std::map<std::string, std::string> PrintedVariables(const std::string& Output) {
  std::map<std::string, std::string> Variables;
  // Takes the last listing if the output holds several. The variables start on the line after this
  // heading and end at the first line without an equals sign.
  const size_t Start = Output.rfind("\nVariables of ");
  if (Start == std::string::npos)
    return Variables;
  std::istringstream Lines(Output.substr(Output.find('\n', Start + 1) + 1));
  std::string Line;
  while (std::getline(Lines, Line)) {
    const size_t Equal = Line.find('=');
    if (Equal == std::string::npos)
      break;
    std::string Value;
    for (size_t I = Equal + 1; I < Line.size(); ++I) {
      // Undoes the escaping: backslash n becomes a line feed, backslash r a carriage return, and
      // any other escaped character stands for itself. A single backslash at the end of the line
      // is kept.
      if (Line[I] != '\\' || I + 1 == Line.size()) {
        Value += Line[I];
        continue;
      }
      const char Next = Line[++I];
      Value += Next == 'r' ? '\r' : Next == 'n' ? '\n' : Next;
    }
    // The name ends at the first equals sign, so "url=a=b" gives "url" the value "a=b".
    Variables[Line.substr(0, Equal)] = Value;
  }
  return Variables;
}

std::string ErrorLine(const std::string& Text) {
  return "[error] " + Text;
}

size_t CountLines(const std::string& Output, const std::string& Line) {
  std::istringstream Lines(Output);
  std::string Each;
  size_t Count = 0;
  while (std::getline(Lines, Each))
    Count += Each == Line;
  return Count;
}

bool WaitForProcessesGone(const std::vector<pid_t>& Pids, int TimeoutMs) {
  return WaitUntil(
      [&] {
        // True at once for an empty list, so a caller should first check that it found the
        // processes it expects.
        return std::none_of(Pids.begin(), Pids.end(), [](pid_t Pid) { return ProcessAlive(Pid); });
      },
      TimeoutMs);
}

TFixtureServer* TTaskTest::Server = nullptr;

void TTaskTest::SetUpTestSuite() {
  LoadCipherKeys(BinFolder()); // the keys kvhost's plug-in uses, for checking stored passwords
  // Stored before the start is checked, so that TearDownTestSuite can delete the server even after
  // a failed start.
  Server = new TFixtureServer;
  ASSERT_TRUE(Server->Start()) << Server->LastError();
}

void TTaskTest::TearDownTestSuite() {
  delete Server;
  Server = nullptr;
}

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}
