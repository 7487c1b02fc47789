/*
 * Builds the plug-in's action list and routes the host's calls to the routines that do the work.
 * The constructor adds one action per table row and gives each the same five handlers, which
 * forward to this module's methods. Those methods tell the actions apart only by Sender.Index(),
 * so a row's place in the table decides which routine runs. The module itself holds no state
 * between calls.
 */
#include "uSoundDM.h"

#include "dialogs/uGetMuteForm.h"
#include "dialogs/uGetVolumeForm.h"
#include "dialogs/uSetMuteForm.h"
#include "dialogs/uSetVolumeForm.h"
#include "uCommonSound.h"
#include "uGetMute.h"
#include "uGetVolume.h"
#include "uSetMute.h"
#include "uSetVolume.h"
#include "uSoundIcons.h"

TAudiomixDM::TAudiomixDM() {
  Plugin.SetDescription("Sound Volume");
  Plugin.SetID(1206643465);
  Plugin.Icon.LoadFromData(IconAudiomixPng);
  Plugin.OnAbout = ShowVersionAbout;

  // The rows must stand in the order of TSoundAction: the third row gets index 2, which the
  // switches below read as saSetMute. A row inserted in the middle without the same change to the
  // enum would run the wrong routine.
  struct {
    const char* ID;
    const char* Name;
    // A reference, so that the table does not copy the picture bytes.
    const std::vector<uint8_t>& Picture;
  } const Actions[] = {
      {"A_SET_SOUNDVOL", "Set Volume Level", IconAudiomixPng},
      {"A_GET_SOUNDVOL", "Get Volume Level", IconAudiomixPng},
      {"A_SET_MUTE", "Set Mute Status", IconMutePng},
      {"A_GET_MUTE", "Get Mute Status", IconMutePng},
      {"A_UP_SOUNDVOL", "Sound Volume Up", IconVolumeUpPng},
      {"A_DOWN_SOUNDVOL", "Sound Volume Down", IconVolumeDownPng},
  };
  for (const auto& Item : Actions) {
    TAction& Action = Plugin.Actions.Add();
    Action.SetActionID(Item.ID);
    Action.SetName(Item.Name);
    Action.Icon.LoadFromData(Item.Picture);
    Action.AllowNTService = true;
    Action.Indent = 0;
    Action.ActionType = atSimple;
    // The handlers capture this, so the module must stay alive and at the same address as long as
    // the host can call an action.
    Action.OnExecAction = [this](TAction& Sender, TAFActionParams& Params) {
      return ActionExec(Sender, Params);
    };
    Action.OnConfigAction = [this](TAction& Sender, TAFActionParams& Params) {
      return ActionConfig(Sender, Params);
    };
    Action.OnActionDescr = [this](TAction& Sender, TAFActionParams& Params, std::string& Descr) {
      ActionDescr(Sender, Params, Descr);
    };
    Action.OnActionDelete = [this](TAction& Sender, TAFActionParams& Params) {
      ActionDelete(Sender, Params);
    };
    Action.OnJobStop = [this](TAction& Sender, TAFActionParams& Params) {
      ActionJobStop(Sender, Params);
    };
  }
}

// The result of the action's routine goes back to the host unchanged; an index outside the enum
// counts as a failed step.
bool TAudiomixDM::ActionExec(TAction& Sender, TAFActionParams& Params) {
  switch (Sender.Index()) {
  case saSetVolume:
    return ExecSetVolume(Params);
  case saGetVolume:
    return ExecGetVolume(Params);
  case saSetMute:
    return ExecSetMute(Params);
  case saGetMute:
    return ExecGetMute(Params);
  case saVolumeUp:
    return ExecVolumeUp(Params);
  case saVolumeDown:
    return ExecVolumeDown(Params);
  default:
    return false;
  }
}

bool TAudiomixDM::ActionConfig(TAction& Sender, TAFActionParams& Params) {
  switch (Sender.Index()) {
  case saSetVolume:
    return ConfigSetVolume(Params);
  case saGetVolume:
    return ConfigGetVolume(Params);
  case saSetMute:
    return ConfigSetMute(Params);
  case saGetMute:
    return ConfigGetMute(Params);
  case saVolumeUp:
  case saVolumeDown:
    return true;
  default:
    return false;
  }
}

// For the two step actions and unknown indexes Descr is left exactly as the caller passed it.
void TAudiomixDM::ActionDescr(TAction& Sender, TAFActionParams& Params, std::string& Descr) {
  switch (Sender.Index()) {
  case saSetVolume:
    DescrSetVolume(Params, Descr);
    break;
  case saGetVolume:
    DescrGetVolume(Params, Descr);
    break;
  case saSetMute:
    DescrSetMute(Params, Descr);
    break;
  case saGetMute:
    DescrGetMute(Params, Descr);
    break;
  default:
    break;
  }
}

// The sound actions keep nothing beyond one execution.
void TAudiomixDM::ActionDelete(TAction&, TAFActionParams&) {}

// A stop request does nothing here, so a step that is running goes on to its own end.
void TAudiomixDM::ActionJobStop(TAction&, TAFActionParams&) {}

KV_PLUGIN_DATA_MODULE(TAudiomixDM)
