#pragma once
// A task file made ready to run: each step's plug-in and action found and its params in host
// memory, the task's context filled. The prepared task owns that memory and gives it back when
// it goes, so it must go before the session's host memory check.
#include <string>
#include <vector>

#include "AFTypes.h"
#include "uHostSession.h"
#include "uMessages.h"
#include "uRunReport.h"
#include "uTaskContext.h"
#include "uTaskFile.h"

class THostPlugin;

struct TPreparedStep {
  THostPlugin* Plugin = nullptr;
  int Index = -1;
  TAFActionParams Params{};
  std::string Title; // "step N (ACTION of Plugin)" for memory reports
};

struct TPreparedTask {
  TPreparedTask() = default;
  ~TPreparedTask();
  TPreparedTask(const TPreparedTask&) = delete;
  TPreparedTask& operator=(const TPreparedTask&) = delete;

  TTask Task;
  TTaskContext Context;
  std::vector<TPreparedStep> Steps;
  std::vector<TPreparedStep*> Used; // one step per action the task has run, for the job stop
  HWND StopWindow = 0;              // on the task's thread: a message to it stops the job
  bool Succeeded = false;
  TTaskReport Report; // a step each, in order; those never reached stay NotRun
};

// Loads FileName into Prepared as task TaskID; false with Error naming the file, the step and
// the field at fault. What was prepared before the fault is Prepared's to give back.
bool PrepareTask(const std::string& FileName, uint32_t TaskID, const TRunOptions& Options,
                 THostPlugins& Plugins, TPreparedTask& Prepared, std::string& Error);
// The step's one-line description, as its plug-in gives it.
std::string DescribeStep(TPreparedStep& Step, TTaskContext* Context);
// The text a step's params block holds (UTF-16 in host memory, up to its first NUL).
std::string TextOfBlock(const TAFActionParams& Params);
