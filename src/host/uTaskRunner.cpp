#include "uTaskRunner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QDateTime>

#include <unistd.h>

#include "CoreApi.h"
#include "uGuiApi.h"
#include "uHostPlugins.h"
#include "uInterrupt.h"
#include "uMessages.h"
#include "uRunReport.h"
#include "uStringLists.h"
#include "uTaskFile.h"
#include "uWideText.h"

namespace {

constexpr size_t DescrChars = 1024; // the entry point may fill 257; room to spare

struct TPreparedStep {
  THostPlugin* Plugin = nullptr;
  int Index = -1;
  TAFActionParams Params{};
  std::string Title; // "step N (ACTION of Plugin)" for memory reports
};

struct TPreparedTask {
  TTask Task;
  TTaskContext Context;
  std::vector<TPreparedStep> Steps;
  std::vector<TPreparedStep*> Used; // one step per action the task has run, for the job stop
  HWND StopWindow = 0;              // on the task's thread: a message to it stops the job
  bool Succeeded = false;
  TTaskReport Report; // a step each, in order; those never reached stay NotRun
};

// Posted to a task's stop window when kvhost is asked to stop.
constexpr uint32_t WM_KV_JOBSTOP = WM_APP + 0x71;

// The stop windows of the running tasks; the interrupt watcher posts to them.
std::mutex StopWindowsLock;
std::vector<HWND> StopWindows;

// The host's job stop: every action the task has run hears it, also while one of them still
// waits (its wait dispatches this thread's messages, so the call arrives inside it).
void StopJob(TPreparedTask& Prepared) {
  for (TPreparedStep* Step : Prepared.Used) {
    TCallScope Scope(&Prepared.Context, Step->Plugin->Title() + " JobStop of " + Step->Title);
    Step->Plugin->Info().ActionsInfo->JobStop(Step->Index, &Step->Params);
  }
}

// Runs on the interrupt watcher's thread. Repeated while tasks run: an action that only
// began its session after a job stop (still starting its browser) hears the next one.
void PostJobStops() {
  for (;;) {
    {
      std::lock_guard<std::mutex> Guard(StopWindowsLock);
      if (StopWindows.empty())
        return;
      for (HWND Wnd : StopWindows)
        PostMessage(Wnd, WM_KV_JOBSTOP, 0, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// Host services, plug-ins and the memory check for the life of one command.
class THostSession {
public:
  bool Start(const TRunOptions& Options, std::string& Error) {
    if (!StartHostServices(Options.Host, FAppInfo, Error))
      return false;
    FPlugins = std::make_unique<THostPlugins>(FAppInfo, Options.Host.HostFolder);
    return true;
  }
  THostPlugins& Plugins() { return *FPlugins; }
  // Unloads the plug-ins (they return their records now), then checks host memory.
  int Finish(int ExitCode) {
    if (FPlugins)
      FPlugins->UnloadAll();
    StopHostServices();
    if (!ReportHostMemory(std::cerr) && ExitCode == 0)
      return 1;
    return ExitCode;
  }

private:
  TAFAppInfo FAppInfo{};
  std::unique_ptr<THostPlugins> FPlugins;
};

std::string TextOfBlock(const TAFActionParams& Params) {
  if (!Params.PPtr || Params.Size < 2)
    return {};
  const auto* Chars = static_cast<const char16_t*>(Params.PPtr);
  size_t Length = 0;
  while (Length < static_cast<size_t>(Params.Size) / 2 && Chars[Length] != 0)
    ++Length;
  return Utf8FromWide(std::u16string_view(Chars, Length));
}

void MakeBlock(const std::vector<std::string>& Lines, TAFActionParams& Params,
               const std::string& Origin) {
  const std::u16string Text = WideFromUtf8(JoinLines(Lines));
  Params.Size = static_cast<int32_t>((Text.size() + 1) * sizeof(char16_t));
  Params.PPtr = TakeHostMemory(Params.Size, Origin);
  if (Params.PPtr)
    std::memcpy(Params.PPtr, Text.c_str(), static_cast<size_t>(Params.Size));
  else
    Params.Size = 0;
}

void FreeBlock(TAFActionParams& Params) {
  if (Params.PPtr)
    GiveHostMemory(Params.PPtr, Params.Size, "kvhost");
  Params.PPtr = nullptr;
  Params.Size = 0;
}

bool PrepareTask(const std::string& FileName, uint32_t TaskID, const TRunOptions& Options,
                 THostPlugins& Plugins, TPreparedTask& Prepared, std::string& Error) {
  if (!LoadTask(FileName, Prepared.Task, Error))
    return false;
  const TTask& Task = Prepared.Task;
  Prepared.Context.TaskID = TaskID;
  Prepared.Context.Name = Task.Name;
  // Tasks reach files shipped beside them through {taskfolder}, wherever they are run from.
  Prepared.Context.TaskFolder =
      std::filesystem::absolute(FileName).parent_path().lexically_normal().string();
  for (const auto& [Name, Value] : Task.Variables)
    Prepared.Context.SetVariable(Name, Value);
  for (const auto& [Name, Value] : Options.Variables)
    Prepared.Context.SetVariable(Name, Value);
  Prepared.Report.Name = Task.Name;
  Prepared.Report.Steps.resize(Task.Steps.size());
  for (size_t I = 0; I < Task.Steps.size(); ++I) {
    const TTaskStep& Step = Task.Steps[I];
    const std::string Place = FileName + ": step " + std::to_string(I + 1);
    std::string PluginError;
    THostPlugin* Plugin = Plugins.Get(Plugins.Resolve(Step.Plugin, FileName), PluginError);
    if (!Plugin) {
      Error = Place + ": field \"plugin\": " + PluginError;
      return false;
    }
    const int Index = Plugin->FindAction(Step.Action);
    if (Index < 0) {
      Error = Place + ": field \"action\": " + Plugin->Title() + " has no action " + Step.Action;
      return false;
    }
    TPreparedStep Prepared_;
    Prepared_.Plugin = Plugin;
    Prepared_.Index = Index;
    Prepared_.Params.TaskID = TaskID;
    Prepared_.Params.StepNum = static_cast<int32_t>(I + 1);
    Prepared_.Title = "step " + std::to_string(I + 1) + " (" + Plugin->ActionID(Index) + " of " +
                      Plugin->Title() + ")";
    if (Step.Params)
      MakeBlock(*Step.Params, Prepared_.Params, "kvhost for " + Prepared_.Title);
    Prepared.Steps.push_back(Prepared_);
  }
  return true;
}

void FreeTask(TPreparedTask& Prepared) {
  for (TPreparedStep& Step : Prepared.Steps)
    FreeBlock(Step.Params);
}

std::string Describe(TPreparedStep& Step, TTaskContext* Context) {
  TCallScope Scope(Context, Step.Plugin->Title() + " ActionDescr of " + Step.Title);
  std::u16string Buffer(DescrChars, u'\0');
  Step.Plugin->Info().ActionsInfo->ActionDescr(Step.Index, &Step.Params, Buffer.data());
  Buffer.back() = u'\0';
  return Utf8FromWidePtr(Buffer.c_str());
}

std::string UtcNowText() {
  return QDateTime::currentDateTimeUtc().toString("yyyy-MM-ddTHH:mm:ss").toStdString();
}

std::string OneLine(const std::string& Text) {
  std::string Result;
  for (const std::string& Line : SplitLines(Text))
    if (!Line.empty())
      Result += (Result.empty() ? "" : " / ") + Line;
  return Result;
}

void RunPrepared(TPreparedTask& Prepared, const TRunOptions& Options) {
  TTaskContext& Context = Prepared.Context;
  const std::string& Prefix = Context.OutputPrefix;
  const size_t Count = Prepared.Steps.size();
  bool AllOk = true;
  std::vector<TPreparedStep*>& Used = Prepared.Used;
  Prepared.StopWindow = CreateMessageWindow([&Prepared](HWND, uint32_t Msg, WPARAM, LPARAM) {
    if (Msg == WM_KV_JOBSTOP)
      StopJob(Prepared);
    return LRESULT{0};
  });
  {
    std::lock_guard<std::mutex> Guard(StopWindowsLock);
    StopWindows.push_back(Prepared.StopWindow);
  }
  // A request that came before the window existed.
  if (Interrupted())
    PostMessage(Prepared.StopWindow, WM_KV_JOBSTOP, 0, 0);
  Prepared.Report.Started = UtcNowText();
  for (size_t I = 0; I < Count; ++I) {
    if (Interrupted()) {
      HostPrintLine(Prefix + "Interrupted: the remaining steps were not run");
      AllOk = false;
      break;
    }
    TPreparedStep& Step = Prepared.Steps[I];
    if (std::none_of(Used.begin(), Used.end(), [&](TPreparedStep* U) {
          return U->Plugin == Step.Plugin && U->Index == Step.Index;
        }))
      Used.push_back(&Step);
    const std::string Head = Prefix + "Step " + std::to_string(I + 1) + "/" + std::to_string(Count);
    TStepReport& Reported = Prepared.Report.Steps[I];
    const std::string Description = Describe(Step, &Context);
    Reported.Name = "Step " + std::to_string(I + 1) + ": " + Description;
    HostStartStep(&Context, Head + ": " + Description);
    Context.PrivateValues.erase(EVIDENCE_TASK_VALUE);
    Context.ErrorSet = false;
    Context.ErrorCode = 0;
    Context.ErrorText.clear();
    const auto Start = std::chrono::steady_clock::now();
    LongBool Ok = LongFalse;
    {
      TCallScope Scope(&Context, Step.Plugin->Title() + " ExecAction of " + Step.Title);
      Ok = Step.Plugin->Info().ActionsInfo->ExecAction(Step.Index, &Step.Params);
    }
    const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - Start)
                        .count();
    Reported.Ms = Ms;
    if (Ok) {
      Reported.Outcome = TStepOutcome::Passed;
      HostEndStep(&Context, Head + ": OK in " + std::to_string(Ms) + " ms");
    } else {
      AllOk = false;
      Reported.Outcome = TStepOutcome::Failed;
      Reported.Error = Context.ErrorSet
                           ? "code " + std::to_string(Context.ErrorCode) + ": " + Context.ErrorText
                           : std::string("no error reported by the plug-in");
      const auto Evidence = Context.PrivateValues.find(EVIDENCE_TASK_VALUE);
      if (Evidence != Context.PrivateValues.end())
        Reported.Evidence = Evidence->second;
      HostEndStep(&Context,
                  Head + ": FAILED in " + std::to_string(Ms) + " ms, " +
                      (Context.ErrorSet ? "code " + std::to_string(Context.ErrorCode) + ": " +
                                              OneLine(Context.ErrorText)
                                        : std::string("no error reported by the plug-in")));
      if (!Options.Continue)
        break;
    }
    ProcessMessages();
  }
  // The report names the steps never reached as the others.
  for (size_t I = 0; I < Count; ++I)
    if (Prepared.Report.Steps[I].Outcome == TStepOutcome::NotRun)
      Prepared.Report.Steps[I].Name =
          "Step " + std::to_string(I + 1) + ": " + Describe(Prepared.Steps[I], &Context);
  {
    std::lock_guard<std::mutex> Guard(StopWindowsLock);
    std::erase(StopWindows, Prepared.StopWindow);
  }
  DestroyWindow(Prepared.StopWindow);
  StopJob(Prepared);
  Prepared.Succeeded = AllOk;
}

void PrintVariables(const TPreparedTask& Prepared) {
  HostPrintLine("Variables of " + Prepared.Context.Name + ":");
  for (const auto& [Name, Value] : Prepared.Context.Variables)
    HostPrintLine(Name + "=" + EscapeLineBreaks(Value));
}

std::string ResolveCommandPlugin(const std::string& Plugin, const TRunOptions& Options) {
  if (Plugin.find('/') == std::string::npos)
    return Options.Host.HostFolder + Plugin;
  return std::filesystem::absolute(Plugin).lexically_normal().string();
}

// The reports asked for; false when one could not be written (the reason on standard error).
bool WriteReports(const std::vector<std::unique_ptr<TPreparedTask>>& Tasks,
                  const TRunOptions& Options) {
  std::vector<TTaskReport> Reports;
  for (const auto& Task : Tasks)
    Reports.push_back(Task->Report);
  bool Ok = true;
  std::string Error;
  if (!Options.ReportFile.empty() && !WriteJUnitReport(Options.ReportFile, Reports, Error)) {
    std::cerr << Error << '\n';
    Ok = false;
  }
  if (!Options.ReportHtmlFolder.empty() &&
      !WriteHtmlReport(Options.ReportHtmlFolder, Reports, Error)) {
    std::cerr << Error << '\n';
    Ok = false;
  }
  return Ok;
}

} // namespace

int RunTasks(const std::vector<std::string>& TaskFiles, const TRunOptions& Options) {
  // The plug-ins read it when a step fails; set before any of their threads run.
  if (!Options.EvidenceFolder.empty())
    setenv(EVIDENCE_ENVIRONMENT,
           std::filesystem::absolute(Options.EvidenceFolder).lexically_normal().c_str(), 1);
  THostSession Session;
  std::string Error;
  if (!Session.Start(Options, Error)) {
    std::cerr << Error << '\n';
    return Session.Finish(2);
  }
  std::vector<std::unique_ptr<TPreparedTask>> Tasks;
  for (size_t I = 0; I < TaskFiles.size(); ++I) {
    auto Task = std::make_unique<TPreparedTask>();
    const bool Ok = PrepareTask(TaskFiles[I], static_cast<uint32_t>(I + 1), Options,
                                Session.Plugins(), *Task, Error);
    Tasks.push_back(std::move(Task));
    if (!Ok) {
      std::cerr << Error << '\n';
      for (auto& Prepared : Tasks)
        FreeTask(*Prepared);
      return Session.Finish(2);
    }
  }
  InstallInterruptHandler(PostJobStops);
  if (isatty(STDOUT_FILENO))
    StartProgressLine();
  // Every task runs on a thread of its own, also a single one: what a plug-in keeps per thread
  // ends with that thread, so nothing of it holds the plug-in in memory when it is unloaded.
  std::atomic<size_t> Running{Tasks.size()};
  std::vector<std::thread> Threads;
  for (auto& Task : Tasks) {
    if (Tasks.size() > 1)
      Task->Context.OutputPrefix = Task->Context.Name + ": ";
    Threads.emplace_back([&Running, &Options, Prepared = Task.get()] {
      RunPrepared(*Prepared, Options);
      --Running;
    });
  }
  // The query window lives on this thread; serve it while the tasks run.
  while (Running > 0) {
    WaitMessage(50);
    ProcessMessages();
    RefreshProgressLine();
  }
  for (std::thread& Thread : Threads)
    Thread.join();
  EndProgressLine();
  bool AllOk = true;
  for (auto& Task : Tasks) {
    PrintVariables(*Task);
    AllOk = AllOk && Task->Succeeded;
    FreeTask(*Task);
  }
  const bool Reported = WriteReports(Tasks, Options);
  return Session.Finish(Interrupted() ? InterruptExitCode() : AllOk && Reported ? 0 : 1);
}

int DescribeTask(const std::string& TaskFile, const TRunOptions& Options) {
  THostSession Session;
  std::string Error;
  TPreparedTask Task;
  if (!Session.Start(Options, Error) ||
      !PrepareTask(TaskFile, 1, Options, Session.Plugins(), Task, Error)) {
    std::cerr << Error << '\n';
    FreeTask(Task);
    return Session.Finish(2);
  }
  for (size_t I = 0; I < Task.Steps.size(); ++I)
    HostPrintLine(std::to_string(I + 1) + ". " + Describe(Task.Steps[I], &Task.Context));
  FreeTask(Task);
  return Session.Finish(0);
}

namespace {

// A settings dialog needs a screen the user sees: a display, and a Qt platform that draws on it.
bool ScreenAvailable() {
  const QByteArray Platform = qgetenv("QT_QPA_PLATFORM").split(':').first();
  if (Platform == "offscreen" || Platform == "minimal")
    return false;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int ConfigureStep(const std::string& TaskFile, int StepNumber, const TRunOptions& Options) {
  // Without a screen the dialog would wait, invisible, for an answer that never comes.
  if (!ScreenAvailable()) {
    std::cerr << "configure needs a screen\n";
    return 2;
  }
  THostSession Session;
  std::string Error;
  TPreparedTask Task;
  if (!Session.Start(Options, Error) ||
      !PrepareTask(TaskFile, 1, Options, Session.Plugins(), Task, Error)) {
    std::cerr << Error << '\n';
    FreeTask(Task);
    return Session.Finish(2);
  }
  if (StepNumber < 1 || static_cast<size_t>(StepNumber) > Task.Steps.size()) {
    std::cerr << TaskFile << ": there is no step " << StepNumber << " (the task has "
              << Task.Steps.size() << ")\n";
    FreeTask(Task);
    return Session.Finish(2);
  }
  EnsureApplication();
  TPreparedStep& Step = Task.Steps[static_cast<size_t>(StepNumber - 1)];
  LongBool Ok = LongFalse;
  {
    TCallScope Scope(&Task.Context, Step.Plugin->Title() + " ConfigAction of " + Step.Title);
    Ok = Step.Plugin->Info().ActionsInfo->ConfigAction(Step.Index, &Step.Params);
  }
  int ExitCode = 1;
  if (!Ok) {
    HostPrintLine("Step " + std::to_string(StepNumber) +
                  ": not configured (cancelled); the task file is unchanged");
  } else {
    const std::vector<std::string> Lines = SplitLines(TextOfBlock(Step.Params));
    if (SaveStepParams(TaskFile, static_cast<size_t>(StepNumber - 1), Lines, Error)) {
      HostPrintLine("Step " + std::to_string(StepNumber) +
                    " configured: " + Describe(Step, &Task.Context));
      for (const std::string& Line : Lines)
        HostPrintLine("  " + Line);
      ExitCode = 0;
    } else {
      std::cerr << Error << '\n';
    }
  }
  FreeTask(Task);
  return Session.Finish(ExitCode);
}

int ListActions(const std::string& Plugin, const TRunOptions& Options) {
  THostSession Session;
  std::string Error;
  if (!Session.Start(Options, Error)) {
    std::cerr << Error << '\n';
    return Session.Finish(2);
  }
  std::vector<std::string> Files;
  if (!Plugin.empty()) {
    Files.push_back(ResolveCommandPlugin(Plugin, Options));
  } else {
    std::error_code Ignored;
    for (const auto& Entry : std::filesystem::directory_iterator(Options.Host.HostFolder, Ignored))
      if (Entry.path().extension() == ".kvx")
        Files.push_back(Entry.path().string());
    std::sort(Files.begin(), Files.end());
  }
  int ExitCode = 0;
  for (const std::string& File : Files) {
    THostPlugin* Loaded = Session.Plugins().Get(File, Error);
    if (!Loaded) {
      std::cerr << Error << '\n';
      ExitCode = Plugin.empty() ? 1 : 2;
      continue;
    }
    HostPrintLine(Loaded->Title() + ": " + Utf8FromWidePtr(Loaded->Info().Descr) + " (ID " +
                  std::to_string(Loaded->Info().ID) + ")");
    for (int I = 0; I < Loaded->ActionCount(); ++I)
      HostPrintLine("  " + std::to_string(I) + "  " + Loaded->ActionID(I) + "  " +
                    Loaded->ActionName(I));
  }
  return Session.Finish(ExitCode);
}

int ShowAbout(const std::string& Plugin, const TRunOptions& Options) {
  THostSession Session;
  std::string Error;
  THostPlugin* Loaded = nullptr;
  if (!Session.Start(Options, Error) ||
      !(Loaded = Session.Plugins().Get(ResolveCommandPlugin(Plugin, Options), Error))) {
    std::cerr << Error << '\n';
    return Session.Finish(2);
  }
  if (!Loaded->Info().About) {
    std::cerr << Loaded->Title() << " has no About command\n";
    return Session.Finish(1);
  }
  {
    TCallScope Scope(nullptr, Loaded->Title() + " About");
    Loaded->Info().About();
  }
  return Session.Finish(0);
}
