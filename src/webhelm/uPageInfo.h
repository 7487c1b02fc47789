#pragma once
// The page model: the form fields and links of one page as Helmview reports them, so that the
// settings dialogs can offer forms, fields, buttons and links to pick instead of typing them.
// The actions work on Helmview's answers directly and do not need it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uCEFClass.h" // TCEFObject, TFormFieldType

// The name shown to the user: "Edit", "Memo", "Select one", "Multiselect", "Checkbox",
// "Radio button", "Hidden", "Password", "Button"; only the lower 7 bits of the ordinal are
// looked at, and any other value reads "UNKNOWN".
std::string FieldTypeName(TFormFieldType FieldType);
// Classifies a field by its tag name (INPUT, SELECT, TEXTAREA, ...) and its type attribute,
// both compared without regard to case. A password input is fftPassword, so that a value
// recorded from it is masked and stored enciphered.
TFormFieldType FieldTypeFromTag(const std::string& Tag, const std::string& TypeText);

// One field of a form.
class TFormElement {
public:
  // A field from one GETFORMS record ("form|name|field|name|tag|type|value"). Fetches the
  // options of select fields through CefObj (which is not owned); when that fails the options
  // stay empty and nothing is reported.
  static std::unique_ptr<TFormElement> CreateFromLine(TCEFObject* CefObj, int Frame,
                                                      const std::string& Line);

  int Frame() const { return FFrame; }
  int FormNum() const { return FFormNum; }
  const std::string& FormName() const { return FFormName; }
  int FieldNum() const { return FFieldNum; }
  const std::string& FieldName() const { return FFieldName; }
  // How many fields earlier in the same model bear exactly the same name (0 for the first).
  int FieldOrderNum() const { return FFieldOrderNum; }
  TFormFieldType FieldType() const { return FFieldType; }
  // "1"/"0" for check boxes and radio buttons; each selected option text followed by ";" for
  // multi-selects; the current value otherwise.
  const std::string& FieldValue() const { return FFieldValue; }
  const std::vector<std::string>& Options() const { return FOptions; }

private:
  friend class TPageInfo;
  TFormElement() = default;
  TCEFObject* FCefObj = nullptr;
  int32_t FFrame = -1;
  std::string FFieldValue;
  TFormFieldType FFieldType = fftEdit;
  std::string FFormName;
  std::string FFieldName;
  int32_t FFormNum = 0;
  int32_t FFieldNum = 0;
  std::vector<std::string> FOptions;
  int32_t FFieldOrderNum = 0;
};

// One link: the frame it was found in, its address and its text.
class TLinkElement {
public:
  TLinkElement(int Frame, std::string Link, std::string Text)
      : FFrame(Frame), FLink(std::move(Link)), FText(std::move(Text)) {}
  int Frame() const { return FFrame; }
  const std::string& Link() const { return FLink; }
  const std::string& Text() const { return FText; }

private:
  int32_t FFrame;
  std::string FLink;
  std::string FText;
};

using TFormElements = std::vector<std::unique_ptr<TFormElement>>;
using TLinkElements = std::vector<std::unique_ptr<TLinkElement>>;

// The model of the page a session shows. Frame -1 is the page itself, 0 and up its frames.
class TPageInfo {
public:
  explicit TPageInfo(TCEFObject* CefObj) : FCefObj(CefObj) {}

  // Replace Forms (Links) with those of one frame, or of the page and all its frames in order
  // (single frames that fail are skipped). False when the one frame cannot be read (the reason
  // is the session's LastError) or when the frame count cannot be read (copied to LastError).
  bool GetForms(bool AllFrames, int Frame);
  bool GetLinks(bool AllFrames, int Frame);
  // Replace HTML (Text) with the frame's; on failure it stays empty and LastError says why.
  bool GetHTML(int Frame);
  bool GetText(int Frame);

  const TFormElements& Forms() const { return FForms; }
  const TLinkElements& Links() const { return FLinks; }
  const std::string& Text() const { return FText; }
  const std::string& HTML() const { return FHTML; }
  const std::string& LastError() const { return FLastError; }

  // One frame's GETFORMS answer (records separated by form feeds) appended to Forms, each
  // field's order number counted over the fields Forms already holds. CefObj fetches the
  // options of select fields, as in TFormElement::CreateFromLine.
  static void AddForms(TCEFObject* CefObj, int Frame, const std::string& Answer,
                       TFormElements& Forms);
  // One frame's GETLINKS answer (one "address|text" line per link) appended to Links.
  static void AddLinks(int Frame, const std::string& Answer, TLinkElements& Links);

private:
  TCEFObject* FCefObj;
  std::string FHTML;
  std::string FText;
  TFormElements FForms;
  TLinkElements FLinks;
  std::string FLastError;

  bool ReadFrameForms(int Frame);
  bool ReadFrameLinks(int Frame);
};
