#include "uTaskRunner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include <QDateTime>

#include <unistd.h>

#include "CoreApi.h"
#include "uHostPlugins.h"
#include "uInterrupt.h"
#include "uPreparedTask.h"
#include "uStringLists.h"

namespace {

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
    const std::string Description = DescribeStep(Step, &Context);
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
          "Step " + std::to_string(I + 1) + ": " + DescribeStep(Prepared.Steps[I], &Context);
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
  return RunInSession(Options, [&](THostSession& Session) {
    std::vector<std::unique_ptr<TPreparedTask>> Tasks;
    std::string Error;
    for (size_t I = 0; I < TaskFiles.size(); ++I) {
      Tasks.push_back(std::make_unique<TPreparedTask>());
      if (!PrepareTask(TaskFiles[I], static_cast<uint32_t>(I + 1), Options, Session.Plugins(),
                       *Tasks.back(), Error)) {
        std::cerr << Error << '\n';
        return 2;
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
    }
    const bool Reported = WriteReports(Tasks, Options);
    return Interrupted() ? InterruptExitCode() : AllOk && Reported ? 0 : 1;
  });
}
