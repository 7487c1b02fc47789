#pragma once
// The settings dialogs need Qt, so they live in their own library (dialogs/) outside this core;
// the plug-in's entry hands their configure routines to the core here. A core linked without
// them (as the action tests link it) has none: configuring changes nothing and returns false.
#include "AFTypes.h"

// Shows the action's settings dialog on Params; true with the block replaced on OK.
using TConfigRoutine = bool (*)(TAFActionParams& Params);

// The routines by action index (TWebhelmAction order).
struct TConfigRoutines {
  TConfigRoutine FillForm;
  TConfigRoutine PageInfo;
  TConfigRoutine LinkClick;
  TConfigRoutine WaitForDone;
  TConfigRoutine Snapshot;
};

void SetConfigRoutines(const TConfigRoutines& Routines);
// The configure routine of the action at Index; false for an index outside 0 .. 4 or when no
// routines were handed over.
bool RunConfigRoutine(int Index, TAFActionParams& Params);
