/*
 * Applies the stored mute mode to the device, and describes it from the same StoredMuteMode, so
 * both agree on invalid values.
 */
#include "uSetMute.h"

#include "AFPlugin.h"
#include "uCommonSound.h"

TMuteMode StoredMuteMode(const TAFActionParams& Params) {
  const int Mode = TParamList(Params).IntValue("mode", 0);
  return Mode >= mmMuteOn && Mode <= mmToggle ? TMuteMode(Mode) : mmMuteOn;
}

bool ExecSetMute(TAFActionParams& Params) {
  const TMuteMode Mode = StoredMuteMode(Params);
  TSoundScope Scope;
  TMasterAudiomix* Sound = Scope.Sound();
  if (!Sound)
    return ReportNoSoundObject(Params, Scope);
  switch (Mode) {
  case mmMuteOn:
    Sound->SetMute(1);
    break;
  case mmMuteOff:
    Sound->SetMute(0);
    break;
  case mmToggle:
    // Reading and writing happen under one guard, so no other thread's sound action in this
    // plug-in comes between them.
    Sound->SetMute(Sound->Mute() != 0 ? 0 : 1);
    break;
  }
  return true;
}

void DescrSetMute(TAFActionParams& Params, std::string& Descr) {
  static const char* const Texts[] = {"Set mute ON", "Set mute OFF", "Toggle mute"};
  // StoredMuteMode returns 0 to 2, which keeps the index inside the array.
  Descr = Texts[StoredMuteMode(Params)];
}
