#pragma once
// Master volume and mute switch of the default output device. Nothing is cached between
// actions: each action creates a fresh object (through CreateSoundObject of uCommonSound),
// which looks the device up anew, does one thing with it and is freed again.
#include <cstdint>
#include <memory>
#include <string>

class TEndpointVolume;

class TMasterAudiomix {
public:
  // Runs Init.
  TMasterAudiomix();
  ~TMasterAudiomix();
  TMasterAudiomix(const TMasterAudiomix&) = delete;
  TMasterAudiomix& operator=(const TMasterAudiomix&) = delete;

  // Connects to the default output device; whether that worked. Reports nothing itself; the
  // reason of a failure stays in LastError.
  bool Init();
  bool Inited() const { return FInited; }
  const std::string& LastError() const { return FLastError; }

  // The volume scalar, 0.0 .. 1.0; 0.0 when not inited or the read fails.
  float Volume();
  // Nothing when not inited; a failed write changes nothing and is not reported.
  void SetVolume(float Value);
  // The device's mute state as a 32-bit boolean (0 = not muted); 0 when not inited or the
  // read fails.
  int32_t Mute();
  // Any non-zero value mutes.
  void SetMute(int32_t Value);
  // One step of the device's own volume steps; nothing at the end of the range or when not
  // inited.
  void VolumeUp();
  void VolumeDown();

private:
  std::unique_ptr<TEndpointVolume> FVolControl;
  bool FInited = false;
  std::string FLastError;
};
