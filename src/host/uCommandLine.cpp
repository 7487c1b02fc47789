/*
 * Turns the words after "kvhost" into a TCommandLine, or into one sentence saying what is wrong.
 * ParseCommandLine settles help and the cipher commands at once; for the others ParseOptions first
 * separates options from plain words, and then the number of words is checked against the command.
 * Line may be partly filled when the result is false, so callers use it only after true.
 */
#include "uCommandLine.h"

#include "uCipherCommands.h"
#include "uText.h"

// A raw string: the backslashes in the text are printed as they stand, not read as escapes.
const char* const KvhostUsage = R"(usage:
  kvhost run TASK [TASK...] [--var NAME=VALUE]... [--continue] [--host-version V] [--scale N]
             [--no-task-values] [--evidence DIR] [--report FILE] [--report-html DIR]
  kvhost describe TASK
  kvhost configure TASK STEP
  kvhost actions [PLUGIN]
  kvhost about PLUGIN
  kvhost encrypt|decrypt --key exchange|logon|parameter [TEXT]  (else TEXT on standard input,
                                                                or typed without echo)
  kvhost decrypt-file PATH
Several tasks given to run go at the same time, each on its own thread. Variables are printed
at the end as NAME=VALUE, with \r, \n and \\ standing for line breaks and backslashes. In all
output, other control characters but the tab are shown as \xHH (\u00HH for U+0080 to U+009F),
line separators and direction controls as \uHHHH.
--evidence DIR keeps, for every failed browser step, a folder in DIR with a picture of the page,
its HTML, address and console messages and the error. --report FILE writes a JUnit XML report
(a test suite per task, a test case per step), --report-html DIR a page index.html of the same
with the pictures inline. On a terminal the running step and its time show on one line that
updates.
Exit code: 0 success, 1 a step failed (or host memory was misused), 2 bad input, 130 or 143
stopped by Ctrl+C or a termination request (a second one ends kvhost at once).)";

namespace {

// Always returns false, so a check can set Problem and fail in one expression, as in "Count > 0 ||
// Refuse(...)".
bool Refuse(const std::string& Text, std::string& Problem) {
  Problem = Text;
  return false;
}

// The options anywhere after the command; everything else is a word.
bool ParseOptions(const std::vector<std::string>& Args, TCommandLine& Line, std::string& Problem) {
  TRunOptions& Options = Line.Options;
  for (size_t I = 1; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    const bool HasValue = I + 1 < Args.size();
    if (Arg == "--continue") {
      Options.Continue = true;
    } else if (Arg == "--no-task-values") {
      Options.Host.TaskValues = false; // as a host that keeps no values per task
    } else if (Arg == "--var") {
      // A missing value becomes an empty text, which has no "=" and is refused below.
      const std::string Pair = HasValue ? Args[++I] : "";
      const size_t Eq = Pair.find('=');
      if (Eq == std::string::npos || Eq == 0)
        return Refuse("--var needs NAME=VALUE", Problem);
      // Only the first "=" separates: "A=B=C" sets A to "B=C", and "A=" gives A an empty value.
      // Repeated names are all kept, in the order given.
      Options.Variables.emplace_back(Pair.substr(0, Eq), Pair.substr(Eq + 1));
    } else if (Arg == "--host-version") {
      if (!HasValue)
        return Refuse("--host-version needs a version text", Problem);
      Options.Host.HostVersion = Args[++I];
    } else if (Arg == "--evidence" || Arg == "--report" || Arg == "--report-html") {
      // HasValue is tested first, so Args[I + 1] exists. An empty value is refused here instead of
      // being stored as an empty path.
      if (!HasValue || Args[I + 1].empty())
        return Refuse(Arg + " needs a " + (Arg == "--report" ? "file" : "folder"), Problem);
      std::string& Target = Arg == "--evidence" ? Options.EvidenceFolder
                            : Arg == "--report" ? Options.ReportFile
                                                : Options.ReportHtmlFolder;
      Target = Args[++I];
    } else if (Arg == "--scale") {
      if (!HasValue || !TryStrToInt(Args[++I], Options.Host.DialogScale))
        return Refuse("--scale needs a whole number (percent)", Problem);
    } else if (Arg.rfind("--", 0) == 0) {
      return Refuse("unknown option " + Arg, Problem);
    } else {
      // A word with a single dash, such as "-x", also lands here and is later counted with the
      // command's words.
      Line.Words.push_back(Arg);
    }
  }
  return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& Args, TCommandLine& Line,
                      std::string& Problem) {
  // Clears what an earlier call left; the fresh Command is Help, which the next return relies on.
  Line = TCommandLine();
  if (Args.empty() || Args[0] == "--help" || Args[0] == "-h")
    return true;
  // Must come before ParseOptions, which would refuse "--key" as an unknown option.
  if (IsCipherCommand(Args[0])) {
    Line.Command = TCommand::Cipher;
    return true;
  }
  // A bad option is therefore reported before an unknown command or a wrong number of words.
  // Options are accepted with each of the commands below, not just with run.
  if (!ParseOptions(Args, Line, Problem))
    return false;

  const std::string& Command = Args[0];
  const size_t Count = Line.Words.size();
  if (Command == "run") {
    Line.Command = TCommand::Run;
    return Count > 0 || Refuse("run needs at least one task file", Problem);
  }
  if (Command == "describe") {
    Line.Command = TCommand::Describe;
    return Count == 1 || Refuse("describe needs one task file", Problem);
  }
  if (Command == "configure") {
    Line.Command = TCommand::Configure;
    // The count is tested first, so Words[1] exists: "configure a.task 3" sets Step to 3, while
    // "configure a.task x" is refused. Whether the task has such a step is not known here.
    return (Count == 2 && TryStrToInt(Line.Words[1], Line.Step)) ||
           Refuse("configure needs a task file and a step number", Problem);
  }
  if (Command == "actions") {
    Line.Command = TCommand::Actions;
    return Count <= 1 || Refuse("actions takes at most one plug-in", Problem);
  }
  if (Command == "about") {
    Line.Command = TCommand::About;
    return Count == 1 || Refuse("about needs one plug-in", Problem);
  }
  return Refuse("unknown command " + Command, Problem);
}
