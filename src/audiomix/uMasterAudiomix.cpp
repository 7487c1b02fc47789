/*
 * Wraps one endpoint connection for the actions and turns its failures into neutral results: reads
 * give zero, writes do nothing. The constructor connects, so callers check Inited before use.
 */
#include "uMasterAudiomix.h"

#include "uEndpointVolume.h"

TMasterAudiomix::TMasterAudiomix() {
  Init();
}

TMasterAudiomix::~TMasterAudiomix() = default;

bool TMasterAudiomix::Init() {
  auto Control = std::make_unique<TEndpointVolume>();
  if (Control->Open()) {
    FVolControl = std::move(Control);
    FLastError.clear();
  } else {
    FVolControl.reset();
    // Control still owns the endpoint here, because only the success branch moves it away.
    FLastError = Control->LastError();
  }
  // FInited being true implies a non-null FVolControl; the methods below rely on that before they
  // dereference it.
  FInited = FVolControl != nullptr;
  return FInited;
}

float TMasterAudiomix::Volume() {
  float Value = 0.0f;
  if (FInited)
    FVolControl->GetVolume(Value);
  return Value;
}

void TMasterAudiomix::SetVolume(float Value) {
  if (FInited)
    FVolControl->SetVolume(Value);
}

int32_t TMasterAudiomix::Mute() {
  bool Muted = false;
  if (FInited)
    FVolControl->GetMute(Muted);
  return Muted ? 1 : 0;
}

void TMasterAudiomix::SetMute(int32_t Value) {
  if (FInited)
    FVolControl->SetMute(Value != 0);
}

void TMasterAudiomix::VolumeUp() {
  if (FInited)
    FVolControl->VolumeStepUp();
}

void TMasterAudiomix::VolumeDown() {
  if (FInited)
    FVolControl->VolumeStepDown();
}
