/*
 * Starts one Helmview, waits for it in two stages and clears up once it has ended. WaitForStart
 * may be entered before Launch has run: the queue it keeps moving brings in the launch and the
 * handshake, which change the fields its conditions look at. The exit code decides whether
 * Helmview still runs, both for the waits and for the removal of its downloads.
 */
#include "uHelmviewProcess.h"

#include "../common/CoreApi.h"
#include "../common/uDownloadJournal.h"
#include "../common/uExchange.h"
#include "../common/uSessionLitter.h"
#include "../platform/uSysPaths.h"
#include "uQueueWait.h"

#include <mutex>
#include <vector>

// The order matters: the removal asks for the exit code through the process handle, which must
// still be open.
THelmviewProcess::~THelmviewProcess() {
  RemoveLeftDownloads();
  CloseProcessHandles(FInfo);
}

bool THelmviewProcess::Launch(HWND Owner, const std::string& ExchangeFolder, std::string& Error) {
  // Kept beyond the launch because the name of the download journal is later derived from it.
  FExchangeFolder = ExchangeFolder;
  // Helmview is told where the exchange files are, so that both ends agree whatever its own
  // settings or environment say.
  std::vector<std::string> Args{IncludeSlash(FCEFPath) + "Helmview", std::to_string(Owner),
                                std::string(EXCHANGE_FOLDER_SWITCH) + ExchangeFolder};
  if (FWindowPlace)
    Args.push_back(WindowPlaceArgument(*FWindowPlace));
  if (CreateProcess(Args, FInfo)) {
    FRunResult = rrRunning;
    return true;
  }
  Error = LastErrorText();
  CannotRun(Error);
  return false;
}

void THelmviewProcess::CannotRun(const std::string& Reason) {
  FCantRunReason = Reason;
  FRunResult = rrCantRun;
}

bool THelmviewProcess::WaitForStart(int StartSec, std::string& Error) {
  // Widened before the multiplication, so a large StartSec can't overflow int. Each stage gets a
  // fresh deadline: 15 s allows up to 30 s in all.
  const int64_t LimitMs = static_cast<int64_t>(StartSec) * 1000;
  const bool Created =
      WaitWithMessages(TDeadline(LimitMs), [this] { return FRunResult == rrCantRun || Running(); });
  if (FRunResult == rrCantRun) {
    Error = std::string(CEF_NOT_RUNNING) + "\r\n" + FCantRunReason;
    return false;
  }
  if (!Created) {
    Error = "Helmview did not start within " + std::to_string(StartSec) + " s";
    return false;
  }
  // A Helmview that ended during start-up will never announce its window.
  const bool Announced =
      WaitWithMessages(TDeadline(LimitMs), [this] { return FWindow != 0 || !Running(); });
  // Announced is also true when the process ended, so the window decides. Past this point a true
  // Announced can only mean that Helmview is gone.
  if (FWindow != 0)
    return true;
  Error = Announced
              ? std::string(CEF_NOT_RUNNING)
              : "Helmview did not announce its window within " + std::to_string(StartSec) + " s";
  return false;
}

bool THelmviewProcess::Running() const {
  uint32_t ExitCode = 0;
  return FInfo.hProcess != 0 && GetExitCodeProcess(FInfo.hProcess, ExitCode) &&
         ExitCode == STILL_ACTIVE;
}

void THelmviewProcess::RemoveLeftDownloads() const {
  uint32_t ExitCode = 0;
  // The journal's name needs the window, so without a handshake there is nothing to look up. An
  // exit code that can't be read leaves the files alone.
  if (FWindow != 0 && GetExitCodeProcess(FInfo.hProcess, ExitCode) && ExitCode != STILL_ACTIVE)
    RemoveJournaledDownloads(DownloadJournalFileName(FExchangeFolder, FWindow));
}

void RemoveDeadSessionFilesOnce(const std::string& Folder) {
  // One flag serves the whole process: only the first call's Folder is swept, and later calls do
  // nothing even with another folder.
  static std::once_flag Swept;
  std::call_once(Swept, [&Folder] { RemoveDeadSessionFiles(Folder); });
}
