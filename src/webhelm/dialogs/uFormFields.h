#pragma once
// How the Fill Web Form dialogs pick fields out of the page model.
#include <string>

#include "uPageInfo.h"

// The frame box's text as a frame number: any text that is not a number ("The page", nothing)
// means -1, the page itself.
int FrameNumber(const std::string& Text);
// A field belongs to the form box's Form when its form name equals Form exactly, or else when
// Form read as a number is the field's form number. A Form that is not a number matches no form
// number, unless NotNumberIsFirst (the rule of "Fill the List"), where it stands for form 0.
bool BelongsToForm(const TFormElement& Field, const std::string& Form, bool NotNumberIsFirst);
// How a field is listed: its name, or its field number when it has none.
std::string FieldCaption(const TFormElement& Field);
