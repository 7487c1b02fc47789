// Load and endurance figures against the real Helmview and kvhost: eight tasks at once through
// one kvhost (beside one task alone), one session of many mixed commands (memory and descriptors
// of Helmview and of the client at the start and the end), and one kvhost process running a long
// row of short browser steps, each with a session of its own (descriptors, threads, memory and
// child processes of kvhost). Figures only, never a verdict.
//   stress_bench [commands (10000)] [steps (500)]   (from <build>/bin, headless)
#include "CoreApi.h"
#include "uCEFClass.h"
#include "uFixtureServer.h"
#include "uSysPaths.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The measurements run one after another from main, sharing one fixture server and one scratch
// folder that holds task files, logs and the screenshot. Figures about processes come from text
// files under /proc, read afresh for each sample, so a process that ends meanwhile simply adds
// nothing. A kvhost run is forked with its output sent to a log; the parent polls it without
// blocking, takes samples between polls and reads the log for results and progress. The long
// session instead drives the browser from this process, which is why its own memory and
// descriptors are measured too. Memory is kept in KiB and turned into MiB only when printed.
double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string ReadFile(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

// Process id -> (parent, state) of every process.
std::map<pid_t, std::pair<pid_t, char>> ProcessTable() {
  std::map<pid_t, std::pair<pid_t, char>> Table;
  for (const auto& Entry : fs::directory_iterator("/proc")) {
    const std::string Name = Entry.path().filename().string();
    // Only the entries named by digits alone are processes; std::stoi below relies on this.
    if (Name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string Stat = ReadFile("/proc/" + Name + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ")", so the fields are
    // counted from the last ")". In "12 (a) b) S 7 ..." the state S is two characters after it and
    // the parent 7 starts four after it.
    const size_t Close = Stat.rfind(')');
    // A process that ended after the folder was listed gives an empty text, which has no ")" and
    // is skipped.
    if (Close == std::string::npos || Close + 4 >= Stat.size())
      continue;
    Table[std::stoi(Name)] = {std::atoi(Stat.c_str() + Close + 4), Stat[Close + 2]};
  }
  return Table;
}

// The process and every process below it.
std::vector<pid_t> Tree(pid_t Root) {
  const auto Table = ProcessTable();
  std::vector<pid_t> Pids;
  for (const auto& [Pid, Info] : Table) {
    pid_t Up = Pid;
    // Climbs from each process towards Root. With 30 below 20 below 10 and Root 10, process 30
    // goes 30, 20, 10 and is kept; Root itself matches at once. A parent missing from the snapshot
    // gives 0, which ends the climb without a match.
    while (Up > 1 && Up != Root) {
      auto It = Table.find(Up);
      Up = It == Table.end() ? 0 : It->second.first;
    }
    if (Up == Root)
      Pids.push_back(Pid);
  }
  return Pids;
}

// PSS charges a page shared by several processes to each in part, so the values of a whole tree
// can be added without counting shared pages repeatedly. The colon in "Pss:" keeps out the longer
// names such as "Pss_Anon:". A process that is gone or can't be read counts as 0.
long PssKiB(pid_t Pid) {
  std::istringstream Rollup(ReadFile("/proc/" + std::to_string(Pid) + "/smaps_rollup"));
  std::string Line;
  while (std::getline(Rollup, Line))
    if (Line.starts_with("Pss:"))
      return std::atol(Line.c_str() + 4);
  return 0;
}

long TreePssKiB(pid_t Root) {
  long Total = 0;
  for (pid_t Pid : Tree(Root))
    Total += PssKiB(Pid);
  return Total;
}

// A number from /proc/<pid>/status ("Threads", "VmRSS").
long StatusValue(pid_t Pid, const std::string& Key) {
  // Memory values here are in KiB; atol skips the blanks before the number and stops at the unit.
  // A missing key or an ended process gives -1, unlike PssKiB, which gives 0.
  std::istringstream Status(ReadFile("/proc/" + std::to_string(Pid) + "/status"));
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.starts_with(Key + ":"))
      return std::atol(Line.c_str() + Key.size() + 1);
  return -1;
}

long Descriptors(pid_t Pid) {
  std::error_code Ec;
  long Count = 0;
  // The error code form makes an ended process count 0 instead of throwing. When this process
  // counts itself, the descriptor that the listing holds open is counted as well; it is there in
  // every sample, so it cancels out of the growth.
  for (auto It = fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Ec);
       !Ec && It != fs::directory_iterator(); It.increment(Ec))
    ++Count;
  return Count;
}

// Direct children: living ones and zombies.
void Children(pid_t Parent, long& Living, long& Zombies) {
  Living = Zombies = 0;
  // State Z is a child that has ended but that its parent has not waited for yet.
  for (const auto& [Pid, Info] : ProcessTable())
    if (Info.first == Parent)
      (Info.second == 'Z' ? Zombies : Living)++;
}

std::string BinFolder() {
  return fs::path(ExecutableFileName()).parent_path().string();
}

void WriteTask(const std::string& FileName, const nlohmann::json& Steps) {
  nlohmann::json Task{{"name", fs::path(FileName).stem().string()},
                      {"variables", nlohmann::json::object()},
                      {"steps", Steps}};
  // The temporary stream is destroyed at the end of this statement, so the file is closed and
  // complete before a kvhost is started on it.
  std::ofstream(FileName) << Task.dump(2) << "\n";
}

nlohmann::json Step(const std::string& Action, const std::vector<std::string>& Params) {
  return {{"plugin", "Webhelm.kvx"}, {"action", Action}, {"params", Params}};
}

// One kvhost run with its output in a file.
class TKvhost {
public:
  explicit TKvhost(const std::string& OutputFile) : FOutput(OutputFile) {}
  // True means only that the fork worked. If kvhost can't be executed, the child ends with 127 and
  // the caller learns of it through Poll.
  bool Start(const std::vector<std::string>& Args) {
    std::vector<std::string> Argv{BinFolder() + "/kvhost"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    FPid = fork();
    if (FPid != 0)
      return FPid > 0;
    // The log is emptied for each run, so a second run on the same file can't find results of the
    // first.
    const int Out = open(FOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(Out, 1);
    dup2(Out, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> Pointers;
    // The pointers lead into the strings of Argv, which must not change until execv has taken
    // over; execv also needs the closing null pointer.
    for (std::string& Arg : Argv)
      Pointers.push_back(Arg.data());
    Pointers.push_back(nullptr);
    execv(Argv[0].c_str(), Pointers.data());
    // Leaves without flushing the stdio buffers copied from the parent, whose text would otherwise
    // be printed twice.
    _exit(127);
  }
  // The exit code once it has ended; -1 while it runs.
  int Poll() {
    int Status = 0;
    // The call that sees the end also reaps the process, and a later call would give -1 again.
    // Callers must therefore stop at the first result that isn't negative.
    if (waitpid(FPid, &Status, WNOHANG) != FPid)
      return -1;
    // An end by signal is given as 128 plus its number, as shells do: signal 9 gives 137.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  }
  pid_t Pid() const { return FPid; }
  std::string Output() const { return ReadFile(FOutput); }

private:
  std::string FOutput;
  pid_t FPid = 0;
};

// Runs kvhost on the tasks; wall time and the peak PSS of kvhost with everything below it.
int RunMeasured(const std::string& Scratch, const std::vector<std::string>& Tasks, double& WallMs,
                long& PeakPssKiB, std::string& Output) {
  TKvhost Run(Scratch + "/run.log");
  std::vector<std::string> Args{"run"};
  Args.insert(Args.end(), Tasks.begin(), Tasks.end());
  const double Start = NowMs();
  // If the fork fails, the wall time, peak and output are left as the caller set them.
  if (!Run.Start(Args))
    return -1;
  PeakPssKiB = 0;
  int Code;
  while ((Code = Run.Poll()) < 0) {
    // The peak is the highest of samples about 100 ms apart, so a shorter rise between two of them
    // is missed. The wall time is likewise coarse by up to one pause.
    PeakPssKiB = std::max(PeakPssKiB, TreePssKiB(Run.Pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  WallMs = NowMs() - Start;
  Output = Run.Output();
  return Code;
}

void EightAtOnce(const TFixtureServer& Server, const std::string& Scratch) {
  std::printf("\n== Eight tasks at once through one kvhost run ==\n");
  std::vector<std::string> Tasks;
  for (int I = 0; I < 8; ++I) {
    const std::string Name = Scratch + "/task" + std::to_string(I) + ".json";
    // Each task submits its own user name and stores the answer page in a variable of its own, so
    // an answer that reached the wrong task shows up in the check below.
    WriteTask(Name, nlohmann::json::array(
                        {Step("A_CEF_WEBFORM",
                              {"address=" + Server.Url("/forms.html"), "form=main", "paramscount=1",
                               "param0000=user,0,0,Task" + std::to_string(I), "submit=1"}),
                         Step("A_CEF_PAGEINFO",
                              {"gettext=1", "textvar=Echo" + std::to_string(I), "keep=0"})}));
    Tasks.push_back(Name);
  }
  double AloneMs = 0, EightMs = 0;
  long AlonePss = 0, EightPss = 0;
  std::string Output;
  const int AloneCode = RunMeasured(Scratch, {Tasks[0]}, AloneMs, AlonePss, Output);
  // Overwrites the output of the single run, so the check below sees the eight tasks alone.
  const int EightCode = RunMeasured(Scratch, Tasks, EightMs, EightPss, Output);
  int Correct = 0;
  for (int I = 0; I < 8; ++I) {
    // The newline before the name ties the match to the start of a line.
    const std::string Key = "\nEcho" + std::to_string(I) + "=";
    const size_t At = Output.find(Key);
    const std::string Line =
        At == std::string::npos ? "" : Output.substr(At, Output.find('\n', At + 1) - At);
    // Adds 1 when the line of Echo3, say, holds "user=Task3", and 0 otherwise.
    Correct += Line.find("user=Task" + std::to_string(I)) != std::string::npos;
  }
  std::printf("one task alone:   exit %d, wall %8.0f ms, peak PSS %7.1f MiB\n", AloneCode, AloneMs,
              AlonePss / 1024.0);
  std::printf("eight at once:    exit %d, wall %8.0f ms, peak PSS %7.1f MiB, %d/8 correct\n",
              EightCode, EightMs, EightPss / 1024.0, Correct);
  if (Correct != 8)
    std::printf("%s\n", Output.c_str());
}

// Filled by position in SessionFigures, so the order of the fields must match the list there.
// "Client" is this benchmark process.
struct TSessionFigures {
  long HelmviewPss, TreePss, HelmviewFds, ClientFds, ClientRss, ClientThreads;
};

TSessionFigures SessionFigures(const TCEFObject& Session) {
  const auto Pid = static_cast<pid_t>(Session.ProcessId());
  return {PssKiB(Pid),
          TreePssKiB(Pid),
          Descriptors(Pid),
          Descriptors(getpid()),
          StatusValue(getpid(), "VmRSS"),
          StatusValue(getpid(), "Threads")};
}

void PrintSessionFigures(const char* When, int Done, const TSessionFigures& F) {
  std::printf("%-6s after %6d: Helmview PSS %7.1f MiB (tree %7.1f MiB), fds %4ld | client RSS "
              "%7.1f MiB, fds %3ld, threads %ld\n",
              When, Done, F.HelmviewPss / 1024.0, F.TreePss / 1024.0, F.HelmviewFds,
              F.ClientRss / 1024.0, F.ClientFds, F.ClientThreads);
}

void LongSession(const TFixtureServer& Server, const std::string& Scratch, int Commands) {
  std::printf("\n== One session, %d mixed commands (OPEN, GETTEXT, SETFORMELEMENT, SNAPSHOT) ==\n",
              Commands);
  TCEFObject Session(BinFolder());
  // The steps build on each other, and the first that fails stops the rest, so LastError belongs
  // to it.
  if (!Session.WaitForReady() || !Session.CEFLock(true) ||
      !Session.Open(Server.Url("/forms.html"))) {
    std::printf("the session did not start: %s\n", Session.LastError().c_str());
    return;
  }
  int Failures = 0;
  std::string FirstError;
  std::map<std::string, std::pair<int, double>> PerKind; // count, total ms
  auto RunOne = [&](int I) {
    std::string Text;
    const char* Kind;
    const double Start = NowMs();
    bool Ok;
    // Of every 20 commands one is OPEN, one SNAPSHOT, nine SETFORMELEMENT (odd numbers from 3) and
    // nine GETTEXT (even numbers from 2). Number 0 of each round loads the form page afresh for
    // those that follow.
    switch (I % 20) {
    case 0:
      Kind = "OPEN";
      Ok = Session.Open(Server.Url("/forms.html"));
      break;
    case 1:
      Kind = "SNAPSHOT";
      Ok = Session.Snapshot(Scratch + "/shot.png", SNAPSHOT_PNG, false, true);
      break;
    default:
      if (I % 2) {
        Kind = "SETFORMELEMENT";
        Ok = Session.SetFormElement(-1, "main", "user", 0, fftEdit, "value " + std::to_string(I));
      } else {
        Kind = "GETTEXT";
        Ok = Session.GetText(-1, Text);
      }
    }
    PerKind[Kind].first++;
    PerKind[Kind].second += NowMs() - Start;
    // The counter moves only on a failure, and the text is taken only for the first one, before a
    // later command can replace LastError.
    if (!Ok && Failures++ == 0)
      FirstError = std::string(Kind) + ": " + Session.LastError();
  };
  // The first commands run before the starting figures are taken, so memory claimed by first use
  // isn't reported as growth. They do count in the means per kind.
  const int Warm = std::min(100, Commands);
  for (int I = 0; I < Warm; ++I)
    RunOne(I);
  const TSessionFigures First = SessionFigures(Session);
  PrintSessionFigures("start", Warm, First);
  const double Start = NowMs();
  for (int I = Warm; I < Commands; ++I) {
    RunOne(I);
    // For 10000 commands this prints after 2500, 5000 and 7500; the last one is left to the "end"
    // line. With fewer than four commands the quarter would be 0, so 1 is used as the divisor.
    if ((I + 1) % (Commands / 4 > 0 ? Commands / 4 : 1) == 0 && I + 1 < Commands)
      PrintSessionFigures("", I + 1, SessionFigures(Session));
  }
  const TSessionFigures Last = SessionFigures(Session);
  PrintSessionFigures("end", Commands, Last);
  std::printf("growth: Helmview PSS %+.1f MiB, tree %+.1f MiB, Helmview fds %+ld, client RSS "
              "%+.1f MiB, client fds %+ld\n",
              (Last.HelmviewPss - First.HelmviewPss) / 1024.0,
              (Last.TreePss - First.TreePss) / 1024.0, Last.HelmviewFds - First.HelmviewFds,
              (Last.ClientRss - First.ClientRss) / 1024.0, Last.ClientFds - First.ClientFds);
  std::printf("%d commands in %.0f s, %d failed%s%s\n", Commands - Warm, (NowMs() - Start) / 1000,
              Failures, Failures ? "; first: " : "", FirstError.c_str());
  // A kind enters the map only when it has run, so its count is never 0 in the division.
  for (const auto& [Kind, Figures] : PerKind)
    std::printf("  %-15s %6d, mean %7.2f ms\n", Kind.c_str(), Figures.first,
                Figures.second / Figures.first);
}

struct THostFigures {
  long Fds, Threads, Rss, Pss, Living, Zombies;
};

THostFigures HostFigures(pid_t Pid) {
  // The last two values are placeholders that Children fills in.
  THostFigures F{
      Descriptors(Pid), StatusValue(Pid, "Threads"), StatusValue(Pid, "VmRSS"), PssKiB(Pid), 0, 0};
  Children(Pid, F.Living, F.Zombies);
  return F;
}

void LongHost(const TFixtureServer& Server, const std::string& Scratch, int Steps) {
  std::printf("\n== One kvhost process, %d short browser steps in a row, each its own session ==\n",
              Steps);
  nlohmann::json List = nlohmann::json::array();
  for (int I = 0; I < Steps; ++I)
    List.push_back(
        Step("A_CEF_PAGEINFO", {"address=" + Server.Url("/page/step" + std::to_string(I)),
                                "gettext=1", "textvar=Last", "keep=0"}));
  const std::string Task = Scratch + "/long.json";
  WriteTask(Task, List);
  TKvhost Run(Scratch + "/long.log");
  const double Start = NowMs();
  if (!Run.Start({"run", Task}))
    return;
  // Sampled when a step begins: the previous step's session has then been closed.
  std::vector<int> Checkpoints;
  // For 500 steps this gives 10, 125, 250, 375 and 500. For 20 steps the quarter, 5, and the half,
  // 10, are not above the 10 already listed and drop out, leaving 10, 15 and 20; the search below
  // needs rising numbers.
  for (int Step : {10, Steps / 4, Steps / 2, 3 * Steps / 4, Steps})
    if (Step >= 1 && Step <= Steps && (Checkpoints.empty() || Step > Checkpoints.back()))
      Checkpoints.push_back(Step);
  size_t Next = 0;
  int Code;
  while ((Code = Run.Poll()) < 0) {
    if (Next < Checkpoints.size()) {
      // The slash after the number keeps "Step 10/500:" from matching step 100.
      const std::string Mark =
          "Step " + std::to_string(Checkpoints[Next]) + "/" + std::to_string(Steps) + ":";
      if (Run.Output().find(Mark) != std::string::npos) {
        const THostFigures F = HostFigures(Run.Pid());
        std::printf("step %4d: kvhost fds %3ld, threads %3ld, RSS %7.1f MiB, PSS %7.1f MiB, "
                    "children %ld living + %ld zombies\n",
                    Checkpoints[Next], F.Fds, F.Threads, F.Rss / 1024.0, F.Pss / 1024.0, F.Living,
                    F.Zombies);
        ++Next;
        // Polls again without a pause, since the next checkpoint may already be in the log.
        continue;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string Output = Run.Output();
  size_t Ok = 0;
  // Moves one character past each match, so no "OK" is counted twice.
  for (size_t At = 0; (At = Output.find(": OK", At)) != std::string::npos; ++At)
    ++Ok;
  // The mean spreads the start and exit of kvhost over the steps as well.
  std::printf("exit %d after %.0f s; %zu of %d steps OK; mean %.0f ms a step\n", Code,
              (NowMs() - Start) / 1000, Ok, Steps, (NowMs() - Start) / Steps);
}

} // namespace

int main(int argc, char** argv) {
  // Figures show as they come, also when the output goes to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int Commands = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int Steps = argc > 2 ? std::atoi(argv[2]) : 500;
  std::string Pattern = (fs::temp_directory_path() / "kv-stress-XXXXXX").string();
  // mkdtemp writes the real name over the X characters, so it needs a writable string, and Pattern
  // is the folder's name only afterwards.
  if (!mkdtemp(Pattern.data()))
    return 1;
  const std::string Scratch = Pattern;
  TFixtureServer Server;
  if (!Server.Start()) {
    std::printf("fixture server: %s\n", Server.LastError().c_str());
    return 1;
  }
  EightAtOnce(Server, Scratch);
  LongSession(Server, Scratch, Commands);
  LongHost(Server, Scratch, Steps);
  std::error_code Ec;
  // The error code form keeps a failed cleanup from throwing after all figures are out.
  fs::remove_all(Scratch, Ec);
  return 0;
}
