#pragma once
// The browser plug-in's data module: the Plugin component with the five browser actions, the
// routing of the host's calls by action index, and what all browser actions share: their
// common options, how an action finds or creates the task's browser session, and the end of
// every action.
//
// All browser actions of one running task share one session (one Helmview window and page): an
// action without an address works on the page the task's previous browser action left. The
// session ends with the first action whose keep option is 0, or when the task's job stops.
#include <cstdint>
#include <string>

#include "AFPlugin.h"
#include "uCEFClass.h"
#include "uTaskSessions.h"

// Action indexes, in the order the host sees the actions.
enum TWebhelmAction : int {
  waFillForm = 0,    // "CEF Fill Web Form", A_CEF_WEBFORM
  waPageInfo = 1,    // "CEF Web Page Information", A_CEF_PAGEINFO
  waClickLink = 2,   // "CEF Click Link", A_CEF_CLICKLINK
  waWaitForDone = 3, // "CEF Wait for Done", A_CEF_WAITFORDONE
  waSnapshot = 4     // "CEF Page Snapshot", A_CEF_SCREENSHOT
};

class TWebhelmDM : public TAFDataModule {
public:
  TWebhelmDM();
  // Asks the host for its settings root, its settings key (extended with the description
  // without blanks: "...\WebhelmforKorvane") and its folder, and loads the cipher keys kept
  // beside Helmview there.
  void Init() override;

  uintptr_t PluginRoot() const { return FPluginRoot; }
  const std::string& PluginKey() const { return FPluginKey; }
  // The folder in which Helmview is looked for.
  const std::string& AppFolder() const { return FAppPath; }

  // The handlers every action uses; they route by the index of Sender.
  bool ActionExec(TAction& Sender, TAFActionParams& Params);
  bool ActionConfig(TAction& Sender, TAFActionParams& Params);
  void ActionDescr(TAction& Sender, TAFActionParams& Params, std::string& Descr);
  void ActionDelete(TAction& Sender, TAFActionParams& Params);
  void ActionJobStop(TAction& Sender, TAFActionParams& Params);

private:
  uintptr_t FPluginRoot = 0;
  std::string FPluginKey;
  std::string FAppPath;
};

// The data module of the loaded plug-in; nullptr before InitKVPlugin.
TWebhelmDM* WebhelmDM();

// ---------------------------------------------------------------------------------------------
// Common options.

struct TCommonOptions {
  std::string Address; // empty: work on the page shown now
  bool Keep = true;    // false: close the session when the action ends
  bool Hide = false;   // hide the browser window
  int AutoLogon = 0;   // 0 keep previous, 1 manual logon, 2 logon with the credentials
  std::string UserName;
  std::string Password; // deciphered
  int AutoDownload = 0; // above 0: apply the download folder and overwrite flag
  std::string DownloadFolder;
  bool Overwrite = false;
};

// Reads the common options the action uses, prepared for it: the address expanded (trimmed
// first for Click Link, afterwards for Wait for Done), the user name expanded (used as stored
// by Page Information), the password deciphered with the parameter key (empty when it does not
// decipher) and then expanded, the download folder expanded. Page Snapshot reads only address
// and keep; Wait for Done reads no hide.
TCommonOptions ReadCommonOptions(const TParamList& List, TWebhelmAction Action);

// The stored password form: Base64 text of the cipher under the parameter key.
std::string EncipherPassword(const std::string& Password);
// The password of a stored text; false (Password empty) when it does not decipher.
bool DecipherPassword(const std::string& Stored, std::string& Password);

// The sentences of a step that finds the task's browser restarted.
inline constexpr const char* SESSION_RESTARTED =
    "The browser was restarted because its Helmview had %s: the page the earlier steps left is "
    "gone, and this step has no address of its own to open";
inline constexpr const char* SESSION_RESTARTED_WARNING =
    "The browser was restarted because its Helmview had %s: this step opens its address in the "
    "new browser, with the download and logon settings of the earlier steps";

// The task's session, created and recorded for the task when it has none, or when the one it
// has lost its Helmview (ended, or found not answering; that one is closed). When none can be
// made ready: code 1 "Can not create CEF object with message: ..." is reported and nullptr
// returned.
//
// A session that took the place of a lost one gets the lost one's download and logon settings,
// but not its page. A step with an address of its own goes on in it with a warning that says
// so; a step without one relies on the page that is gone: code 1 with SESSION_RESTARTED and
// nullptr (the new session stays for the task's next step, unless keep is off). This holds for
// every step until one opens an address.
TCEFObject* AcquireTaskSession(uint32_t TaskID, const TCommonOptions& Options);
// Window visibility as the action wants it, then the download and logon options.
void ApplyCommonOptions(TCEFObject* Session, TWebhelmAction Action, const TCommonOptions& Options);
// Opens Options.Address when it is not empty; on failure reports code 2
// "Can not open URL "..." with message: ..." and returns false.
bool OpenAddress(TCEFObject* Session, uint32_t TaskID, const std::string& Address);

// ReportError, with the text kept as the running action's error (see TActionFinish).
void ReportStepError(uint32_t TaskID, int32_t Code, const std::string& Text);
// Forgets the errors the calling thread's last action reported; at the start of every action.
void ForgetStepErrors();

// Holds the action's session from its creation on, and is the end of every browser action,
// also when its work is left through an exception: keeps the evidence of a failure, waits until
// the session's downloads finish, then closes the session when keep is off or when no task
// value keeps it for the next action (a host without task values).
//
// The action failed when it reported an error (ReportStepError) and did not declare Succeeded
// (an action that goes on after a page that did not open). Then, with an evidence folder set
// (EvidenceRoot) and the session still running, the evidence is saved (uFailureEvidence), its
// folder named in an info line and kept as task value EVIDENCE_TASK_VALUE; what could not be
// saved becomes a warning, never the step's error.
class TActionFinish {
public:
  TActionFinish(TCEFObject* Session, const TAFActionParams& Params, bool Keep)
      : FHold(Session), FSession(Session), FTaskID(Params.TaskID), FStepNum(Params.StepNum),
        FKeep(Keep) {}
  ~TActionFinish();
  TActionFinish(const TActionFinish&) = delete;
  TActionFinish& operator=(const TActionFinish&) = delete;
  // The action did its job although it reported an error on its way.
  void Succeeded() { FSucceeded = true; }

private:
  void KeepEvidence();
  TSessionHold FHold; // ends last: a session closed meanwhile is destroyed then
  TCEFObject* FSession;
  uint32_t FTaskID;
  int FStepNum;
  bool FKeep;
  bool FSucceeded = false;
};

// "An error has occurred: %s" with Text filled in.
std::string ActionErrorText(const std::string& Text);
