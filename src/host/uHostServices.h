#pragma once
// What kvhost offers the plug-ins: the callbacks of TAFAppInfo, checked host memory, per-task
// variables and values, the host query window, and the console output they all write to.
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AFTypes.h"
#include "uEscapeText.h"
#include "uTaskContext.h"

// The task the calling thread works for (nullptr outside tasks) and what it is doing, for
// log lines and for naming where a block of host memory came from.
class TCallScope {
public:
  TCallScope(TTaskContext* Task, std::string Origin);
  ~TCallScope();
  TCallScope(const TCallScope&) = delete;
  TCallScope& operator=(const TCallScope&) = delete;

private:
  TTaskContext* FOldTask;
  std::string FOldOrigin;
};

struct THostSettings {
  std::string HostVersion = "7.5";
  int DialogScale = 100;
  std::string HostFolder; // kvhost's own folder, answered to host query 0
  bool TaskValues = true; // false: a host without per-task values (no TaskManage callbacks)
};

// Starts the host services on the calling thread (which then owns the query window) and
// fills AppInfo. False with Error when the query window cannot be made.
bool StartHostServices(const THostSettings& Settings, TAFAppInfo& AppInfo, std::string& Error);
void StopHostServices();

// One whole line on standard output; lines of several threads never mix. Control characters
// (page text reaches the log) are shown as EscapeControls shows them, so that no text can move
// the cursor, clear the screen or start a line of its own.
void HostPrintLine(const std::string& Line);

// Host memory, also for kvhost's own parameter blocks. Origin names who took the block.
void* TakeHostMemory(int32_t Size, const std::string& Origin);
// Size must be the size the block was taken with; anything else is recorded as a fault.
void GiveHostMemory(void* P, int32_t Size, const std::string& Origin);
// Writes one line per block freed with a wrong size, freed twice or unknown, and per block
// never freed, to Out. True when there was none.
bool ReportHostMemory(std::ostream& Out);

// On a terminal (kvhost run, standard output a terminal): the running steps and their time on
// the terminal's last row, redrawn as they go. That row is kept out of the scrolling region, so
// every line (kvhost's, and what Helmview writes itself) is printed above it as without a
// terminal. EndProgressLine gives the row back.
void StartProgressLine();
void EndProgressLine();
// A step of Task starts: its start line is printed and shown on the progress line.
void HostStartStep(const TTaskContext* Task, const std::string& Line);
// Task's step ends with its result line.
void HostEndStep(const TTaskContext* Task, const std::string& Line);
// Redraws the progress line when its text (the elapsed times) has changed.
void RefreshProgressLine();

// A text with its line breaks written as \r and \n (and \ as \\), to keep NAME=VALUE on one line.
std::string EscapeLineBreaks(const std::string& Text);
