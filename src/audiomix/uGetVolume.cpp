/*
 * Reads the device volume as a whole percentage into a task variable. TargetVariableName also
 * serves the mute action and both descriptions, so the name is resolved alike everywhere.
 */
#include "uGetVolume.h"

#include "AFPlugin.h"
#include "uCommonSound.h"
#include "uSetVolume.h"
#include "uText.h"

std::string TargetVariableName(const TAFActionParams& Params) {
  return Trim(ExpandVariables(TParamList(Params).Values("varname")));
}

bool ExecGetVolume(TAFActionParams& Params) {
  const std::string Name = TargetVariableName(Params);
  if (Name.empty()) {
    ReportWarnings("Variable name is empty");
    return true;
  }
  std::string Percent;
  {
    // The guard is held just for the read; Percent outlives the block so that SetVariable runs
    // after the release.
    TSoundScope Scope;
    if (!Scope.Sound())
      return ReportNoSoundObject(Params, Scope);
    Percent = std::to_string(ScalarToPercent(Scope.Sound()->Volume()));
  }
  SetVariable(Name, Percent, false);
  return true;
}

void DescrGetVolume(TAFActionParams& Params, std::string& Descr) {
  Descr = "Get sound volume to " + TargetVariableName(Params);
}
