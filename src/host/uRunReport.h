#pragma once
// kvhost's reports of a run: JUnit XML as CI systems read it, and one self-contained HTML page
// of the same that a browser shows without a server. Every text comes from tasks, plug-ins or
// pages and is written escaped; control characters show as EscapeControls shows them.
#include <string>
#include <vector>

enum class TStepOutcome { Passed, Failed, NotRun };

struct TStepReport {
  std::string Name; // "Step 2/3: CEF Click Link (...)"
  TStepOutcome Outcome = TStepOutcome::NotRun;
  long long Ms = 0;
  std::string Error;    // Failed: "code N: text", or that the plug-in reported none
  std::string Evidence; // Failed: the folder of the failure's evidence, when one was kept
};

struct TTaskReport {
  std::string Name;
  std::string Started; // UTC, "yyyy-MM-ddTHH:mm:ss"
  std::vector<TStepReport> Steps;
};

// JUnit XML: a <testsuite> per task, a <testcase> per step with its time; a failed step has a
// <failure> and, with evidence, "[[ATTACHMENT|path]]" lines in <system-out> (the picture, then
// the folder); a step not run is <skipped>. False with Error when the file cannot be written.
bool WriteJUnitReport(const std::string& FileName, const std::vector<TTaskReport>& Tasks,
                      std::string& Error);
// Folder/index.html (Folder made when missing, private like the evidence): the same, with each
// failure's picture inline as a data: address. The page runs no script and loads nothing.
bool WriteHtmlReport(const std::string& Folder, const std::vector<TTaskReport>& Tasks,
                     std::string& Error);
