/*
 * Sets the device volume from a percentage text whose variable references are expanded at run
 * time; the text is checked before the device is touched.
 */
#include "uSetVolume.h"

#include <algorithm>
#include <cmath>

#include "AFPlugin.h"
#include "uCommonSound.h"
#include "uText.h"

float PercentToScalar(int Percent) {
  return float(Percent / 100.0);
}

int ScalarToPercent(float Scalar) {
  // Rounding undoes float error: 0.29f times 100 is slightly below 29, and plain truncation would
  // give 28.
  return int(std::nearbyint(double(Scalar) * 100.0));
}

bool ExecSetVolume(TAFActionParams& Params) {
  const std::string Text = ExpandVariables(TParamList(Params).Values("volume"));
  int Percent;
  if (!TryStrToIntLenient(Text, Percent)) {
    ReportWarnings("Value is not a number. Sound volume was not changed.");
    return true;
  }
  // Out-of-range numbers are accepted and limited: 150 sets 100.
  Percent = std::clamp<int32_t>(Percent, 0, 100);
  TSoundScope Scope;
  if (!Scope.Sound())
    return ReportNoSoundObject(Params, Scope);
  Scope.Sound()->SetVolume(PercentToScalar(Percent));
  return true;
}

void DescrSetVolume(TAFActionParams& Params, std::string& Descr) {
  Descr = "Set sound volume to " + TParamList(Params).Values("volume") + "%";
}
