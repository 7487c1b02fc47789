#pragma once
// The action "Get Mute Status": key varname as for "Get Volume Level"; the variable receives
// "TRUE" when the device is muted, else "FALSE".
#include <string>

#include "AFTypes.h"

bool ExecGetMute(TAFActionParams& Params);
// "Get mute state to <varname expanded and trimmed>".
void DescrGetMute(TAFActionParams& Params, std::string& Descr);
