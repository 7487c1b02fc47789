#pragma once
// kvhost's commands on task files and plug-ins. Each returns the process exit code: 0 success,
// 1 a step (or the command's work) failed, 2 bad input (nothing was run).
#include <string>
#include <utility>
#include <vector>

#include "uHostServices.h"

struct TRunOptions {
  THostSettings Host;
  std::vector<std::pair<std::string, std::string>> Variables; // --var NAME=VALUE
  bool Continue = false;                                      // go on after a failed step
  std::string EvidenceFolder;   // --evidence: where the plug-ins keep evidence of failures
  std::string ReportFile;       // --report: the JUnit XML report
  std::string ReportHtmlFolder; // --report-html: the folder of the HTML report
};

// Runs the tasks, each on its own thread when there are several, then writes the reports asked
// for (a report that cannot be written makes the exit code 1 when it was 0).
int RunTasks(const std::vector<std::string>& TaskFiles, const TRunOptions& Options);
// One description line per step.
int DescribeTask(const std::string& TaskFile, const TRunOptions& Options);
// Shows step StepNumber's (1-based) settings dialog; on OK the task file gets the new params.
int ConfigureStep(const std::string& TaskFile, int StepNumber, const TRunOptions& Options);
// Names, IDs and indexes of the actions of one plug-in, or of every .kvx beside kvhost.
int ListActions(const std::string& Plugin, const TRunOptions& Options);
// The plug-in's About text (title and addon).
int ShowAbout(const std::string& Plugin, const TRunOptions& Options);
