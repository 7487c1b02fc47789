#pragma once
// Every use of the sound device goes through CreateSoundObject and FreeSoundObject, which hold
// the sound guard (one lock per loaded plug-in) for the whole use, so actions of tasks that run
// on several threads reach the device one after the other. TSoundScope binds both to a scope,
// so every path that creates also frees, exactly once.
#include <string>

#include "uMasterAudiomix.h"

// Takes the sound guard (waiting while another thread holds it), then returns an initialised
// object, or nullptr when the device is not reachable, with the reason in Reason. The guard
// stays taken in both cases, also when making the object fails with an exception (nullptr and
// the reason then). Never call it twice on one thread without FreeSoundObject between.
TMasterAudiomix* CreateSoundObject(std::string& Reason);
// Frees Sound (nullptr allowed) and releases the sound guard.
void FreeSoundObject(TMasterAudiomix* Sound);

class TSoundScope {
public:
  TSoundScope() : FSound(CreateSoundObject(FReason)) {}
  ~TSoundScope() { FreeSoundObject(FSound); }
  TSoundScope(const TSoundScope&) = delete;
  TSoundScope& operator=(const TSoundScope&) = delete;

  // nullptr when the device was not reachable.
  TMasterAudiomix* Sound() const { return FSound; }
  const std::string& Reason() const { return FReason; }

private:
  std::string FReason;
  TMasterAudiomix* FSound;
};

struct TAFActionParams;

// Reports that the device was not reachable: the task's error "Can't create sound object" with
// code 1, then the reason Scope found as one more error line. Returns false, the action's
// result.
bool ReportNoSoundObject(const TAFActionParams& Params, const TSoundScope& Scope);

// The actions "Sound Volume Up" and "Sound Volume Down": one step of the device's own steps.
bool ExecVolumeUp(TAFActionParams& Params);
bool ExecVolumeDown(TAFActionParams& Params);
