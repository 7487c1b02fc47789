#include "uSetVolume.h"

#include <algorithm>
#include <cmath>

#include "AFPlugin.h"
#include "uCommonSound.h"

bool TryTextToInt(const std::string& Text, int32_t& Value) {
  size_t I = 0;
  while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t'))
    ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-'))
    Negative = Text[I++] == '-';
  int Base = 10;
  if (I < Text.size() && Text[I] == '$') {
    Base = 16;
    ++I;
  }
  if (I == Text.size())
    return false;
  int64_t Magnitude = 0;
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    int Digit;
    if (C >= '0' && C <= '9')
      Digit = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f')
      Digit = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F')
      Digit = C - 'A' + 10;
    else
      return false;
    Magnitude = Magnitude * Base + Digit;
    if (Magnitude > int64_t(INT32_MAX) + 1)
      return false;
  }
  const int64_t Signed = Negative ? -Magnitude : Magnitude;
  if (Signed > INT32_MAX || Signed < INT32_MIN)
    return false;
  Value = int32_t(Signed);
  return true;
}

float PercentToScalar(int Percent) {
  return float(Percent / 100.0);
}

int ScalarToPercent(float Scalar) {
  return int(std::nearbyint(double(Scalar) * 100.0));
}

bool ExecSetVolume(TAFActionParams& Params) {
  const std::string Text = ExpandVariables(TParamList(Params).Values("volume"));
  int32_t Percent;
  if (!TryTextToInt(Text, Percent)) {
    ReportWarnings("Value is not a number. Sound volume was not changed.");
    return true;
  }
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
