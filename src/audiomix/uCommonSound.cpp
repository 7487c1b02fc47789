#include "uCommonSound.h"

#include <memory>
#include <mutex>
#include <new>

#include "AFPlugin.h"

namespace {
std::mutex SoundGuard;
}

TMasterAudiomix* CreateSoundObject(std::string& Reason) {
  SoundGuard.lock();
  // The guard is released by FreeSoundObject only: a creation that throws must still end in
  // a result, or the caller never gets to free and every later sound action blocks.
  try {
    auto Sound = std::make_unique<TMasterAudiomix>();
    if (Sound->Inited()) {
      Reason.clear();
      return Sound.release();
    }
    Reason = Sound->LastError();
  } catch (const std::bad_alloc&) {
    Reason = "Not enough memory for the sound object";
  } catch (const std::exception& Error) {
    Reason = Error.what();
  }
  return nullptr;
}

void FreeSoundObject(TMasterAudiomix* Sound) {
  delete Sound;
  SoundGuard.unlock();
}

bool ReportNoSoundObject(const TAFActionParams& Params, const TSoundScope& Scope) {
  ReportError(Params.TaskID, 1, "Can't create sound object");
  if (!Scope.Reason().empty())
    LogInfo(itError, Scope.Reason());
  return false;
}

static bool ExecStep(TAFActionParams& Params, bool Up) {
  TSoundScope Scope;
  if (!Scope.Sound())
    return ReportNoSoundObject(Params, Scope);
  if (Up)
    Scope.Sound()->VolumeUp();
  else
    Scope.Sound()->VolumeDown();
  return true;
}

bool ExecVolumeUp(TAFActionParams& Params) {
  return ExecStep(Params, true);
}

bool ExecVolumeDown(TAFActionParams& Params) {
  return ExecStep(Params, false);
}
