/*
 * Saves a snapshot through the task's session, and the step's result rests on the snapshot alone:
 * the outcome of opening the address is not looked at.
 */
#include "uCEFScreenshot.h"

#include "AFPlugin.h"
#include "uWebhelmDM.h"

bool ExecSnapshot(TAFActionParams& Params) {
  const TParamList List(Params);
  const TCommonOptions Options = ReadCommonOptions(List, waSnapshot);
  const int Format = List.IntValue("format", 0);
  const std::string FileName = ExpandVariables(List.Values("filename"));
  const bool Overwrite = List.BoolValue("ifexist", false);

  TCEFObject* Session = AcquireTaskSession(Params.TaskID, Options);
  if (!Session)
    return false;
  TActionFinish Finish(Session, Params, Options.Keep);
  OpenAddress(Session, Params.TaskID, Options.Address);

  // A false result is reported with the session's last error, and Finish is then not told of
  // success.
  const bool Result = Session->Snapshot(FileName, Format, true, Overwrite);
  if (!Result)
    ReportStepError(Params.TaskID, 3, ActionErrorText(Session->LastError()));
  else
    Finish.Succeeded(); // although the page did not open
  return Result;
}
