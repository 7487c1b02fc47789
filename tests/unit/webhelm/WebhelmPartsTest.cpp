/*
 * Checks the small text conversions behind the form and page information dialogs: classifying form
 * fields, parsing field records, building parameter keys and turning link lists into
 * comma-separated lines. The tests are tables of input and expected output, without a browser or a
 * window. Field records build on the classification, since the tag and type inside a record decide
 * the type of the parsed field.
 */
#include <gtest/gtest.h>

#include "uCEFFillForm.h"
#include "uCEFPageInfoForm.h"
#include "uPageInfo.h"
#include "uWebhelmDM.h"

namespace {

// Tag and type are judged together: "submit" makes a button only under INPUT, while a BUTTON tag
// falls back to fftEdit, as do unlisted types such as "number" and empty input.
TEST(FieldTypes, ClassifiedByTagAndTypeIgnoringCase) {
  struct {
    const char* Tag;
    const char* Type;
    TFormFieldType Expected;
  } Cases[] = {
      {"INPUT", "text", fftEdit},
      {"input", "Hidden", fftHidden},
      {"INPUT", "password", fftPassword},
      {"INPUT", "submit", fftButton},
      {"INPUT", "reset", fftButton},
      {"INPUT", "button", fftButton},
      {"INPUT", "radio", fftRadioBtn},
      {"INPUT", "checkbox", fftCheckBox},
      {"INPUT", "number", fftEdit},
      {"SELECT", "select-one", fftSelectOne},
      {"SELECT", "SELECT-MULTIPLE", fftMultiselect},
      {"TEXTAREA", "textarea", fftMemo},
      {"BUTTON", "submit", fftEdit},
      {"", "", fftEdit},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FieldTypeFromTag(Case.Tag, Case.Type), Case.Expected) << Case.Tag << "/" << Case.Type;
}

TEST(FieldTypes, DisplayNamesLookAtTheLowerSevenBits) {
  EXPECT_EQ(FieldTypeName(fftRadioBtn), "Radio button");
  EXPECT_EQ(FieldTypeName(fftSelectOne), "Select one");
  // 131 & 127 is 3, so the top bit does not change the name. -1 leaves 127, which has no name,
  // just like 9.
  EXPECT_EQ(FieldTypeName(static_cast<TFormFieldType>(128 + 3)), "Multiselect");
  EXPECT_EQ(FieldTypeName(static_cast<TFormFieldType>(9)), "UNKNOWN");
  EXPECT_EQ(FieldTypeName(static_cast<TFormFieldType>(-1)), "UNKNOWN");
}

// A record reads form number, form name, field number, field name, tag, type and value, separated
// by "|". Missing parts become 0 or empty, numbers that cannot be read become 0, and blanks around
// a part are dropped.
TEST(PageModel, FieldRecordsOfEveryShape) {
  struct {
    const char* Record;
    int FormNum;
    const char* FormName;
    int FieldNum;
    const char* FieldName;
    TFormFieldType Type;
    const char* Value;
  } Cases[] = {
      {"0|login|2|user|INPUT|password|", 0, "login", 2, "user", fftPassword, ""},
      {"1||0|q|INPUT|number|42", 1, "", 0, "q", fftEdit, "42"},
      {"3|f", 3, "f", 0, "", fftEdit, ""},
      {"x|f|y|name|INPUT|checkbox|1", 0, "f", 0, "name", fftCheckBox, "1"},
      // A value holding "|" keeps only its first part.
      {" 2 | f | 5 | a | INPUT | text | left|right", 2, "f", 5, "a", fftEdit, "left"},
  };
  for (const auto& Case : Cases) {
    // The 1 is the frame number; it comes from the caller and not from the record.
    auto Field = TFormElement::CreateFromLine(nullptr, 1, Case.Record);
    EXPECT_EQ(Field->Frame(), 1);
    EXPECT_EQ(Field->FormNum(), Case.FormNum) << Case.Record;
    EXPECT_EQ(Field->FormName(), Case.FormName) << Case.Record;
    EXPECT_EQ(Field->FieldNum(), Case.FieldNum) << Case.Record;
    EXPECT_EQ(Field->FieldName(), Case.FieldName) << Case.Record;
    EXPECT_EQ(Field->FieldType(), Case.Type) << Case.Record;
    EXPECT_EQ(Field->FieldValue(), Case.Value) << Case.Record;
    EXPECT_EQ(Field->FieldOrderNum(), 0);
    EXPECT_TRUE(Field->Options().empty());
  }
}

TEST(FillForm, AssignmentKeysAreFourHexDigits) {
  EXPECT_EQ(FormParamKey(0), "param0000");
  EXPECT_EQ(FormParamKey(9), "param0009");
  // Digits are upper case and padded to four places: 10 is A in base 16, hence "000A".
  EXPECT_EQ(FormParamKey(10), "param000A");
  EXPECT_EQ(FormParamKey(255), "param00FF");
}

// Each "|" becomes a comma and line ends stay. A part holding a blank, comma or quote is put in
// quotes with its inner quotes doubled, so say "hi", twice turns into "say ""hi"", twice". An
// empty link text still leaves its comma.
TEST(PageInformation, LinksBecomeCommaLines) {
  struct {
    const char* Answer;
    const char* Expected;
  } Cases[] = {
      {"", ""},
      {"http://h/a|Home\r\n", "http://h/a,Home\r\n"},
      {"http://h/b|Two words\r\n", "http://h/b,\"Two words\"\r\n"},
      {"http://h/p|left|right\r\n", "http://h/p,left,right\r\n"},
      {"http://h/q|say \"hi\", twice\r\n", "http://h/q,\"say \"\"hi\"\", twice\"\r\n"},
      {"http://h/e|\r\nhttp://h/f|F\r\n", "http://h/e,\r\nhttp://h/f,F\r\n"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(LinksToCommaLines(Case.Answer), Case.Expected);
}

} // namespace
