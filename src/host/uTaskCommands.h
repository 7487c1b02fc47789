#pragma once
// kvhost's commands on one task file or plug-in, apart from running tasks. Each returns the
// process exit code: 0 success, 1 the command's work failed, 2 bad input (nothing was done).
#include <string>

#include "uHostSession.h"

// One description line per step.
int DescribeTask(const std::string& TaskFile, const TRunOptions& Options);
// Shows step StepNumber's (1-based) settings dialog; on OK the task file gets the new params.
int ConfigureStep(const std::string& TaskFile, int StepNumber, const TRunOptions& Options);
// Names, IDs and indexes of the actions of one plug-in, or of every .kvx beside kvhost.
int ListActions(const std::string& Plugin, const TRunOptions& Options);
// The plug-in's About text (title and addon).
int ShowAbout(const std::string& Plugin, const TRunOptions& Options);
