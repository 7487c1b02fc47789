#pragma once
// kvhost's task files (JSON):
//   {"name": "...", "variables": {"v": "..."},
//    "steps": [{"plugin": "Audiomix.kvx", "action": "A_SETVOLUME", "params": ["volume=50"]}]}
// "params" holds the parameter block's name=value lines in order; absent means the step was
// never configured (no block), [] a block holding only its terminating zero.
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TTaskStep {
  std::string Plugin; // a file name looked up beside kvhost, or a path (relative: to the task)
  std::string Action; // the action's ID
  std::optional<std::vector<std::string>> Params;
};

struct TTask {
  std::string FileName;
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Variables; // in file order
  std::vector<TTaskStep> Steps;
};

// Reads and checks a task file. False with Error naming the file, the step and the field (also
// for a file that nests too deep to read, and for a parameter holding a NUL character).
bool LoadTask(const std::string& FileName, TTask& Task, std::string& Error);
// Replaces the params of step StepIndex (0-based) in the file, keeping everything else, the
// file's permissions and owner included (uReplaceFile.h); the old file stays whole on failure.
bool SaveStepParams(const std::string& FileName, size_t StepIndex,
                    const std::vector<std::string>& Params, std::string& Error);
