#pragma once
// THelmviewProcess: the life of one Helmview as a process, as its session sees it: launched
// with the session's hidden window and exchange folder, its handshake (the window it takes
// commands on), whether it still runs, and the files it leaves once it has ended. Helmview is
// never killed from here: one that does not exit is left to itself, and its handles are closed
// when this object goes.
#include "../common/uWindowPlace.h"
#include "../platform/uMessages.h"
#include "../platform/uProcess.h"

#include <cstdint>
#include <optional>
#include <string>

// The sentence of every step that finds Helmview ended (or never started).
inline constexpr const char* CEF_NOT_RUNNING = "CEF is not running";

// Launch state of a session.
enum TRunResult : int32_t {
  rrNotTried = 0, // nothing attempted yet
  rrCantRun = 1,  // creating the process failed
  rrRunning = 2   // the process was created
};

class THelmviewProcess {
public:
  // CEFPath: the folder that holds Helmview.
  explicit THelmviewProcess(const std::string& CEFPath) : FCEFPath(CEFPath) {}
  // Removes the files of unfinished downloads a Helmview that has ended left, then closes the
  // handles.
  ~THelmviewProcess();
  THelmviewProcess(const THelmviewProcess&) = delete;
  THelmviewProcess& operator=(const THelmviewProcess&) = delete;

  // Where Helmview's window first appears; only before Launch.
  void SetWindowPlace(const TWindowPlace& Place) { FWindowPlace = Place; }
  // Creates the process, telling it Owner (the window its handshake and answers go to) and the
  // folder of the exchange files. False with Error, and the session can never run.
  bool Launch(HWND Owner, const std::string& ExchangeFolder, std::string& Error);
  // The session cannot run (Reason); WaitForStart then fails at once with it.
  void CannotRun(const std::string& Reason);
  // Helmview's handshake: the window that takes its commands.
  void Handshake(HWND Window) { FWindow = Window; }
  // Keeps the calling thread's queue moving (the launch itself is posted to it) until the
  // process is created, then until its handshake, at most StartSec each. False with Error
  // saying why: the launch failed, Helmview ended, or which of the two did not come in time.
  bool WaitForStart(int StartSec, std::string& Error);

  // The process was created and has not ended.
  bool Running() const;
  // Once Helmview has ended: removes the files of its unfinished downloads that it listed (one
  // that still runs, frozen say, may yet finish them).
  void RemoveLeftDownloads() const;

  TRunResult RunResult() const { return FRunResult; }
  // Helmview's window (0 until the handshake) and process id (0 until launched).
  HWND Window() const { return FWindow; }
  uint32_t Id() const { return FInfo.dwProcessId; }

private:
  std::string FCEFPath;
  std::string FExchangeFolder;
  std::optional<TWindowPlace> FWindowPlace;
  TProcessInformation FInfo;
  TRunResult FRunResult = rrNotTried;
  std::string FCantRunReason;
  HWND FWindow = 0;
};

// Sessions of a process that was killed cannot remove their exchange files: the first session
// of the next process removes them from Folder.
void RemoveDeadSessionFilesOnce(const std::string& Folder);
