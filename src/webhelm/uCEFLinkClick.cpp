/*
 * Runs the link click as one step: the options are read and expanded first, then the session is
 * acquired, the address opened and the frames tried in turn. The first click that succeeds settles
 * the search, and the page condition then decides the result. The description is built from the
 * same parameter list without a session.
 */
#include "uCEFLinkClick.h"

#include "AFPlugin.h"
#include "uPageCondition.h"
#include "uWebhelmDM.h"

bool ExecLinkClick(TAFActionParams& Params) {
  const TParamList List(Params);
  const TCommonOptions Options = ReadCommonOptions(List, waClickLink);
  const std::string LinkAddress = ExpandVariables(List.Values("linkaddress"));
  const bool ExactAddress = List.BoolValue("exactaddress", false);
  const std::string LinkText = ExpandVariables(List.Values("linktext"));
  const bool ExactText = List.BoolValue("exacttext", false);
  const bool CaseSensitive = List.BoolValue("casesensitive", false);
  const bool WaitForLoad = List.BoolValue("waitforload", true);
  const TPageCondition Condition = ReadPageCondition(List);

  TCEFObject* Session = AcquireTaskSession(Params.TaskID, Options);
  if (!Session)
    return false;
  TActionFinish Finish(Session, Params, Options.Keep);
  ApplyCommonOptions(Session, waClickLink, Options);
  if (!OpenAddress(Session, Params.TaskID, Options.Address))
    return false;

  int Count = 0;
  if (!Session->GetFrameCount(Count))
    Count = 0;
  std::string Errors;
  // With a count of 2 the tries are -1, 0 and 1; when the count could not be read, only -1, the
  // page itself, is tried.
  for (int Frame = -1; Frame < Count; ++Frame) {
    if (Session->LinkClick(Frame, LinkAddress, ExactAddress, LinkText, ExactText, CaseSensitive,
                           WaitForLoad)) {
      // Once a click has succeeded no further frame is tried, even if the condition then fails.
      if (AwaitPageCondition(Session, Condition))
        return true;
      ReportStepError(Params.TaskID, 3, ActionErrorText(Session->LastError()));
      return false;
    }
    Errors += Session->LastError() + "\r\n";
  }
  ReportStepError(Params.TaskID, 3, ActionErrorText(Errors));
  return false;
}

void DescrLinkClick(TAFActionParams& Params, std::string& Descr) {
  const TParamList List(Params);
  std::string Detail = ExpandVariables(List.Values("linkaddress"));
  const std::string LinkText = ExpandVariables(List.Values("linktext"));
  // The separator is added only after an address, so a text "Next" alone gives " (Next)".
  if (!LinkText.empty())
    Detail += (Detail.empty() ? "" : "; ") + LinkText;
  const std::string Until = ConditionText(ReadPageCondition(List));
  if (!Until.empty())
    Detail += (Detail.empty() ? "until " : "; until ") + Until;
  Descr += " (" + Detail + ")";
}
