// kvhost's command line and what its variables go into: any argument vector (the input split at
// zero bytes, which no real argument holds) is read or refused with its problem; a line read
// and written back out reads the same; a --var pair arrives whole; {name} expands in one pass.
#include "uCipherCommands.h"
#include "uCommandLine.h"
#include "uFuzzCheck.h"
#include "uTaskContext.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns the fuzzer's bytes into an argument vector and holds ParseCommandLine and TTaskContext to
// rules worked out here independently, each broken rule being reported through Require. The whole
// vector goes through CheckCommandLine once, each argument then goes alone through CheckPair, and
// CheckExpansion uses the vector again as a source of variables and texts. The checks share no
// state: each builds its own line or context. The refusal sentences below are compared as whole
// texts, so rewording one in the parser means rewording it here.
const char* const Problems[] = {"--var needs NAME=VALUE",
                                "--host-version needs a version text",
                                "--scale needs a whole number (percent)",
                                "--evidence needs a folder",
                                "--report needs a file",
                                "--report-html needs a folder",
                                "run needs at least one task file",
                                "describe needs one task file",
                                "configure needs a task file and a step number",
                                "actions takes at most one plug-in",
                                "about needs one plug-in"};

// Indexed by the numeric value of TCommand, so the order must follow that enum. Help and cipher
// lines leave CheckCommandLine before WrittenOut looks here, so they need no word.
const char* const CommandWords[] = {"", "", "run", "describe", "configure", "actions", "about"};

// Folds ASCII letters only and leaves other bytes alone, whatever the locale; CheckExpansion's
// model rests on names being matched this way.
std::string UpperCase(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z')
      C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

bool Contains(const std::vector<std::string>& Args, const std::string& Arg, size_t From) {
  // Clamping From keeps the start iterator valid: with no arguments and From 1 the search covers
  // an empty range.
  return std::find(Args.begin() + static_cast<std::ptrdiff_t>(std::min(From, Args.size())),
                   Args.end(), Arg) != Args.end();
}

// The problem names what was wrong: a known sentence, or the option or command given.
bool NamesTheProblem(const std::vector<std::string>& Args, const std::string& Problem) {
  for (const char* Known : Problems)
    if (Problem == Known)
      return true;
  const std::string Option = "unknown option ", Command = "unknown command ";
  if (Problem.rfind(Option, 0) == 0) {
    const std::string Arg = Problem.substr(Option.size());
    // The search starts at 1 because Args[0] is the command: for "run --foo" the refusal must end
    // in "--foo".
    return Arg.rfind("--", 0) == 0 && Contains(Args, Arg, 1);
  }
  return Problem.rfind(Command, 0) == 0 && !Args.empty() &&
         Problem.substr(Command.size()) == Args[0];
}

// The line as kvhost would be given it: command, words, then each option set.
std::vector<std::string> WrittenOut(const TCommandLine& Line) {
  std::vector<std::string> Args = {CommandWords[static_cast<int>(Line.Command)]};
  Args.insert(Args.end(), Line.Words.begin(), Line.Words.end());
  const TRunOptions& Options = Line.Options;
  for (const auto& [Name, Value] : Options.Variables) {
    Args.push_back("--var");
    // The first '=' divides the pair again on reading, which works because CheckCommandLine has
    // already required a name without one; the value may hold more.
    Args.push_back(Name + "=" + Value);
  }
  if (Options.Continue)
    Args.push_back("--continue");
  if (!Options.Host.TaskValues)
    Args.push_back("--no-task-values");
  // Version and scale are written even when the line did not set them, so their defaults must also
  // be values the parser accepts.
  Args.push_back("--host-version");
  Args.push_back(Options.Host.HostVersion);
  Args.push_back("--scale");
  Args.push_back(std::to_string(Options.Host.DialogScale));
  return Args;
}

// Step is compared although WrittenOut adds no argument for it: it comes back from configure's
// second word.
bool SameLine(const TCommandLine& A, const TCommandLine& B) {
  return A.Command == B.Command && A.Words == B.Words && A.Step == B.Step &&
         A.Options.Variables == B.Options.Variables && A.Options.Continue == B.Options.Continue &&
         A.Options.Host.TaskValues == B.Options.Host.TaskValues &&
         A.Options.Host.HostVersion == B.Options.Host.HostVersion &&
         A.Options.Host.DialogScale == B.Options.Host.DialogScale;
}

void CheckCommandLine(const std::vector<std::string>& Args) {
  TCommandLine Line;
  std::string Problem;
  if (!ParseCommandLine(Args, Line, Problem)) {
    Require(NamesTheProblem(Args, Problem), "a refusal names the problem");
    return;
  }
  const bool Help = Args.empty() || Args[0] == "--help" || Args[0] == "-h";
  Require((Line.Command == TCommand::Help) == Help, "help is asked for first");
  // Help is tested first so that Args[0] is not read from an empty vector.
  Require((Line.Command == TCommand::Cipher) == (!Help && IsCipherCommand(Args[0])),
          "the cipher commands keep their own words");
  if (Help || Line.Command == TCommand::Cipher)
    return;

  for (const auto& [Name, Value] : Line.Options.Variables) {
    Require(!Name.empty() && Name.find('=') == std::string::npos, "a name without =");
    bool Given = false;
    // Args[0] is the command, so the earliest "--var" is at 1 and its pair at 2. Comparing the
    // whole argument shows that a value with spaces or further '=' was not cut.
    for (size_t I = 2; I < Args.size() && !Given; ++I)
      Given = Args[I - 1] == "--var" && Args[I] == Name + "=" + Value;
    Require(Given, "a pair is one argument after --var");
  }
  for (const std::string& Word : Line.Words)
    Require(Word.rfind("--", 0) != 0 && Contains(Args, Word, 1), "a word is an argument given");
  const size_t Count = Line.Words.size();
  switch (Line.Command) {
  case TCommand::Run:
    Require(Count >= 1, "run has tasks");
    break;
  case TCommand::Configure:
    // The count is tested first, since Words[1] exists only then; std::stoi would throw on a word
    // that does not start with a number.
    Require(Count == 2 && Line.Step == std::stoi(Line.Words[1]), "configure has its step");
    break;
  case TCommand::Actions:
    Require(Count <= 1, "actions has at most a plug-in");
    break;
  default:
    Require(Count == 1, "describe and about have one word");
  }

  TCommandLine Again;
  Require(ParseCommandLine(WrittenOut(Line), Again, Problem) && SameLine(Line, Again),
          "a line written out reads the same");
}

// A --var pair is taken when it has a name before its first '=', and kept exactly.
void CheckPair(const std::string& Pair) {
  TCommandLine Line;
  std::string Problem;
  const size_t Eq = Pair.find('=');
  // The command and task file are valid by themselves, so only the pair can cause a refusal.
  const bool Taken = ParseCommandLine({"run", "t.task", "--var", Pair}, Line, Problem);
  // "=x" has its '=' at 0 and must be refused; "A=" is taken with an empty value, and "A=b=c"
  // gives A the value "b=c".
  Require(Taken == (Eq != std::string::npos && Eq > 0), "a pair needs a name and '='");
  if (!Taken) {
    Require(Problem == "--var needs NAME=VALUE", "a refused pair says so");
    return;
  }
  Require(Line.Options.Variables.size() == 1 &&
              Line.Options.Variables[0].first == Pair.substr(0, Eq) &&
              Line.Options.Variables[0].second == Pair.substr(Eq + 1),
          "the pair arrives whole");
}

// The variables of the arguments that look like pairs, expanded in the texts of the others.
void CheckExpansion(const std::vector<std::string>& Args) {
  TTaskContext Context;
  Context.TaskFolder = "/task/folder";
  std::map<std::string, std::string> Model; // by upper-case name: the last value set
  std::vector<std::string> Names;
  for (const std::string& Arg : Args) {
    const size_t Eq = Arg.find('=');
    if (Eq == std::string::npos || Eq == 0)
      continue;
    Context.SetVariable(Arg.substr(0, Eq), Arg.substr(Eq + 1));
    // Mirrors SetVariable: "a=1" followed by "A=2" leaves one entry, A with 2.
    Model[UpperCase(Arg.substr(0, Eq))] = Arg.substr(Eq + 1);
    // Keeps the spelling given and any repeats, so references below are also tried in a case other
    // than that of the last setting.
    Names.push_back(Arg.substr(0, Eq));
  }
  Require(Context.Variables.size() == Model.size(), "one variable per name, whatever its case");

  std::string Text, Expected;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    if (Arg.find('{') == std::string::npos)
      Require(Context.Expand(Arg) == Arg, "a text without braces stays");
    // Literal pieces without braces and references of names that hold no '}'.
    std::string Literal = Arg;
    // Without its braces the piece can neither open nor close a reference, so it cannot disturb
    // the ones placed around it.
    std::erase_if(Literal, [](char C) { return C == '{' || C == '}'; });
    Text += Literal;
    Expected += Literal;
    const std::string Upper = UpperCase(Literal);
    // TASKFOLDER is left out because it resolves even when no argument sets it.
    if (Model.count(Upper) == 0 && Upper != "TASKFOLDER") {
      Text += "{" + Literal + "}";
      Expected += "{" + Literal + "}"; // unknown: stays as it is
    }
    // A '}' inside a name would end the reference early. Names is never longer than Args, so each
    // name gets its turn.
    if (I < Names.size() && Names[I].find('}') == std::string::npos) {
      Text += "{" + Names[I] + "}";
      // The value goes in as it is: with A={B} and B=1, "{A}" must give "{B}", not "1".
      Expected += Model[UpperCase(Names[I])];
    }
  }
  Require(Context.Expand(Text) == Expected, "each reference once, values never expanded again");

  const bool OwnFolder = Model.count("TASKFOLDER") != 0;
  Require(Context.Expand("{TaskFolder}") == (OwnFolder ? Model["TASKFOLDER"] : "/task/folder"),
          "{taskfolder} is the task's folder unless a variable has its name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<std::string> Args;
  const char* Text = reinterpret_cast<const char*>(Data);
  // Start may equal Size, so a trailing zero yields a last empty argument: "run" and a zero byte
  // give "run" and "".
  for (size_t Start = 0; Start <= Size;) {
    const char* Zero = static_cast<const char*>(std::memchr(Text + Start, 0, Size - Start));
    const size_t End = Zero ? static_cast<size_t>(Zero - Text) : Size;
    Args.emplace_back(Text + Start, End - Start);
    Start = End + 1;
  }
  // The loop makes one empty argument from empty input; clearing it lets the parser see a line
  // with no arguments at all.
  if (Size == 0)
    Args.clear();

  CheckCommandLine(Args);
  for (const std::string& Arg : Args)
    CheckPair(Arg);
  CheckExpansion(Args);
  return 0;
}
