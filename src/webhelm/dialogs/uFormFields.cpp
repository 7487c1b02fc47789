/*
 * Holds the shared matching and naming rules for page fields, so that frame and form texts are
 * read alike wherever fields are picked.
 */
#include "uFormFields.h"

#include "uText.h"

namespace {

bool ReadNumber(const std::string& Text, int& Value) {
  // Two different defaults agree only when the text is a number.
  Value = StrToIntDef(Text, 0);
  // "7" gives 7 with both defaults, while "abc" gives 0 and 1, which differ.
  return Value == StrToIntDef(Text, 1);
}

} // namespace

int FrameNumber(const std::string& Text) {
  return StrToIntDef(Text, -1);
}

bool BelongsToForm(const TFormElement& Field, const std::string& Form, bool NotNumberIsFirst) {
  if (Field.FormName() == Form)
    return true;
  int Number = 0;
  if (!ReadNumber(Form, Number)) {
    if (!NotNumberIsFirst)
      return false;
    Number = 0;
  }
  return Field.FormNum() == Number;
}

std::string FieldCaption(const TFormElement& Field) {
  return Field.FieldName().empty() ? std::to_string(Field.FieldNum()) : Field.FieldName();
}
