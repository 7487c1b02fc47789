#pragma once
// "CEF Fill Web Form": opens a page (or takes the one the task's browser shows), puts values
// into the fields of one form in one frame, then submits the form or clicks one of its buttons.
//
// Its own options: frame (expanded, -1 = the page itself, also for text that is not a number),
// form (expanded: a name, or the form's number when it has none), paramscount, one assignment
// per index under "param" + 4 upper-case hex digits (param0000 ... param000A ...), submit
// (default 1), clickbutton (default 0, only when submit is 0), formbutton (expanded),
// waitforload (default 1, for the button click). An assignment is the comma text of field name,
// field number (which of the fields with that name), field type (ordinal) and value; memo and
// multi-select values are comma texts themselves, password values are enciphered like the
// password option.
#include <cstdint>
#include <string>

#include "AFTypes.h"
#include "uCEFClass.h"

struct TFormParam {
  int32_t Frame = -1;
  std::string Form;
  std::string Field;
  int32_t FieldNum = 0;
  TFormFieldType FieldType = fftEdit;
  std::string Value;
};

// "param0000" for Index 0, "param000A" for Index 10.
std::string FormParamKey(int Index);
// Expands the variables of the value; for memos and multi-selects item by item, and an item
// whose expansion holds line breaks becomes several items. Empty multi-select items are left
// out: none names an option.
void ExpandFormParamValue(TFormParam& Param);

bool ExecFillForm(TAFActionParams& Params);
// "CEF Fill Web Form (address)", "(current page)" without an address.
void DescrFillForm(TAFActionParams& Params, std::string& Descr);
