/*
 * Wraps one command in the start and end of the host services: the plug-ins are unloaded first,
 * then the query window goes, and host memory is checked last.
 */
#include "uHostSession.h"

#include <iostream>

#include "uHostPlugins.h"

// Defined here and not in the header, because the unique_ptr needs the complete THostPlugins to
// delete it.
THostSession::THostSession() = default;
THostSession::~THostSession() = default;

bool THostSession::Start(const TRunOptions& Options, std::string& Error) {
  if (!StartHostServices(Options.Host, FAppInfo, Error))
    return false;
  FPlugins = std::make_unique<THostPlugins>(FAppInfo, Options.Host.HostFolder);
  return true;
}

// Also runs after a failed Start, when FPlugins is still null. An ExitCode other than 0 is kept
// even if memory faults are reported.
int THostSession::Finish(int ExitCode) {
  if (FPlugins)
    FPlugins->UnloadAll();
  StopHostServices();
  if (!ReportHostMemory(std::cerr) && ExitCode == 0)
    return 1;
  return ExitCode;
}

int RunInSession(const TRunOptions& Options, const std::function<int(THostSession&)>& Command) {
  THostSession Session;
  std::string Error;
  if (!Session.Start(Options, Error)) {
    std::cerr << Error << '\n';
    return Session.Finish(2);
  }
  return Session.Finish(Command(Session));
}
