/*
 * Reads the requested items of a page into task variables. An item's variable name also serves as
 * its request: an empty name means the item is skipped. The page must open and meet its condition
 * before the reads start, and then each requested read runs on its own, with failures gathered
 * into one result.
 */
#include "uCEFPageInfoForm.h"

#include "AFPlugin.h"
#include "uPageCondition.h"
#include "uStringLists.h"
#include "uText.h"
#include "uWebhelmDM.h"

std::string LinksToCommaLines(const std::string& Links) {
  std::vector<std::string> Lines;
  // Each line is joined as comma text by itself, so a comma inside a link's text can be told from
  // the separator.
  for (const std::string& Line : SplitLines(Links))
    Lines.push_back(CommaTextJoin(SplitStrict(Line, '|')));
  return JoinLines(Lines);
}

namespace {

// The expanded variable name of an item, empty when its switch is off.
std::string ItemVariable(const TParamList& List, const std::string& Switch,
                         const std::string& Variable) {
  return List.BoolValue(Switch, false) ? ExpandVariables(List.Values(Variable)) : std::string();
}

} // namespace

bool ExecPageInfo(TAFActionParams& Params) {
  const TParamList List(Params);
  const TCommonOptions Options = ReadCommonOptions(List, waPageInfo);
  const std::string FrameCountVar = ItemVariable(List, "framecount", "framecountvar");
  const std::string HTMLVar = ItemVariable(List, "gethtml", "htmlvar");
  const std::string TextVar = ItemVariable(List, "gettext", "textvar");
  const std::string LinksVar = ItemVariable(List, "getlinks", "liksvar");
  const int Frame = StrToIntDef(ExpandVariables(List.Values("framevar")), -1);
  const TPageCondition Condition = ReadPageCondition(List);

  TCEFObject* Session = AcquireTaskSession(Params.TaskID, Options);
  if (!Session)
    return false;
  TActionFinish Finish(Session, Params, Options.Keep);
  ApplyCommonOptions(Session, waPageInfo, Options);
  if (!OpenAddress(Session, Params.TaskID, Options.Address))
    return false;
  // Nothing is read from a page that has not yet shown what the user waits for.
  if (!AwaitPageCondition(Session, Condition)) {
    ReportStepError(Params.TaskID, 3, ActionErrorText(Session->LastError()));
    return false;
  }

  // A read that was asked for and failed fails the step, naming the read; the others still run.
  bool Result = true;
  // Frame 2 gives "the HTML of frame 2" in an error, while a negative frame adds nothing.
  const std::string OfFrame = Frame < 0 ? "" : " of frame " + std::to_string(Frame);
  // Call this straight after the failed read, before another session call, because the message
  // takes the session's last error at that moment.
  auto ReadFailed = [&](const std::string& What) {
    ReportStepError(Params.TaskID, 3, "Can not read " + What + ": " + Session->LastError());
    Result = false;
  };
  if (!FrameCountVar.empty()) {
    int Count = 0;
    if (Session->GetFrameCount(Count))
      SetVariable(FrameCountVar, std::to_string(Count), false);
    else
      ReadFailed("the frame count");
  }
  // The three reads below share this buffer, so each result has to be stored before the next read
  // starts.
  std::string Answer;
  if (!HTMLVar.empty()) {
    if (Session->GetHTML(Frame, Answer))
      SetVariable(HTMLVar, Answer, false);
    else
      ReadFailed("the HTML" + OfFrame);
  }
  if (!TextVar.empty()) {
    if (Session->GetText(Frame, Answer))
      SetVariable(TextVar, Answer, false);
    else
      ReadFailed("the text" + OfFrame);
  }
  if (!LinksVar.empty()) {
    if (Session->GetLinks(Frame, Answer))
      SetVariable(LinksVar, LinksToCommaLines(Answer), false);
    else
      ReadFailed("the links" + OfFrame);
  }
  // Variables set by the reads that succeeded keep their new values even when this is false.
  return Result;
}
