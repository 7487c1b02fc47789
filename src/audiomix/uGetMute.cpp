/*
 * Resolves the variable name first, reads the mute state under the sound guard and then stores it
 * as text in the variable.
 */
#include "uGetMute.h"

#include "AFPlugin.h"
#include "uCommonSound.h"
#include "uGetVolume.h"

bool ExecGetMute(TAFActionParams& Params) {
  const std::string Name = TargetVariableName(Params);
  if (Name.empty()) {
    ReportWarnings("Variable name is empty");
    return true;
  }
  bool Muted;
  {
    // The inner block ends the scope early, so the guard is released before SetVariable runs.
    TSoundScope Scope;
    if (!Scope.Sound())
      return ReportNoSoundObject(Params, Scope);
    Muted = Scope.Sound()->Mute() != 0;
  }
  SetVariable(Name, Muted ? "TRUE" : "FALSE", false);
  return true;
}

void DescrGetMute(TAFActionParams& Params, std::string& Descr) {
  Descr = "Get mute state to " + TargetVariableName(Params);
}
