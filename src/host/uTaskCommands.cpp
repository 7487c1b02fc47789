/*
 * Each command here hands a callback to RunInSession, and what the callback returns is meant as
 * the command's exit code. Commands on a task file go through RunOnTask, which calls them only
 * once the task is prepared; commands on plug-ins get them from the session's plug-in list.
 * Results go out through HostPrintLine, reasons for a failure to standard error. ConfigAction and
 * About are called within a TCallScope whose text names the plug-in and the call.
 */
#include "uTaskCommands.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include <QByteArray>

#include "uGuiApi.h"
#include "uHostPlugins.h"
#include "uPreparedTask.h"
#include "uStringLists.h"
#include "uWideText.h"

namespace {

// Runs Command on TaskFile, prepared as the only task in a session of its own: Command's exit
// code (as RunInSession gives it back), or 2 with the reason on standard error when the task
// cannot be prepared.
int RunOnTask(const std::string& TaskFile, const TRunOptions& Options,
              const std::function<int(TPreparedTask& Task)>& Command) {
  // Task is a local of the callback, so it is destroyed before RunInSession gets control back,
  // while the session whose plug-ins its steps point to still exists.
  return RunInSession(Options, [&](THostSession& Session) {
    TPreparedTask Task;
    std::string Error;
    if (!PrepareTask(TaskFile, 1, Options, Session.Plugins(), Task, Error)) {
      std::cerr << Error << '\n';
      return 2;
    }
    return Command(Task);
  });
}

// A bare name is looked up beside kvhost, anything with a slash from the current folder: "A.kvx"
// gives HostFolder + "A.kvx", but "./A.kvx" the one in the current folder. HostFolder is joined as
// it stands, so it must end with a slash.
std::string ResolveCommandPlugin(const std::string& Plugin, const TRunOptions& Options) {
  if (Plugin.find('/') == std::string::npos)
    return Options.Host.HostFolder + Plugin;
  return std::filesystem::absolute(Plugin).lexically_normal().string();
}

// A settings dialog needs a screen the user sees: a display, and a Qt platform that draws on it.
bool ScreenAvailable() {
  // The variable may carry options after a colon, as in "offscreen:x=1"; only the part before it
  // names the platform. When unset, that part is empty and the display variables decide.
  const QByteArray Platform = qgetenv("QT_QPA_PLATFORM").split(':').first();
  if (Platform == "offscreen" || Platform == "minimal")
    return false;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int DescribeTask(const std::string& TaskFile, const TRunOptions& Options) {
  return RunOnTask(TaskFile, Options, [](TPreparedTask& Task) {
    for (size_t I = 0; I < Task.Steps.size(); ++I)
      HostPrintLine(std::to_string(I + 1) + ". " + DescribeStep(Task.Steps[I], &Task.Context));
    return 0;
  });
}

int ConfigureStep(const std::string& TaskFile, int StepNumber, const TRunOptions& Options) {
  // Without a screen the dialog would wait, invisible, for an answer that never comes.
  if (!ScreenAvailable()) {
    std::cerr << "configure needs a screen\n";
    return 2;
  }
  return RunOnTask(TaskFile, Options, [&](TPreparedTask& Task) {
    // The test for less than 1 must come first: a negative number cast to size_t would be huge,
    // and 0 would index before the first step.
    if (StepNumber < 1 || static_cast<size_t>(StepNumber) > Task.Steps.size()) {
      std::cerr << TaskFile << ": there is no step " << StepNumber << " (the task has "
                << Task.Steps.size() << ")\n";
      return 2;
    }
    EnsureApplication();
    TPreparedStep& Step = Task.Steps[static_cast<size_t>(StepNumber - 1)];
    LongBool Ok = LongFalse;
    {
      TCallScope Scope(&Task.Context, Step.Plugin->Title() + " ConfigAction of " + Step.Title);
      // The plug-in gets the address of the step's own block, so the lines saved below and the
      // description printed after them are read from what the dialog left there.
      Ok = Step.Plugin->Info().ActionsInfo->ConfigAction(Step.Index, &Step.Params);
    }
    if (!Ok) {
      HostPrintLine("Step " + std::to_string(StepNumber) +
                    ": not configured (cancelled); the task file is unchanged");
      return 1;
    }
    const std::vector<std::string> Lines = SplitLines(TextOfBlock(Step.Params));
    std::string Error;
    if (!SaveStepParams(TaskFile, static_cast<size_t>(StepNumber - 1), Lines, Error)) {
      std::cerr << Error << '\n';
      return 1;
    }
    HostPrintLine("Step " + std::to_string(StepNumber) +
                  " configured: " + DescribeStep(Step, &Task.Context));
    for (const std::string& Line : Lines)
      HostPrintLine("  " + Line);
    return 0;
  });
}

int ListActions(const std::string& Plugin, const TRunOptions& Options) {
  return RunInSession(Options, [&](THostSession& Session) {
    std::vector<std::string> Files;
    if (!Plugin.empty()) {
      Files.push_back(ResolveCommandPlugin(Plugin, Options));
    } else {
      std::error_code Ignored;
      // With the error code argument, a folder that cannot be opened gives an empty range instead
      // of an exception.
      for (const auto& Entry :
           std::filesystem::directory_iterator(Options.Host.HostFolder, Ignored))
        if (Entry.path().extension() == ".kvx")
          Files.push_back(Entry.path().string());
      // A directory is read in no fixed order; sorting makes the listing repeatable.
      std::sort(Files.begin(), Files.end());
    }
    int ExitCode = 0;
    std::string Error;
    for (const std::string& File : Files) {
      THostPlugin* Loaded = Session.Plugins().Get(File, Error);
      if (!Loaded) {
        std::cerr << Error << '\n';
        // A plug-in asked for by name that does not load is bad input; in a listing of the folder
        // it is a partial failure, and the others are still shown.
        ExitCode = Plugin.empty() ? 1 : 2;
        continue;
      }
      HostPrintLine(Loaded->Title() + ": " + Utf8FromWidePtr(Loaded->Info().Descr) + " (ID " +
                    std::to_string(Loaded->Info().ID) + ")");
      for (int I = 0; I < Loaded->ActionCount(); ++I)
        HostPrintLine("  " + std::to_string(I) + "  " + Loaded->ActionID(I) + "  " +
                      Loaded->ActionName(I));
    }
    return ExitCode;
  });
}

int ShowAbout(const std::string& Plugin, const TRunOptions& Options) {
  return RunInSession(Options, [&](THostSession& Session) {
    std::string Error;
    THostPlugin* Loaded = Session.Plugins().Get(ResolveCommandPlugin(Plugin, Options), Error);
    if (!Loaded) {
      std::cerr << Error << '\n';
      return 2;
    }
    if (!Loaded->Info().About) {
      std::cerr << Loaded->Title() << " has no About command\n";
      return 1;
    }
    TCallScope Scope(nullptr, Loaded->Title() + " About");
    Loaded->Info().About();
    return 0;
  });
}
