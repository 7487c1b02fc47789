#pragma once
// Evidence of a failed browser step, kept for whoever looks into the failure later: a folder
// per failure, named by time, task and step, that holds what the page showed when the step
// failed. Every file and folder is the user's alone (folders 0700, files 0600): pages hold
// what the task typed into them.
//
//   page.png     Helmview's snapshot of its window (SNAPSHOT), so the picture is the one a
//                Page Snapshot step would take
//   page.html    the top-level document's HTML (GETHTML)
//   address.txt  the page's address as Helmview knows it (PAGEURL)
//   console.txt  the page's console messages, one a line, the engine's log left out
//   error.txt    the step's error as reported to the host
#include <cstdint>
#include <string>

#include "AFTypes.h"
#include "uCEFClass.h"

// The folder evidence goes into: $WEBHELM_EVIDENCE (EVIDENCE_ENVIRONMENT), else key "folder" of
// section "evidence" of CEFConfig.ini (found as Helmview finds it; AppFolder is Helmview's folder).
// Empty: no evidence is kept.
std::string EvidenceRoot(const std::string& AppFolder);

struct TStepFailure {
  std::string TaskName; // may be empty: "task" and the task ID stand for it
  uint32_t TaskID = 0;
  int StepNum = 0;
  std::string Error;
};

// Makes a new folder below Root (created when missing) named "<UTC time>-<task>-step<N>", the
// task name reduced to letters, digits, '.', '_' and '-', and fills it from Session. Folder is
// the folder made (empty when none could be); Problems names each file that could not be
// written, one sentence a line (empty when all were). Nothing here touches the host.
void SaveFailureEvidence(TCEFObject& Session, const std::string& Root, const TStepFailure& Failure,
                         std::string& Folder, std::string& Problems);
