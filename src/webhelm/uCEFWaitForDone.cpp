#include "uCEFWaitForDone.h"

#include "AFPlugin.h"
#include "uWebhelmDM.h"

bool ExecWaitForDone(TAFActionParams& Params) {
  const TParamList List(Params);
  const TCommonOptions Options = ReadCommonOptions(List, waWaitForDone);

  TCEFObject* Session = AcquireTaskSession(Params.TaskID, Options);
  if (!Session)
    return false;
  TActionFinish Finish(Session, Params, Options.Keep);
  ApplyCommonOptions(Session, waWaitForDone, Options);
  // A page that does not open is reported; the user may still browse to it before Done.
  OpenAddress(Session, Params.TaskID, Options.Address);

  const bool Result = Session->WaitForDone();
  if (!Result)
    ReportStepError(Params.TaskID, 3, ActionErrorText(Session->LastError()));
  else
    Finish.Succeeded(); // although the page did not open
  return Result;
}
