/*
 * Routes the host's calls to the five browser actions and carries one action from its stored
 * parameters to the end of its session. The constructor fills the action list from ActionDefs, and
 * every handler it installs comes back to one method that switches on the action's index. The step
 * helpers are built to run in order: ReadCommonOptions, AcquireTaskSession, ApplyCommonOptions,
 * OpenAddress, with TActionFinish closing the step. They share the session kept under the task ID
 * and a per-thread error text, which ActionExec clears and TActionFinish reads.
 */
#include "uWebhelmDM.h"

#include "CoreApi.h"
#include "uCEFFillForm.h"
#include "uCEFLinkClick.h"
#include "uCEFPageInfoForm.h"
#include "uCEFScreenshot.h"
#include "uCEFWaitForDone.h"
#include "uCipherKeys.h"
#include "uConfigRoutines.h"
#include "uFailureEvidence.h"
#include "uMessages.h"
#include "uSimpleCrypt.h"
#include "uTaskSessions.h"
#include "uText.h"
#include "uWebhelmIcons.h"
#include "uWideText.h"

namespace {

// One row per action. The rows must stand in the order of TWebhelmAction, because the handlers
// compare the index with those constants: a row moved here alone would run another action's code.
// Icon is a reference, so the table copies no picture; the constructor reads the bytes.
struct TActionDef {
  const char* Name;
  const char* ActionID;
  const std::vector<uint8_t>& Icon;
};

// Position in this table is the action's index.
const TActionDef ActionDefs[] = {
    {"CEF Fill Web Form", "A_CEF_WEBFORM", IconFillFormPng},
    {"CEF Web Page Information", "A_CEF_PAGEINFO", IconPageInfoPng},
    {"CEF Click Link", "A_CEF_CLICKLINK", IconClickLinkPng},
    {"CEF Wait for Done", "A_CEF_WAITFORDONE", IconWaitForDonePng},
    {"CEF Page Snapshot", "A_CEF_SCREENSHOT", IconSnapshotPng},
};

// The host answers the message with the address of a UTF-16 text, which is converted to UTF-8
// here. The address travels as the message result, so it must be readable in this process.
std::string HostQueryText(uintptr_t Query) {
  const HWND Host = static_cast<HWND>(PluginInstance()->AppInfo().WHandle);
  return Utf8FromWidePtr(
      reinterpret_cast<const char16_t*>(SendMessage(Host, KV_HOSTQUERY, Query, 0)));
}

} // namespace

TWebhelmDM::TWebhelmDM() {
  Plugin.SetDescription("Webhelm for Korvane");
  Plugin.SetID(270720682);
  Plugin.Icon.LoadFromData(IconWebhelmPng);
  Plugin.OnPluginConfig = [] {}; // the plug-in has no settings of its own
  Plugin.OnAbout = ShowVersionAbout;
  for (const TActionDef& Def : ActionDefs) {
    TAction& Action = Plugin.Actions.Add();
    Action.SetName(Def.Name);
    Action.SetActionID(Def.ActionID);
    Action.Icon.LoadFromData(Def.Icon);
    Action.AllowNTService = true;
    Action.Indent = 0;
    Action.ActionType = atSimple;
    // The handlers capture this and not Def: they learn which action is meant from Sender.Index()
    // at the time of the call.
    Action.OnExecAction = [this](TAction& Sender, TAFActionParams& Params) {
      return ActionExec(Sender, Params);
    };
    Action.OnConfigAction = [this](TAction& Sender, TAFActionParams& Params) {
      return ActionConfig(Sender, Params);
    };
    Action.OnActionDescr = [this](TAction& Sender, TAFActionParams& Params, std::string& Descr) {
      ActionDescr(Sender, Params, Descr);
    };
    Action.OnActionDelete = [this](TAction& Sender, TAFActionParams& Params) {
      ActionDelete(Sender, Params);
    };
    Action.OnJobStop = [this](TAction& Sender, TAFActionParams& Params) {
      ActionJobStop(Sender, Params);
    };
  }
}

// Needs the description the constructor set, since the settings key is built from it.
void TWebhelmDM::Init() {
  const HWND Host = static_cast<HWND>(Plugin.AppInfo().WHandle);
  FPluginRoot = static_cast<uintptr_t>(SendMessage(Host, KV_HOSTQUERY, hqSettingsRoot, 0));
  FPluginKey = HostQueryText(hqSettingsKey);
  // An empty key stays empty rather than becoming a lone "\WebhelmforKorvane". Otherwise exactly
  // one backslash joins the parts, whether or not the host's key already ends in one.
  if (!FPluginKey.empty()) {
    if (FPluginKey.back() != '\\')
      FPluginKey += '\\';
    FPluginKey += RemoveChar(Plugin.Description(), ' ');
  }
  // Read before the cipher keys, which are loaded from this folder. AcquireTaskSession and
  // KeepEvidence use it later through AppFolder().
  FAppPath = HostQueryText(hqHostFolder);
  LoadCipherKeys(FAppPath);
}

bool TWebhelmDM::ActionExec(TAction& Sender, TAFActionParams& Params) {
  // The error text belongs to the thread, and a thread may run several actions: without this, an
  // earlier action's error would make TActionFinish treat this one as failed.
  ForgetStepErrors();
  switch (Sender.Index()) {
  case waFillForm:
    return ExecFillForm(Params);
  case waPageInfo:
    return ExecPageInfo(Params);
  case waClickLink:
    return ExecLinkClick(Params);
  case waWaitForDone:
    return ExecWaitForDone(Params);
  case waSnapshot:
    return ExecSnapshot(Params);
  default:
    return false;
  }
}

bool TWebhelmDM::ActionConfig(TAction& Sender, TAFActionParams& Params) {
  return RunConfigRoutine(Sender.Index(), Params);
}

void TWebhelmDM::ActionDescr(TAction& Sender, TAFActionParams& Params, std::string& Descr) {
  switch (Sender.Index()) {
  case waFillForm:
    DescrFillForm(Params, Descr);
    break;
  case waClickLink:
    DescrLinkClick(Params, Descr);
    break;
  default:
    break; // the description stays the action's name
  }
}

void TWebhelmDM::ActionDelete(TAction&, TAFActionParams&) {}

// Only the task ID matters, not which action is asked. If an action still holds the session,
// closing just stops it and the action's last hold destroys it; otherwise this call waits for the
// downloads itself.
void TWebhelmDM::ActionJobStop(TAction&, TAFActionParams& Params) {
  CloseTaskSession(Params.TaskID);
}

// The cast also yields nullptr when the data module is of another type, so callers test the result
// and go on with an empty folder.
TWebhelmDM* WebhelmDM() {
  return dynamic_cast<TWebhelmDM*>(PluginDataModule());
}

// ---------------------------------------------------------------------------------------------

TCommonOptions ReadCommonOptions(const TParamList& List, TWebhelmAction Action) {
  TCommonOptions Options;
  const std::string Address = List.Values("address");
  switch (Action) {
  case waClickLink:
    // Trimmed before expansion, so blanks that come out of a variable's value stay in the address;
    // Wait for Done below removes those too.
    Options.Address = ExpandVariables(Trim(Address));
    break;
  case waWaitForDone:
    Options.Address = Trim(ExpandVariables(Address));
    break;
  default:
    Options.Address = ExpandVariables(Address);
    break;
  }
  Options.Keep = List.BoolValue("keep", true);
  // The remaining fields keep their defaults. With AutoDownload and AutoLogon at 0,
  // ApplyCommonOptions then leaves the session's download and logon settings as earlier steps made
  // them.
  if (Action == waSnapshot)
    return Options;

  if (Action != waWaitForDone)
    Options.Hide = List.BoolValue("hide", false);
  Options.AutoLogon = List.IntValue("autologon", 0);
  const std::string UserName = List.Values("username");
  Options.UserName = Action == waPageInfo ? UserName : ExpandVariables(UserName);
  DecipherPassword(List.Values("password"), Options.Password);
  Options.Password = ExpandVariables(Options.Password);
  Options.AutoDownload = List.IntValue("autodownload", 0);
  Options.DownloadFolder = ExpandVariables(List.Values("downloadfolder"));
  Options.Overwrite = List.BoolValue("overwrite", false);
  return Options;
}

std::string EncipherPassword(const std::string& Password) {
  std::string Text;
  EncryptText(Password, Text, ParameterKey());
  return Text;
}

// Password is cleared first, so an old value in the caller's string cannot pass for the result.
// False also covers the case that no password was stored.
bool DecipherPassword(const std::string& Stored, std::string& Password) {
  Password.clear();
  if (Stored.empty())
    return false;
  return DecryptText(Stored, Password, ParameterKey());
}

namespace {

// Puts Cause in place of the first "%s" by plain cutting, so percent signs in Cause have no
// effect. Format must contain "%s", as both SESSION_RESTARTED texts do.
std::string RestartedText(const char* Format, const std::string& Cause) {
  const std::string Text(Format);
  const size_t At = Text.find("%s");
  return Text.substr(0, At) + Cause + Text.substr(At + 2);
}

} // namespace

// Two stages: first make sure a running session exists, then decide whether this step may use it.
// The second stage also applies to a session found running, because an earlier step may have
// replaced the lost one without opening a page since.
TCEFObject* AcquireTaskSession(uint32_t TaskID, const TCommonOptions& Options) {
  TCEFObject* Session = GetTaskSession(TaskID);
  if (!Session || !Session->IsRunning()) {
    // A Helmview that died or froze leaves a session that can serve nothing: the task goes on
    // with a new one, but never as if the page were still there.
    TCEFObject::TSettings Settings;
    std::string Cause;
    if (Session) {
      // Settings and cause are copied out before the close, which may destroy the session they are
      // read from.
      Settings = Session->Settings();
      Cause = Session->Unresponsive() ? "stopped answering" : "ended";
      CloseTaskSession(TaskID);
    }
    std::string Error;
    const TWebhelmDM* DM = WebhelmDM();
    Session = CreateSession(DM ? DM->AppFolder() : std::string(), Error);
    if (!Session) {
      ReportStepError(TaskID, 1, "Can not create CEF object with message: " + Error);
      return nullptr;
    }
    SetTaskSession(Session, TaskID);
    // Cause is empty when the task simply had no session yet. Such a session is not marked, so a
    // first step without an address is let through.
    if (!Cause.empty()) {
      Session->ApplySettings(Settings);
      Session->MarkPageGone(Cause);
    }
  }
  if (!Session->PageGone())
    return Session;
  if (!Options.Address.empty()) {
    ReportWarnings(RestartedText(SESSION_RESTARTED_WARNING, Session->PageGoneCause()));
    return Session;
  }
  ReportStepError(TaskID, 1, RestartedText(SESSION_RESTARTED, Session->PageGoneCause()));
  // The caller gets nullptr and so has no session to build a TActionFinish on; keep off must
  // therefore be honoured here.
  if (!Options.Keep)
    CloseTaskSession(TaskID);
  return nullptr;
}

// The actions treat visibility differently: Fill Form and Click Link can hide the window but never
// show it again, Page Information sets it both ways, Wait for Done shows it, and Page Snapshot
// leaves it alone.
void ApplyCommonOptions(TCEFObject* Session, TWebhelmAction Action, const TCommonOptions& Options) {
  switch (Action) {
  case waFillForm:
  case waClickLink:
    if (Options.Hide)
      Session->HideBrowser(true);
    break;
  case waPageInfo:
    Session->HideBrowser(Options.Hide);
    break;
  case waWaitForDone:
    Session->HideBrowser(false);
    break;
  case waSnapshot:
    break;
  }
  // Zero or less leaves the settings of earlier steps in force; the same holds below for an
  // AutoLogon other than 1 or 2.
  if (Options.AutoDownload > 0)
    Session->SetDownloadDefs(Options.DownloadFolder, Options.Overwrite);
  if (Options.AutoLogon == 1)
    Session->SetAuthParam(false, "", "", Options.Address);
  else if (Options.AutoLogon == 2)
    Session->SetAuthParam(true, Options.UserName, Options.Password, Options.Address);
}

bool OpenAddress(TCEFObject* Session, uint32_t TaskID, const std::string& Address) {
  // An empty address succeeds without a call to Open, so the page shown now stays.
  if (Address.empty() || Session->Open(Address))
    return true;
  ReportStepError(TaskID, 2,
                  "Can not open URL \"" + Address + "\" with message: " + Session->LastError());
  return false;
}

namespace {
// One text per thread, so actions of tasks running at the same time do not mix their errors.
thread_local std::string StepErrors;
} // namespace

void ReportStepError(uint32_t TaskID, int32_t Code, const std::string& Text) {
  ReportError(TaskID, Code, Text);
  // Several errors of one action are kept one per line: "A" and then "B" give "A\r\nB".
  StepErrors += (StepErrors.empty() ? "" : "\r\n") + Text;
}

void ForgetStepErrors() {
  StepErrors.clear();
}

// FSession can be used here even if the session was closed meanwhile, because FHold keeps the
// object alive. A stopped or ended browser is left out, as is an action that reported nothing or
// declared success.
void TActionFinish::KeepEvidence() {
  if (StepErrors.empty() || FSucceeded || FSession->Stopped() || !FSession->IsRunning())
    return;
  const TWebhelmDM* DM = WebhelmDM();
  const std::string Root = EvidenceRoot(DM ? DM->AppFolder() : std::string());
  if (Root.empty())
    return;
  TStepFailure Failure;
  // A host that knows no {taskname} leaves it as it is.
  const std::string Name = ExpandVariables("{taskname}");
  Failure.TaskName = Name == "{taskname}" ? std::string() : Name;
  Failure.TaskID = FTaskID;
  Failure.StepNum = FStepNum;
  Failure.Error = StepErrors;
  std::string Folder, Problems;
  SaveFailureEvidence(*FSession, Root, Failure, Folder, Problems);
  // Folder and Problems are looked at separately: evidence saved in part gives both the info line
  // and the warning.
  if (!Folder.empty()) {
    LogInfo(itInfo, "Evidence of the failure: " + Folder);
    SetTaskValue(FTaskID, EVIDENCE_TASK_VALUE, Folder);
  }
  if (!Problems.empty())
    ReportWarnings("The evidence of the failure is not complete:\r\n" + Problems);
}

// Evidence comes first, while the session is still open. The task value is read only after the
// wait, since a job stop during it may have cleared the value. ReleaseSession merely marks the
// session, because FHold still counts; FHold ends after this body and destroys it.
TActionFinish::~TActionFinish() {
  KeepEvidence();
  if (!FSession->Stopped())
    WaitForDownloads(FSession);
  // Closed by this action's own hold when it ends, after the last look at the downloads.
  if (GetTaskSession(FTaskID) != FSession) {
    ReleaseSession(FSession); // nothing keeps it for the task's next action
  } else if (!FKeep) {
    // Forgotten before the release, so that no later lookup by task ID finds a session about to be
    // destroyed.
    SetTaskSession(nullptr, FTaskID);
    ReleaseSession(FSession);
  }
}

std::string ActionErrorText(const std::string& Text) {
  return "An error has occurred: " + Text;
}
