/*
 * Turns Helmview's text answers into lists of form fields and links. Form records are split at
 * form feeds and links at line ends, then each at '|', with missing pieces filled in as empty.
 * GetForms and GetLinks clear their list and read one frame, or the page and then its frames;
 * AddForms and AddLinks only append, so the results of several frames join up. Reading forms can
 * send further requests, as the options of each select field are fetched separately.
 */
#include "uPageInfo.h"

#include "uStringLists.h"
#include "uText.h"

std::string FieldTypeName(TFormFieldType FieldType) {
  // The mask drops bit 7 and above, so 0x85 and 0x05 give the same name.
  switch (static_cast<int32_t>(FieldType) & 0x7F) {
  case fftEdit:
    return "Edit";
  case fftMemo:
    return "Memo";
  case fftSelectOne:
    return "Select one";
  case fftMultiselect:
    return "Multiselect";
  case fftCheckBox:
    return "Checkbox";
  case fftRadioBtn:
    return "Radio button";
  case fftHidden:
    return "Hidden";
  case fftPassword:
    return "Password";
  case fftButton:
    return "Button";
  default:
    return "UNKNOWN";
  }
}

TFormFieldType FieldTypeFromTag(const std::string& Tag, const std::string& TypeText) {
  const std::string T = UpperCase(Tag), Kind = UpperCase(TypeText);
  if (T == "INPUT") {
    if (Kind == "HIDDEN")
      return fftHidden;
    if (Kind == "TEXT")
      return fftEdit;
    if (Kind == "PASSWORD")
      return fftPassword;
    if (Kind == "SUBMIT" || Kind == "RESET" || Kind == "BUTTON")
      return fftButton;
    if (Kind == "RADIO")
      return fftRadioBtn;
    if (Kind == "CHECKBOX")
      return fftCheckBox;
    // Types without a case of their own, such as "email" or "date", and a missing type are all
    // taken as plain edit fields.
    return fftEdit;
  }
  // "select-multiple" is the type the DOM reports for a select with the multiple attribute; any
  // other type text means a single choice.
  if (T == "SELECT")
    return Kind == "SELECT-MULTIPLE" ? fftMultiselect : fftSelectOne;
  if (T == "TEXTAREA")
    return fftMemo;
  return fftEdit;
}

std::unique_ptr<TFormElement> TFormElement::CreateFromLine(TCEFObject* CefObj, int Frame,
                                                           const std::string& Line) {
  // For example "0|login|2|user|INPUT|text|ann" becomes field 2, "user", of form 0, "login": an
  // edit field holding "ann".
  std::vector<std::string> Pieces = SplitStrict(Line, '|');
  for (std::string& Piece : Pieces)
    Piece = Trim(Piece);
  // Pieces 0 to 6 are read below without further checks, so a short record is padded to seven; a
  // longer one keeps its length.
  Pieces.resize(std::max<size_t>(Pieces.size(), 7));

  std::unique_ptr<TFormElement> Element(new TFormElement);
  Element->FCefObj = CefObj;
  Element->FFrame = Frame;
  Element->FFormNum = StrToIntDef(Pieces[0], 0);
  Element->FFormName = Pieces[1];
  Element->FFieldNum = StrToIntDef(Pieces[2], 0);
  Element->FFieldName = Pieces[3];
  Element->FFieldType = FieldTypeFromTag(Pieces[4], Pieces[5]);
  Element->FFieldValue = Pieces[6];

  // Without a session the field is still built, only without options. The request names form and
  // field by number, as names may be empty or occur twice.
  if (CefObj && (Element->FFieldType == fftSelectOne || Element->FFieldType == fftMultiselect)) {
    std::string Options;
    if (CefObj->GetSelectOptions(Frame, std::to_string(Element->FFormNum),
                                 std::to_string(Element->FFieldNum), Options))
      Element->FOptions = SplitStrict(Options, ';');
  }
  return Element;
}

void TPageInfo::AddForms(TCEFObject* CefObj, int Frame, const std::string& Answer,
                         TFormElements& Forms) {
  for (const std::string& Piece : SplitStrict(Answer, '\f')) {
    const std::string Record = Trim(Piece);
    // A blank piece, such as the one after a closing form feed, is no field.
    if (Record.empty())
      continue;
    std::unique_ptr<TFormElement> Element = TFormElement::CreateFromLine(CefObj, Frame, Record);
    // The new field is compared before it is added, or it would count itself. Three fields named
    // "tag" get 0, 1 and 2, even when they come from different frames.
    for (const auto& Earlier : Forms)
      if (Earlier->FFieldName == Element->FFieldName)
        ++Element->FFieldOrderNum;
    Forms.push_back(std::move(Element));
  }
}

void TPageInfo::AddLinks(int Frame, const std::string& Answer, TLinkElements& Links) {
  for (const std::string& Line : SplitLines(Answer)) {
    if (Trim(Line).empty())
      continue;
    // The blank test looks at a trimmed copy, so address and text keep their outer blanks, unlike
    // the pieces of a form record.
    std::vector<std::string> Pieces = SplitStrict(Line, '|');
    Pieces.resize(std::max<size_t>(Pieces.size(), 2));
    Links.push_back(std::make_unique<TLinkElement>(Frame, Pieces[0], Pieces[1]));
  }
}

bool TPageInfo::ReadFrameForms(int Frame) {
  std::string Answer;
  if (!FCefObj->GetForms(Frame, Answer))
    return false;
  AddForms(FCefObj, Frame, Answer, FForms);
  return true;
}

bool TPageInfo::ReadFrameLinks(int Frame) {
  std::string Answer;
  if (!FCefObj->GetLinks(Frame, Answer))
    return false;
  AddLinks(Frame, Answer, FLinks);
  return true;
}

bool TPageInfo::GetForms(bool AllFrames, int Frame) {
  // Cleared before anything can fail, so a failed read leaves an empty list and not the fields of
  // an earlier page.
  FForms.clear();
  if (!AllFrames)
    return ReadFrameForms(Frame);
  int Count = 0;
  if (!FCefObj->GetFrameCount(Count)) {
    FLastError = FCefObj->LastError();
    return false;
  }
  // A count of 2 reads -1, 0 and 1. Results are ignored here, so true with an empty list is
  // possible.
  for (int F = -1; F < Count; ++F)
    ReadFrameForms(F);
  return true;
}

bool TPageInfo::GetLinks(bool AllFrames, int Frame) {
  FLinks.clear();
  if (!AllFrames)
    return ReadFrameLinks(Frame);
  int Count = 0;
  if (!FCefObj->GetFrameCount(Count)) {
    FLastError = FCefObj->LastError();
    return false;
  }
  // Frames are read in the same order as for forms, and a frame that fails adds no links.
  for (int F = -1; F < Count; ++F)
    ReadFrameLinks(F);
  return true;
}

bool TPageInfo::GetHTML(int Frame) {
  FHTML.clear();
  if (FCefObj->GetHTML(Frame, FHTML))
    return true;
  // Drops whatever the failed call may have put in, so that a partial page is never taken for the
  // whole.
  FHTML.clear();
  FLastError = FCefObj->LastError();
  return false;
}

// Works like GetHTML but on its own field, so reading the text leaves HTML read earlier in place.
bool TPageInfo::GetText(int Frame) {
  FText.clear();
  if (FCefObj->GetText(Frame, FText))
    return true;
  FText.clear();
  FLastError = FCefObj->LastError();
  return false;
}
