#include "uCEFFillForm.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "AFPlugin.h"
#include "uPageCondition.h"
#include "uStringLists.h"
#include "uText.h"
#include "uWebhelmDM.h"

std::string FormParamKey(int Index) {
  char Key[16];
  std::snprintf(Key, sizeof Key, "param%04X", static_cast<unsigned>(Index));
  return Key;
}

void ExpandFormParamValue(TFormParam& Param) {
  if (Param.FieldType != fftMemo && Param.FieldType != fftMultiselect) {
    Param.Value = ExpandVariables(Param.Value);
    return;
  }
  std::vector<std::string> Items = CommaTextSplit(Param.Value);
  for (std::string& Item : Items)
    Item = ExpandVariables(Item);
  std::vector<std::string> Lines = SplitLines(JoinLines(Items));
  // The page selects every option whose text contains an item, so an empty item would select
  // them all; a selection recorded by "Fill the List" ends with one.
  if (Param.FieldType == fftMultiselect)
    std::erase(Lines, std::string());
  Param.Value = CommaTextJoin(Lines);
}

namespace {

// One more than the highest assignment index below Count that the list holds: a stored count
// can be anything (2147483647), the assignments are what is really there.
int PresentParamsCount(const TParamList& List, int Count) {
  int Present = 0;
  for (const std::string& Line : List.Lines()) {
    const std::string Name = Line.substr(0, Line.find('='));
    if (Name.size() <= 5 || Name.size() > 13 ||
        !SameText(std::string_view(Name).substr(0, 5), "param"))
      continue;
    unsigned Index = 0;
    const char* Last = Name.data() + Name.size();
    auto [Ptr, Ec] = std::from_chars(Name.data() + 5, Last, Index, 16);
    // Only the spelling that the lookup finds names the assignment.
    if (Ec != std::errc() || Ptr != Last || Index >= static_cast<unsigned>(Count) ||
        !SameText(Name, FormParamKey(static_cast<int>(Index))))
      continue;
    Present = std::max(Present, static_cast<int>(Index) + 1);
  }
  return Present;
}

std::vector<TFormParam> ReadFormParams(const TParamList& List, int Frame, const std::string& Form) {
  std::vector<TFormParam> FormParams;
  const int Stored = List.IntValue("paramscount", 0);
  const int Count = PresentParamsCount(List, Stored);
  if (Count < Stored)
    ReportWarnings("The stored paramscount " + std::to_string(Stored) + " is more than the " +
                   std::to_string(Count) + " form assignments present; those are used");
  for (int I = 0; I < Count; ++I) {
    std::vector<std::string> Items = CommaTextSplit(List.Values(FormParamKey(I)));
    Items.resize(std::max<size_t>(Items.size(), 4));
    TFormParam Param;
    Param.Frame = Frame;
    Param.Form = Form;
    Param.Field = ExpandVariables(Items[0]);
    Param.FieldNum = StrToIntDef(Items[1], 0);
    Param.FieldType = static_cast<TFormFieldType>(StrToIntDef(Items[2], 0));
    Param.Value = Items[3];
    // Assignments stored in plain text by older tasks are used as they stand.
    std::string Plain;
    if (Param.FieldType == fftPassword && DecipherPassword(Param.Value, Plain))
      Param.Value = Plain;
    ExpandFormParamValue(Param);
    FormParams.push_back(std::move(Param));
  }
  return FormParams;
}

} // namespace

bool ExecFillForm(TAFActionParams& Params) {
  const TParamList List(Params);
  const TCommonOptions Options = ReadCommonOptions(List, waFillForm);
  const int Frame = StrToIntDef(ExpandVariables(List.Values("frame")), -1);
  const std::string Form = ExpandVariables(List.Values("form"));
  const std::vector<TFormParam> FormParams = ReadFormParams(List, Frame, Form);
  const bool Submit = List.BoolValue("submit", true);
  const bool ClickButton = List.BoolValue("clickbutton", false);
  const std::string FormButton = ExpandVariables(List.Values("formbutton"));
  const bool WaitForLoad = List.BoolValue("waitforload", true);
  const TPageCondition Condition = ReadPageCondition(List);

  TCEFObject* Session = AcquireTaskSession(Params.TaskID, Options);
  if (!Session)
    return false;
  TActionFinish Finish(Session, Params, Options.Keep);
  ApplyCommonOptions(Session, waFillForm, Options);

  bool Result = OpenAddress(Session, Params.TaskID, Options.Address);
  // Every field is tried, so that the step names all it could not set; a form left half
  // filled is never submitted.
  bool Filled = true;
  for (const TFormParam& Param : FormParams) {
    if (!Session->SetFormElement(Param.Frame, Param.Form, Param.Field, Param.FieldNum,
                                 Param.FieldType, Param.Value)) {
      ReportStepError(Params.TaskID, 3,
                      "Can not set field \"" + Param.Field +
                          "\" with message: " + Session->LastError());
      Filled = false;
    }
  }
  if (!Filled)
    return false;

  if (Submit) {
    Result = Session->SubmitForm(Frame, Form, true);
    if (!Result)
      ReportStepError(Params.TaskID, 3, Session->LastError());
  } else if (ClickButton) {
    Result = Session->ButtonClick(Frame, Form, FormButton, WaitForLoad);
    if (!Result)
      ReportStepError(Params.TaskID, 3, Session->LastError());
  }
  // The step is done when the page shows what the user waits for.
  if (Result && !AwaitPageCondition(Session, Condition)) {
    ReportStepError(Params.TaskID, 3, ActionErrorText(Session->LastError()));
    Result = false;
  }
  return Result;
}

void DescrFillForm(TAFActionParams& Params, std::string& Descr) {
  const TParamList List(Params);
  std::string Address = List.Values("address");
  if (Address.empty())
    Address = "current page";
  const std::string Until = ConditionText(ReadPageCondition(List));
  if (!Until.empty())
    Address += "; until " + Until;
  Descr += " (" + Address + ")";
}
