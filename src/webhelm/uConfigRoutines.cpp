/*
 * Keeps one set of configure routines for the process and calls them by index.
 */
#include "uConfigRoutines.h"

namespace {
TConfigRoutines Installed{};
}

void SetConfigRoutines(const TConfigRoutines& Routines) {
  Installed = Routines;
}

bool RunConfigRoutine(int Index, TAFActionParams& Params) {
  // The order here fixes which index runs which routine.
  const TConfigRoutine Routines[] = {Installed.FillForm, Installed.PageInfo, Installed.LinkClick,
                                     Installed.WaitForDone, Installed.Snapshot};
  if (Index < 0 || Index >= 5 || !Routines[Index])
    return false;
  return Routines[Index](Params);
}
