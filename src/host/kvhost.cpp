// kvhost: loads .kvx plug-ins the way the automation host does, to run, describe and configure
// tasks, and to check what travels enciphered.
#include <iostream>
#include <string>
#include <vector>

#include "uCipherCommands.h"
#include "uSysPaths.h"
#include "uTaskRunner.h"

namespace {

constexpr const char* Usage = R"(usage:
  kvhost run TASK [TASK...] [--var NAME=VALUE]... [--continue] [--host-version V] [--scale N]
             [--no-task-values]
  kvhost describe TASK
  kvhost configure TASK STEP
  kvhost actions [PLUGIN]
  kvhost about PLUGIN
  kvhost encrypt|decrypt --key exchange|logon|parameter TEXT
  kvhost decrypt-file PATH
Several tasks given to run go at the same time, each on its own thread. Variables are printed
at the end as NAME=VALUE, with \r, \n and \\ standing for line breaks and backslashes.
Exit code: 0 success, 1 a step failed (or host memory was misused), 2 bad input, 130 or 143
stopped by Ctrl+C or a termination request (a second one ends kvhost at once).)";

int UsageError(const std::string& Problem) {
  std::cerr << "kvhost: " << Problem << "\n" << Usage << '\n';
  return 2;
}

bool ParseInt(const std::string& Text, int& Value) {
  try {
    size_t Used = 0;
    Value = std::stoi(Text, &Used);
    return Used == Text.size();
  } catch (...) {
    return false;
  }
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  if (Args.empty() || Args[0] == "--help" || Args[0] == "-h") {
    std::cout << Usage << '\n';
    return Args.empty() ? 2 : 0;
  }
  if (IsCipherCommand(Args[0]))
    return RunCipherCommand(Args, std::cout, std::cerr);

  TRunOptions Options;
  const std::string Exe = ExecutableFileName();
  Options.Host.HostFolder = Exe.substr(0, Exe.rfind('/') + 1);
  std::vector<std::string> Words;
  for (size_t I = 1; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    const bool HasValue = I + 1 < Args.size();
    if (Arg == "--continue") {
      Options.Continue = true;
    } else if (Arg == "--no-task-values") {
      Options.Host.TaskValues = false; // as a host that keeps no values per task
    } else if (Arg == "--var") {
      const std::string Pair = HasValue ? Args[++I] : "";
      const size_t Eq = Pair.find('=');
      if (Eq == std::string::npos || Eq == 0)
        return UsageError("--var needs NAME=VALUE");
      Options.Variables.emplace_back(Pair.substr(0, Eq), Pair.substr(Eq + 1));
    } else if (Arg == "--host-version") {
      if (!HasValue)
        return UsageError("--host-version needs a version text");
      Options.Host.HostVersion = Args[++I];
    } else if (Arg == "--scale") {
      if (!HasValue || !ParseInt(Args[++I], Options.Host.DialogScale))
        return UsageError("--scale needs a whole number (percent)");
    } else if (Arg.rfind("--", 0) == 0) {
      return UsageError("unknown option " + Arg);
    } else {
      Words.push_back(Arg);
    }
  }

  const std::string& Command = Args[0];
  if (Command == "run") {
    if (Words.empty())
      return UsageError("run needs at least one task file");
    return RunTasks(Words, Options);
  }
  if (Command == "describe") {
    if (Words.size() != 1)
      return UsageError("describe needs one task file");
    return DescribeTask(Words[0], Options);
  }
  if (Command == "configure") {
    int Step = 0;
    if (Words.size() != 2 || !ParseInt(Words[1], Step))
      return UsageError("configure needs a task file and a step number");
    return ConfigureStep(Words[0], Step, Options);
  }
  if (Command == "actions") {
    if (Words.size() > 1)
      return UsageError("actions takes at most one plug-in");
    return ListActions(Words.empty() ? std::string() : Words[0], Options);
  }
  if (Command == "about") {
    if (Words.size() != 1)
      return UsageError("about needs one plug-in");
    return ShowAbout(Words[0], Options);
  }
  return UsageError("unknown command " + Command);
}
