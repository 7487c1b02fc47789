#pragma once
// "CEF Wait for Done": shows the browser window to the user and waits, without a time limit,
// until the user presses Helmview's Done button (after logging in by hand, for instance). It has
// no options of its own.
#include "AFTypes.h"

bool ExecWaitForDone(TAFActionParams& Params);
