#pragma once
// The action "Set Mute Status": key mode, "0" mute on, "1" mute off, "2" toggle; taken
// literally. A missing, non-numeric or out-of-range mode counts as 0.
#include <string>

#include "AFTypes.h"

enum TMuteMode { mmMuteOn = 0, mmMuteOff = 1, mmToggle = 2 };

// The stored mode by the rule above.
TMuteMode StoredMuteMode(const TAFActionParams& Params);
bool ExecSetMute(TAFActionParams& Params);
// "Set mute ON", "Set mute OFF" or "Toggle mute".
void DescrSetMute(TAFActionParams& Params, std::string& Descr);
