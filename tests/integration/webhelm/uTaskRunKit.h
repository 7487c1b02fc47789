#pragma once
// What the browser action tests share: task files written for a test, kvhost run on them with
// its output kept, the Helmview processes a run started, and the files a run leaves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "uTempFolder.h"
#include "uTestFiles.h"
#include "uWaitUntil.h"

class TFixtureServer;

// A suite of task tests that share one fixture server, each test with its own scratch folder.
class TTaskTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static TFixtureServer* Server;
  TTempFolder Folder{"kv-webhelm"};
};

bool Has(const std::string& Text, const std::string& Part);

struct TTaskStep {
  std::string Action;              // "A_CEF_WEBFORM", ...
  std::vector<std::string> Params; // name=value lines in order
};

// Writes a task of Webhelm steps as JSON to FileName.
void WriteTask(const std::string& FileName, const std::vector<TTaskStep>& Steps,
               const std::map<std::string, std::string>& Variables = {});

// One kvhost process. Every process it starts inherits a tag in its environment, so the
// Helmview of this run (and only this one) can be found.
class TKvhostRun {
public:
  TKvhostRun();
  ~TKvhostRun(); // a run still going is ended by its PID
  TKvhostRun(const TKvhostRun&) = delete;
  TKvhostRun& operator=(const TKvhostRun&) = delete;

  // Starts Program (default: the kvhost built with the tests) with Args; output of both
  // streams goes to one file.
  bool Start(const std::vector<std::string>& Args, const std::string& Program = "");
  // Waits for the end (at most TimeoutMs); the exit code, or -1 when it had to be ended. Notes
  // every Helmview of this run seen meanwhile.
  int Wait(int TimeoutMs);
  // The Helmview processes kvhost started, seen while waiting, in start order.
  const std::vector<pid_t>& Helmviews() const { return FHelmviews; }
  // Looks for Helmviews kvhost started since the last look (Wait does it too).
  void NoteHelmviews();
  // Presses the Done button of every Helmview of this run, as another program of the user.
  void PressDone() const;
  // Everything the run printed so far.
  std::string Output() const;
  // Waits until the output holds Text; false after TimeoutMs.
  bool WaitForOutput(const std::string& Text, int TimeoutMs) const;
  // kvhost's process id; 0 before Start and after Wait.
  pid_t Pid() const { return FPid; }
  // Processes that carry this run's tag, kvhost itself left out.
  std::vector<pid_t> TaggedProcesses() const;

private:
  pid_t FPid = 0;
  std::string FTag;
  std::string FOutputFile;
  std::vector<pid_t> FHelmviews;
};

// kvhost's Program folder: the folder of kvhost, where Webhelm.kvx and Helmview lie.
std::string KvhostProgram();
std::string BinFolder();

// Runs kvhost on a task with --continue and the given --var values; the output.
struct TTaskOutcome {
  int ExitCode = -1;
  std::string Output;
};
TTaskOutcome RunTask(const std::string& TaskFile, const std::vector<std::string>& Vars = {},
                     int TimeoutMs = 120000);

// The task variables kvhost printed at the end of its run, line breaks restored.
std::map<std::string, std::string> PrintedVariables(const std::string& Output);
// A log line of kind error as kvhost prints it.
std::string ErrorLine(const std::string& Text);
// How many whole lines of Output equal Line.
size_t CountLines(const std::string& Output, const std::string& Line);

// Waits until none of Pids is alive; false after TimeoutMs.
bool WaitForProcessesGone(const std::vector<pid_t>& Pids, int TimeoutMs);
