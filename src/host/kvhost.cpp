// kvhost: loads .kvx plug-ins the way the automation host does, to run, describe and configure
// tasks, and to check what travels enciphered.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "uCipherCommands.h"
#include "uCommandLine.h"
#include "uConsoleInput.h"
#include "uSysPaths.h"
#include "uTaskCommands.h"
#include "uTaskRunner.h"

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  TCommandLine Line;
  std::string Problem;
  if (!ParseCommandLine(Args, Line, Problem)) {
    std::cerr << "kvhost: " << Problem << "\n" << KvhostUsage << '\n';
    return 2;
  }
  TRunOptions& Options = Line.Options;
  const std::string Exe = ExecutableFileName();
  Options.Host.HostFolder = Exe.substr(0, Exe.rfind('/') + 1);
  const std::vector<std::string>& Words = Line.Words;
  switch (Line.Command) {
  case TCommand::Help:
    std::cout << KvhostUsage << '\n';
    return Args.empty() ? 2 : 0;
  case TCommand::Cipher: {
    // A person typing the text sees no echo of it; a pipe or file gives it as it is.
    std::string Typed;
    const bool Prompt = Args.size() == 3 && InputIsTerminal();
    if (Prompt && !ReadHiddenLine("Text: ", Typed)) {
      std::cerr << "kvhost: no text was typed\n";
      return 2;
    }
    std::istringstream TypedIn(Typed);
    return RunCipherCommand(Args, Prompt ? static_cast<std::istream&>(TypedIn) : std::cin,
                            std::cout, std::cerr);
  }
  case TCommand::Run:
    return RunTasks(Words, Options);
  case TCommand::Describe:
    return DescribeTask(Words[0], Options);
  case TCommand::Configure:
    return ConfigureStep(Words[0], Line.Step, Options);
  case TCommand::Actions:
    return ListActions(Words.empty() ? std::string() : Words[0], Options);
  case TCommand::About:
    return ShowAbout(Words[0], Options);
  }
  return 2;
}
