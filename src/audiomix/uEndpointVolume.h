#pragma once
// The thin endpoint layer: volume, mute switch and volume steps of the default output device
// (the sound server's default sink), over libpulse. One object is one connection to the
// server; it is meant to live for one action. It never starts a server, and neither the
// connection nor any request waits longer than the time-out for an answer, so a frozen server
// cannot hang a task. Failures return false and leave the reason in LastError.
#include <pulse/volume.h>

#include <cstdint>
#include <functional>
#include <string>

struct pa_mainloop;
struct pa_context;
struct pa_operation;

class TEndpointVolume {
public:
  static constexpr int DefaultTimeoutMs = 1000;
  // Steps of the range used when the device reports none that a user could tell apart (a
  // device with software volume reports 65537): 51 steps are 2 % each.
  static constexpr uint32_t FallbackSteps = 51;

  TEndpointVolume();
  ~TEndpointVolume();
  TEndpointVolume(const TEndpointVolume&) = delete;
  TEndpointVolume& operator=(const TEndpointVolume&) = delete;

  // Connects to the server named by the environment (PULSE_SERVER, client.conf or the user's
  // own) and looks up its default sink; later calls act on that sink. False when there is no
  // server, it does not answer within TimeoutMs, or it has no default sink.
  bool Open(int TimeoutMs = DefaultTimeoutMs);
  // The loudest channel as a scalar of the normal volume, 0.0 .. 1.0; louder reads as 1.0.
  bool GetVolume(float& Scalar);
  // Sets the loudest channel to Scalar (clamped to 0.0 .. 1.0) and keeps the channel balance.
  bool SetVolume(float Scalar);
  bool GetMute(bool& Muted);
  bool SetMute(bool Muted);
  // One step up (down) of the device's own steps, or of FallbackSteps when it reports no
  // usable ones: to the next step above (below) the current volume. At the top (bottom) the
  // volume stays where it is and the call succeeds.
  bool VolumeStepUp();
  bool VolumeStepDown();
  // The number of steps the step routines use for the device last read.
  uint32_t StepCount() const;
  const std::string& LastError() const { return FLastError; }

  // The step count used for a device that reports DeviceSteps: its own when each step is at
  // least 1 % of the range (2 .. 101 steps), else FallbackSteps.
  static uint32_t UsableSteps(uint32_t DeviceSteps);
  // The volume one step above (Up) or below Current on a grid of Steps steps from silent to
  // normal volume; Current itself when there is none.
  static pa_volume_t StepVolume(pa_volume_t Current, uint32_t Steps, bool Up);

private:
  bool WaitFor(const std::function<bool()>& Done);
  bool WaitOperation(pa_operation* Operation, const char* What);
  bool ReadSink();
  bool CurrentSink();
  bool WriteVolume(pa_volume_t Loudest);
  bool Step(bool Up);
  bool Fail(const std::string& Reason);
  bool Connected() const;

  pa_mainloop* FMainloop = nullptr;
  pa_context* FContext = nullptr;
  int FTimeoutMs = DefaultTimeoutMs;
  std::string FSinkName;
  pa_cvolume FVolume{};
  bool FMuted = false;
  uint32_t FDeviceSteps = 0;
  bool FFound = false;
  bool FFresh = false;
  bool FSucceeded = false;
  std::string FLastError;
};
