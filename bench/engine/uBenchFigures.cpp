/*
 * Starts engine_floor as a child process, turns its output into named figures, adds up the memory
 * of a process tree from /proc and prints result rows. RunEngineFloor first launches the program
 * several times for the start figure, then once more for the work figures, each time through
 * RunFloor, which collects the output lines and times the "ready" line. The row functions use the
 * same column widths, so a change to one format needs the same change in the other.
 */
#include "uBenchFigures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The steady clock does not jump when the system time is set. Its values have no meaning alone;
// only differences between two calls do.
double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string FloorProgram() {
  // The link names the running binary itself, so the lookup depends on neither the working
  // directory nor PATH.
  return (fs::read_symlink("/proc/self/exe").parent_path() / "engine_floor").string();
}

// Starts engine_floor with Args; its output lines go to Lines as they come. StartMs: from the
// start of the process to its "ready" line.
bool RunFloor(const std::vector<std::string>& Args, std::vector<std::string>& Lines,
              double& StartMs, std::string& Error) {
  int Pipe[2];
  if (pipe(Pipe) != 0) {
    Error = "no pipe";
    return false;
  }
  const std::string Program = FloorProgram();
  // The array only points into Program and Args, which must stay alive and unchanged until execv.
  // The casts serve its signature.
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const std::string& Arg : Args)
    Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  std::fflush(stdout);
  const double Start = NowMs();
  const pid_t Pid = fork();
  if (Pid == 0) {
    // Only standard output goes into the pipe; standard error stays inherited, so the child's
    // messages still reach the terminal.
    dup2(Pipe[1], 1);
    close(Pipe[0]);
    close(Pipe[1]);
    execv(Program.c_str(), Argv.data());
    // Reached only if execv failed. _exit leaves without running the exit handlers copied from the
    // parent, and the non-zero code makes the check below report the failure.
    _exit(127);
  }
  // The parent has to give up its write end, or read would never see the end of the output after
  // the child exits.
  close(Pipe[1]);
  StartMs = -1;
  std::string Pending;
  char Buffer[4096];
  ssize_t Count;
  while ((Count = read(Pipe[0], Buffer, sizeof Buffer)) > 0) {
    // A read can end in the middle of a line, so the remainder waits in Pending. "rea" followed by
    // "dy\nroundtrip" gives the line "ready" and keeps "roundtrip".
    Pending.append(Buffer, static_cast<size_t>(Count));
    size_t End;
    while ((End = Pending.find('\n')) != std::string::npos) {
      Lines.push_back(Pending.substr(0, End));
      Pending.erase(0, End + 1);
      if (Lines.back() == "ready" && StartMs < 0)
        StartMs = NowMs() - Start;
    }
  }
  close(Pipe[0]);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  // StartMs is still -1 if no "ready" line came, so a run without one fails even with exit code 0.
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || StartMs < 0) {
    Error = Program + " failed (exit status " + std::to_string(Status) + ")";
    return false;
  }
  return true;
}

} // namespace

double Median(std::vector<double> Values) {
  // Sorting touches only the by-value copy. {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5, and an
  // empty list gives 0.
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  return N == 0 ? 0 : N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

TTreeMemory TreeMemory(uint32_t Root) {
  std::map<uint32_t, uint32_t> Parent;
  for (const auto& Entry : fs::directory_iterator("/proc")) {
    const std::string Name = Entry.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream Stat(Entry.path() / "stat");
    std::string Line;
    if (!std::getline(Stat, Line) || Line.rfind(')') == std::string::npos)
      continue;
    // The command name stands in parentheses and may itself contain spaces or parentheses, so
    // parsing starts after the last one. "42 (a) b) S 7" leaves "S 7", hence parent 7.
    std::istringstream Rest(Line.substr(Line.rfind(')') + 2));
    std::string State;
    uint32_t PPid = 0;
    Rest >> State >> PPid;
    Parent[static_cast<uint32_t>(std::stoul(Name))] = PPid;
  }
  TTreeMemory Total;
  for (const auto& [Pid, PPid] : Parent) {
    uint32_t Up = Pid;
    // Climbs from each process towards Root; an unknown parent counts as 0 and ends the climb.
    // With Root 100, the chain 120, 110, 100 is counted, while 130, 1, 0 is not.
    while (Up != 0 && Up != Root)
      Up = Parent.count(Up) ? Parent[Up] : 0;
    if (Up != Root)
      continue;
    std::ifstream Rollup("/proc/" + std::to_string(Pid) + "/smaps_rollup");
    std::string Key;
    // A process that has ended meanwhile has no file to open and adds nothing. Lines with other
    // keys are skipped whole by the ignore below.
    while (Rollup >> Key) {
      long Value = 0;
      if (Key == "Pss:" && Rollup >> Value)
        Total.PssKiB += Value;
      else if ((Key == "Private_Clean:" || Key == "Private_Dirty:") && Rollup >> Value)
        Total.UssKiB += Value;
      Rollup.ignore(1 << 16, '\n');
    }
  }
  return Total;
}

bool RunEngineFloor(const std::string& BaseUrl, int Count, int Starts,
                    std::map<std::string, double>& Figures, std::string& Error) {
  std::vector<double> StartTimes;
  std::vector<std::string> Lines;
  double StartMs = 0;
  for (int I = 0; I < Starts; ++I) {
    if (!RunFloor({"start"}, Lines, StartMs, Error))
      return false;
    StartTimes.push_back(StartMs);
  }
  Figures["start"] = Median(StartTimes);
  // The start runs left their "ready" lines here; the work run begins with an empty list.
  Lines.clear();
  if (!RunFloor({"work", BaseUrl, std::to_string(Count)}, Lines, StartMs, Error))
    return false;
  for (const std::string& Line : Lines) {
    std::istringstream Fields(Line);
    std::string Name;
    double Value = 0;
    // "ready" has no number after it and is passed over, while "pss 180.2500" becomes
    // Figures["pss"] = 180.25.
    if (Fields >> Name >> Value)
      Figures[Name] = Value;
  }
  return true;
}

void PrintFigureHeader() {
  std::printf("%-40s %12s %12s %7s  %s\n", "figure (medians)", "ours", "engine alone", "ratio",
              "goal");
}

void PrintFigure(const std::string& Name, double Ours, double Floor, const char* Unit,
                 const std::string& Goal) {
  char FloorText[32] = "-", Ratio[16] = "-";
  if (Floor >= 0) {
    std::snprintf(FloorText, sizeof FloorText, "%.2f %s", Floor, Unit);
    // A floor of exactly 0 is printed but keeps "-" as its ratio, which avoids a division by zero.
    // Ours 12 against a floor of 10 gives 1.20.
    if (Floor > 0)
      std::snprintf(Ratio, sizeof Ratio, "%.2f", Ours / Floor);
  }
  char OursText[32];
  std::snprintf(OursText, sizeof OursText, "%.2f %s", Ours, Unit);
  std::printf("%-40s %12s %12s %7s  %s\n", Name.c_str(), OursText, FloorText, Ratio, Goal.c_str());
  std::fflush(stdout);
}
