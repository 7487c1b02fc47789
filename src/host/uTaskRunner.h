#pragma once
// kvhost's task run. Returns the process exit code: 0 success, 1 a step (or a report) failed,
// 2 bad input (nothing was run).
#include <string>
#include <vector>

#include "uHostSession.h"

// Runs the tasks, each on its own thread when there are several, then writes the reports asked
// for (a report that cannot be written makes the exit code 1 when it was 0).
int RunTasks(const std::vector<std::string>& TaskFiles, const TRunOptions& Options);
