#pragma once
// What every kvhost command on task files and plug-ins runs in: its options, and the host
// services and plug-ins that live for the command and end with the host memory check.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "uHostServices.h"

class THostPlugins;

struct TRunOptions {
  THostSettings Host;
  std::vector<std::pair<std::string, std::string>> Variables; // --var NAME=VALUE
  bool Continue = false;                                      // go on after a failed step
  std::string EvidenceFolder;   // --evidence: where the plug-ins keep evidence of failures
  std::string ReportFile;       // --report: the JUnit XML report
  std::string ReportHtmlFolder; // --report-html: the folder of the HTML report
};

// Host services and plug-ins for the life of one command.
class THostSession {
public:
  THostSession();
  ~THostSession();
  bool Start(const TRunOptions& Options, std::string& Error);
  THostPlugins& Plugins() { return *FPlugins; }
  // Unloads the plug-ins (they return their records now), then checks host memory: ExitCode,
  // or 1 instead of 0 when the plug-ins left host memory behind.
  int Finish(int ExitCode);

private:
  TAFAppInfo FAppInfo{};
  std::unique_ptr<THostPlugins> FPlugins;
};

// Runs Command in a session of its own and ends the session: Command's exit code as Finish
// gives it back, or 2 with the reason on standard error when the session cannot start. What
// Command holds is gone before host memory is checked.
int RunInSession(const TRunOptions& Options, const std::function<int(THostSession&)>& Command);
