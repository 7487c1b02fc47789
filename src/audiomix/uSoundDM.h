#pragma once
// The data module of the sound plug-in: its plug-in component with the six sound actions, and
// the handlers that route the host's calls by action index to the actions' routines.
#include <string>

#include "AFPlugin.h"

// Action indexes, the order the host sees the actions in.
enum TSoundAction {
  saSetVolume = 0,
  saGetVolume = 1,
  saSetMute = 2,
  saGetMute = 3,
  saVolumeUp = 4,
  saVolumeDown = 5
};

class TAudiomixDM : public TAFDataModule {
public:
  TAudiomixDM();

  bool ActionExec(TAction& Sender, TAFActionParams& Params);
  // Shows the action's settings dialog; the step actions have none and accept at once.
  bool ActionConfig(TAction& Sender, TAFActionParams& Params);
  // The step actions keep their names as descriptions.
  void ActionDescr(TAction& Sender, TAFActionParams& Params, std::string& Descr);
  void ActionDelete(TAction& Sender, TAFActionParams& Params);
  void ActionJobStop(TAction& Sender, TAFActionParams& Params);
};
