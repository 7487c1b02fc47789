/*
 * Talks to the sound server synchronously by driving a private libpulse main loop on the calling
 * thread. Open connects and reads the default sink; after that a request starts a libpulse
 * operation, and WaitOperation runs the loop until its callback has filled the members or the wait
 * fails. Callbacks run inside WaitFor on the same thread, so the members need no lock. A request
 * that fails or times out disconnects the context, and later calls then fail at once in Connected.
 */
#include "uEndpointVolume.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cmath>

TEndpointVolume::TEndpointVolume() {
  pa_cvolume_init(&FVolume);
}

TEndpointVolume::~TEndpointVolume() {
  // The context works through the main loop's API, so it goes before the loop. Either pointer is
  // still null when Open was not called or stopped early.
  if (FContext) {
    pa_context_disconnect(FContext);
    pa_context_unref(FContext);
  }
  if (FMainloop)
    pa_mainloop_free(FMainloop);
}

bool TEndpointVolume::Fail(const std::string& Reason) {
  FLastError = Reason;
  return false;
}

bool TEndpointVolume::Connected() const {
  return FContext && pa_context_get_state(FContext) == PA_CONTEXT_READY;
}

// Runs the main loop until Done holds, the connection breaks or the time-out passes.
bool TEndpointVolume::WaitFor(const std::function<bool()>& Done) {
  // One deadline covers the whole wait, however many events arrive. libpulse counts in
  // microseconds: 1000 ms become 1,000,000.
  const pa_usec_t Deadline = pa_rtclock_now() + pa_usec_t(FTimeoutMs) * 1000;
  while (!Done()) {
    // No reason is set here; callers clear FLastError beforehand and, finding it still empty, add
    // libpulse's own error text.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext)))
      return false;
    const pa_usec_t Now = pa_rtclock_now();
    if (Now >= Deadline) {
      FLastError = "The sound server did not answer within " + std::to_string(FTimeoutMs) + " ms";
      return false;
    }
    // The poll may last only for the time left, which the check above keeps greater than zero.
    if (pa_mainloop_prepare(FMainloop, int(Deadline - Now)) < 0 ||
        pa_mainloop_poll(FMainloop) < 0 || pa_mainloop_dispatch(FMainloop) < 0)
      return Fail("The sound connection's main loop failed");
  }
  return true;
}

bool TEndpointVolume::WaitOperation(pa_operation* Operation, const char* What) {
  // A null operation means that libpulse could not even start the request, so there is nothing to
  // wait for or release.
  if (!Operation)
    return Fail(std::string(What) + ": " + pa_strerror(pa_context_errno(FContext)));
  FLastError.clear();
  // An operation that ends cancelled was cut off by a broken connection.
  const bool Done =
      WaitFor([Operation] { return pa_operation_get_state(Operation) != PA_OPERATION_RUNNING; }) &&
      pa_operation_get_state(Operation) == PA_OPERATION_DONE;
  // Cancelling guarantees that the callback no longer runs and writes through its data pointer
  // after this call has given up.
  if (!Done)
    pa_operation_cancel(Operation);
  pa_operation_unref(Operation);
  if (!Done) {
    if (FLastError.empty())
      FLastError = std::string(What) + ": " + pa_strerror(pa_context_errno(FContext));
    // A server that stopped answering will not answer the next request either.
    pa_context_disconnect(FContext);
    return false;
  }
  return true;
}

bool TEndpointVolume::Open(int TimeoutMs) {
  FTimeoutMs = TimeoutMs;
  FMainloop = pa_mainloop_new();
  if (!FMainloop)
    return Fail("Can't create the sound connection's main loop");
  FContext = pa_context_new(pa_mainloop_get_api(FMainloop), "Audiomix");
  if (!FContext)
    return Fail("Can't create the sound connection");
  // The flag keeps libpulse from starting a server when none is running.
  if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return Fail(std::string("No sound server: ") + pa_strerror(pa_context_errno(FContext)));
  FLastError.clear();
  if (!WaitFor([this] { return pa_context_get_state(FContext) == PA_CONTEXT_READY; })) {
    if (FLastError.empty())
      FLastError = std::string("No sound server: ") + pa_strerror(pa_context_errno(FContext));
    pa_context_disconnect(FContext);
    return false;
  }
  if (!ReadSink())
    return false;
  FFresh = true;
  return true;
}

// The state Open has just read serves the first request; every later one reads anew.
bool TEndpointVolume::CurrentSink() {
  if (FFresh) {
    FFresh = false;
    return true;
  }
  return ReadSink();
}

// Reads the sink's volume, mute state and steps; before Open has found one, the default sink.
bool TEndpointVolume::ReadSink() {
  // An earlier reason is kept, so after a time-out the caller still reads about that and not just
  // about the lost connection.
  if (!Connected())
    return Fail(FLastError.empty() ? "Not connected to the sound server" : FLastError);
  // The callback gets the sink first and an end mark after it. If only the end mark comes, the
  // flag stays false, which tells a missing device from a failed request.
  FFound = false;
  auto Callback = [](pa_context*, const pa_sink_info* Info, int Eol, void* Data) {
    auto* Self = static_cast<TEndpointVolume*>(Data);
    if (Eol || !Info)
      return;
    Self->FFound = true;
    Self->FSinkName = Info->name;
    Self->FVolume = Info->volume;
    Self->FMuted = Info->mute != 0;
    Self->FDeviceSteps = Info->n_volume_steps;
  };
  // Once a sink has been read, its name is used from then on, so a change of the default device
  // does not redirect this object.
  const std::string Name = FSinkName.empty() ? std::string("@DEFAULT_SINK@") : FSinkName;
  if (!WaitOperation(pa_context_get_sink_info_by_name(FContext, Name.c_str(), Callback, this),
                     "Reading the output device"))
    return false;
  if (!FFound)
    return Fail(FSinkName.empty() ? "The sound server has no default output device"
                                  : "The output device " + FSinkName + " is gone");
  return true;
}

static void SuccessCallback(pa_context*, int Success, void* Data) {
  *static_cast<bool*>(Data) = Success != 0;
}

bool TEndpointVolume::GetVolume(float& Scalar) {
  Scalar = 0.0f;
  if (!CurrentSink())
    return false;
  const pa_volume_t Max = pa_cvolume_max(&FVolume);
  // PA_VOLUME_NORM is 65536, so a loudest channel of 32768 gives 0.5.
  Scalar = Max >= PA_VOLUME_NORM ? 1.0f : float(double(Max) / PA_VOLUME_NORM);
  return true;
}

bool TEndpointVolume::SetVolume(float Scalar) {
  if (!CurrentSink())
    return false;
  const double Clamped = std::clamp(double(Scalar), 0.0, 1.0);
  return WriteVolume(pa_volume_t(std::lround(Clamped * PA_VOLUME_NORM)));
}

// Scales the volume last read so that its loudest channel becomes Loudest.
bool TEndpointVolume::WriteVolume(pa_volume_t Loudest) {
  // Works on a copy, so FVolume changes only after the server has confirmed. Scaling keeps the
  // ratio of the channels: 40000 and 20000 with Loudest 20000 become 20000 and 10000.
  pa_cvolume Volume = FVolume;
  pa_cvolume_scale(&Volume, Loudest);
  FSucceeded = false;
  if (!WaitOperation(pa_context_set_sink_volume_by_name(FContext, FSinkName.c_str(), &Volume,
                                                        SuccessCallback, &FSucceeded),
                     "Setting the volume"))
    return false;
  if (!FSucceeded)
    return Fail("The sound server refused the volume");
  FVolume = Volume;
  return true;
}

bool TEndpointVolume::GetMute(bool& Muted) {
  Muted = false;
  if (!CurrentSink())
    return false;
  Muted = FMuted;
  return true;
}

bool TEndpointVolume::SetMute(bool Muted) {
  // Needs no fresh read, since the new state does not depend on the old one; the sink name from
  // Open is enough.
  if (!Connected() || FSinkName.empty())
    return Fail("Not connected to the sound server");
  FSucceeded = false;
  if (!WaitOperation(pa_context_set_sink_mute_by_name(FContext, FSinkName.c_str(), Muted ? 1 : 0,
                                                      SuccessCallback, &FSucceeded),
                     "Setting the mute switch"))
    return false;
  if (!FSucceeded)
    return Fail("The sound server refused the mute switch");
  // A following GetMute may still be served from the state read by Open, so the member has to
  // follow the write.
  FMuted = Muted;
  return true;
}

uint32_t TEndpointVolume::UsableSteps(uint32_t DeviceSteps) {
  // The lower bound also protects StepVolume, which divides by the step count minus one. A report
  // of 101 is kept; 1 or 65537 gives 51.
  return DeviceSteps >= 2 && DeviceSteps <= 101 ? DeviceSteps : FallbackSteps;
}

uint32_t TEndpointVolume::StepCount() const {
  return UsableSteps(FDeviceSteps);
}

pa_volume_t TEndpointVolume::StepVolume(pa_volume_t Current, uint32_t Steps, bool Up) {
  // Steps must be at least 2. With 51 steps Last is 50 and point 25 is 32768: from there, up gives
  // point 26, 34079, and down gives point 24, 31457.
  const int64_t Last = int64_t(Steps) - 1;
  auto Grid = [Last](int64_t I) { return pa_volume_t((I * PA_VOLUME_NORM + Last / 2) / Last); };
  // Start next to the current volume's place on the grid and move to the first point that
  // lies strictly beyond it, so a volume between two points goes to the neighbouring one.
  int64_t I = std::min<int64_t>(int64_t(Current) * Last / PA_VOLUME_NORM, Last);
  // A volume above normal has no point beyond it: 80000 stays as it is on the way up, while down
  // leads to 65536.
  if (Up) {
    while (I <= Last && Grid(I) <= Current)
      ++I;
    return I > Last ? Current : Grid(I);
  }
  ++I;
  while (I >= 0 && (I > Last || Grid(I) >= Current))
    --I;
  return I < 0 ? Current : Grid(I);
}

bool TEndpointVolume::Step(bool Up) {
  if (!CurrentSink())
    return false;
  const pa_volume_t Loudest = pa_cvolume_max(&FVolume);
  const pa_volume_t Next = StepVolume(Loudest, StepCount(), Up);
  // At the end of the range Next equals Loudest, and the call succeeds without sending a request.
  return Next == Loudest || WriteVolume(Next);
}

bool TEndpointVolume::VolumeStepUp() {
  return Step(true);
}

bool TEndpointVolume::VolumeStepDown() {
  return Step(false);
}
