#pragma once
// The action "Set Volume Level": key volume, the volume in percent (variable references
// allowed, expanded when the action runs).
#include <string>

#include "AFTypes.h"

// Sets the device's volume to the percentage in volume, clamped to 0 .. 100. A value that is
// not a number after expansion only warns "Value is not a number. Sound volume was not
// changed." and leaves the device untouched; an unreachable device fails the step.
bool ExecSetVolume(TAFActionParams& Params);
// "Set sound volume to <volume as stored>%".
void DescrSetVolume(TAFActionParams& Params, std::string& Descr);

// The scalar of a whole percentage, rounded once to single precision.
float PercentToScalar(int Percent);
// The percentage of a scalar, rounded to the nearest integer with halves to even.
int ScalarToPercent(float Scalar);
