#pragma once
// The action "Get Volume Level": key varname, the task variable that receives the volume in
// percent (variable references allowed, expanded when the action runs and when described).
#include <string>

#include "AFTypes.h"

// Writes the device's volume, 0 .. 100, to the variable. An empty name only warns "Variable
// name is empty" and leaves the device untouched; an unreachable device fails the step.
bool ExecGetVolume(TAFActionParams& Params);
// "Get sound volume to <varname expanded and trimmed>".
void DescrGetVolume(TAFActionParams& Params, std::string& Descr);

// The variable name of a Get action: varname expanded, blanks trimmed at both ends.
std::string TargetVariableName(const TAFActionParams& Params);
