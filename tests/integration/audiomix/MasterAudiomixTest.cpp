// TMasterAudiomix, its endpoint layer and the sound guard against a real sound server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>

#include "uCommonSound.h"
#include "uEndpointVolume.h"
#include "uMasterAudiomix.h"
#include "uSoundServer.h"

// One allocation of this thread can be made to fail, as it does when memory runs out.
thread_local bool FailNextAllocation = false;

// Replaces the allocator of the whole test program. The flag is cleared before the throw, so
// exactly one allocation fails and the code handling the failure can allocate again. A size of 0
// asks for 1 byte because malloc(0) may return null, which would look like exhausted memory.
void* operator new(std::size_t Size) {
  if (FailNextAllocation) {
    FailNextAllocation = false;
    throw std::bad_alloc();
  }
  if (void* Block = std::malloc(Size ? Size : 1))
    return Block;
  throw std::bad_alloc();
}
// Not inlined: g++ would otherwise pair its free() with the library's operator new and warn.
[[gnu::noinline]] void operator delete(void* Block) noexcept {
  std::free(Block);
}
// The compiler may call this sized form instead of the plain one; both must end in free, since the
// blocks come from malloc.
[[gnu::noinline]] void operator delete(void* Block, std::size_t) noexcept {
  std::free(Block);
}

namespace {

// Registered while the program's globals are initialised, before the tests run. GoogleTest owns
// the object and deletes it, so nothing here may.
const auto* const Environment = testing::AddGlobalTestEnvironment(new TSoundServerEnvironment);

// Points the process at another server for the life of the object.
class TServerOverride {
public:
  // The old address is copied into a string because setenv may invalidate the text getenv
  // returned. The tests declare the override before the sound object, so the variable is restored
  // only after that object is gone.
  explicit TServerOverride(const std::string& Address) : FOld(getenv("PULSE_SERVER")) {
    setenv("PULSE_SERVER", Address.c_str(), 1);
  }
  ~TServerOverride() { setenv("PULSE_SERVER", FOld.c_str(), 1); }

private:
  std::string FOld;
};

TEST(MasterAudiomix, WritesVolumeAsTheServerSeesIt) {
  // Besides plain values, the table has one above and one below the range: 1.5 must arrive as 100
  // % and -0.2 as 0 %.
  struct {
    float Scalar;
    int Percent; // what the server shows afterwards
    float ReadBack;
  } Cases[] = {{0.0f, 0, 0.0f},   {0.37f, 37, 0.37f}, {1.0f, 100, 1.0f},
               {1.5f, 100, 1.0f}, {-0.2f, 0, 0.0f},   {0.5f, 50, 0.5f}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Scalar);
    TMasterAudiomix Sound;
    ASSERT_TRUE(Sound.Inited()) << Sound.LastError();
    Sound.SetVolume(C.Scalar);
    EXPECT_EQ(ServerPercent(), C.Percent);
    // The server keeps whole steps of 1/65536, so 0.37 becomes 24248 and reads back as about
    // 0.369995; the tolerance is one such step.
    EXPECT_NEAR(Sound.Volume(), C.ReadBack, 1.0f / 65536);
  }
}

TEST(MasterAudiomix, KeepsTheChannelBalanceAndClampsLoudReads) {
  // The louder channel counts as the volume, here 0.4. Setting 0.8 doubles it, so the other
  // channel must double as well, from 0.2 to 0.4.
  ServerSetVolume("40% 20%");
  {
    TMasterAudiomix Sound;
    ASSERT_TRUE(Sound.Inited()) << Sound.LastError();
    EXPECT_NEAR(Sound.Volume(), 0.4f, 0.001f);
    Sound.SetVolume(0.8f);
  }
  const auto Volumes = ServerVolumes();
  ASSERT_EQ(Volumes.size(), 2u);
  EXPECT_NEAR(Volumes[0], 0.8 * 65536, 2);
  EXPECT_NEAR(Volumes[1], 0.4 * 65536, 2);

  // Both channels stand above the normal maximum, yet the volume read must stop at 1.0.
  ServerSetVolume("150% 120%");
  TMasterAudiomix Sound;
  EXPECT_EQ(Sound.Volume(), 1.0f);
  // The server's volume outlives the test, so the loud, uneven setting is taken back.
  ServerSetVolume("100% 100%");
}

TEST(MasterAudiomix, MuteFollowsTheServer) {
  TMasterAudiomix Sound;
  ASSERT_TRUE(Sound.Inited()) << Sound.LastError();
  // Any value but 0 mutes, negative ones included. Results are compared as true or false, so the
  // test does not fix which nonzero number Mute returns.
  for (int32_t Value : {1, 0, -1, 0, 7}) {
    SCOPED_TRACE(Value);
    Sound.SetMute(Value);
    EXPECT_EQ(ServerMuted(), Value != 0);
    EXPECT_EQ(Sound.Mute() != 0, Value != 0);
  }
  // Changed behind the object's back: Mute must ask the server and not repeat the last value it
  // set.
  ServerSetMute(false);
  EXPECT_EQ(Sound.Mute(), 0);
}

TEST(EndpointVolume, StepGrid) {
  const pa_volume_t N = PA_VOLUME_NORM;
  // Rounds to the nearest raw volume: 37 % is (37 * 65536 + 50) / 100 = 24248.
  auto Percent = [N](int P) { return pa_volume_t((uint64_t(P) * N + 50) / 100); };
  // The fallback grid has a point every 2 %. A level between points moves to the next point, not
  // by a full step: 37 % goes up to 38 % and down to 36 %. Above 100 %, up changes nothing and
  // down lands on 100 %.
  struct {
    pa_volume_t Current;
    bool Up;
    pa_volume_t Expected;
  } Cases[] = {
      {Percent(40), true, Percent(42)},
      {Percent(40), false, Percent(38)},
      {Percent(37), true, Percent(38)},
      {Percent(37), false, Percent(36)},
      {Percent(0), false, Percent(0)},
      {Percent(0), true, Percent(2)},
      {N, true, N},
      {N, false, Percent(98)},
      {N + N / 2, true, N + N / 2},
      {N + N / 2, false, N},
      {Percent(99), true, N},
      {1, false, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Current << (C.Up ? " up" : " down"));
    EXPECT_EQ(TEndpointVolume::StepVolume(C.Current, TEndpointVolume::FallbackSteps, C.Up),
              C.Expected);
  }
  // A device's own steps are used when each is at least 1 % of the range.
  EXPECT_EQ(TEndpointVolume::StepVolume(Percent(50), 5, true), Percent(75));
  // A count of steps includes both ends: 5 give 4 moves of 25 %, and 101 give 100 moves of exactly
  // 1 %, the finest still accepted. 102 would be finer, while 0 and 1 allow no move at all; these
  // fall back to 51.
  for (auto [Device, Used] : {std::pair{65537u, 51u},
                              {0u, 51u},
                              {1u, 51u},
                              {2u, 2u},
                              {16u, 16u},
                              {101u, 101u},
                              {102u, 51u}})
    EXPECT_EQ(TEndpointVolume::UsableSteps(Device), Used) << Device;
}

TEST(MasterAudiomix, StepsMoveOneStepAndStopAtTheEnds) {
  ServerSetVolume("40%");
  TMasterAudiomix Sound;
  ASSERT_TRUE(Sound.Inited()) << Sound.LastError();
  Sound.VolumeUp();
  EXPECT_EQ(ServerPercent(), 42);
  // Two steps down from 42 % pass the starting level and show that down also works below it.
  Sound.VolumeDown();
  Sound.VolumeDown();
  EXPECT_EQ(ServerPercent(), 38);

  // Set from outside while Sound stays connected, so each step has to start from the server's
  // present level.
  ServerSetVolume("100%");
  Sound.VolumeUp();
  EXPECT_EQ(ServerPercent(), 100);
  ServerSetVolume("0%");
  Sound.VolumeDown();
  EXPECT_EQ(ServerPercent(), 0);
}

TEST(MasterAudiomix, NoServerLeavesItUninitedAndHarmless) {
  TServerOverride Override("unix:/nonexistent/kv-no-such-server");
  TMasterAudiomix Sound;
  EXPECT_FALSE(Sound.Inited());
  EXPECT_NE(Sound.LastError(), "");
  EXPECT_EQ(Sound.Volume(), 0.0f);
  EXPECT_EQ(Sound.Mute(), 0);
  // No expectation follows these calls: the test is that they return without a connection.
  Sound.SetVolume(0.3f);
  Sound.SetMute(1);
  Sound.VolumeUp();
}

TEST(MasterAudiomix, ServerWithoutOutputDeviceLeavesItUninited) {
  TSoundServer Empty;
  std::string Error;
  ASSERT_TRUE(Empty.Start(Error)) << Error;
  // The server keeps running but loses its output. The address is given to this one command
  // because the override is not in place yet. The exact message expected below tells this case
  // from a failed connection.
  RunCapture("PULSE_SERVER='" + Empty.Address() + "' pactl unload-module module-null-sink 2>&1");
  TServerOverride Override(Empty.Address());
  TMasterAudiomix Sound;
  EXPECT_FALSE(Sound.Inited());
  EXPECT_EQ(Sound.LastError(), "The sound server has no default output device");
}

TEST(MasterAudiomix, FrozenServerGivesUpInsteadOfHanging) {
  TSoundServer Frozen;
  std::string Error;
  ASSERT_TRUE(Frozen.Start(Error)) << Error;
  // Frozen only after a successful start, so the address exists and the sound object meets a
  // server that is silent rather than absent.
  Frozen.Freeze();
  TServerOverride Override(Frozen.Address());
  TMasterAudiomix Sound;
  EXPECT_FALSE(Sound.Inited());
  EXPECT_NE(Sound.LastError().find("did not answer"), std::string::npos) << Sound.LastError();
}

TEST(SoundGuard, CreateAndFreeHoldTheGuardEvenWithoutADevice) {
  {
    // Declared before Scope and so destroyed after it: the real server is back only once the
    // failed scope has ended.
    TServerOverride Override("unix:/nonexistent/kv-no-such-server");
    TSoundScope Scope;
    EXPECT_EQ(Scope.Sound(), nullptr);
    EXPECT_NE(Scope.Reason(), "");
  }
  // The failed creation released the guard: the next one runs and reaches the device.
  TSoundScope Next;
  EXPECT_NE(Next.Sound(), nullptr) << Next.Reason();
}

TEST(SoundGuard, AFailedAllocationReleasesTheGuard) {
  {
    // Set directly before the scope, so that the next allocation on this thread is one made while
    // the scope is created.
    FailNextAllocation = true;
    TSoundScope Scope;
    // A flag still set would mean that nothing was allocated and the failure never happened,
    // leaving the checks below without meaning.
    EXPECT_FALSE(FailNextAllocation) << "the sound object was not allocated";
    EXPECT_EQ(Scope.Sound(), nullptr);
    EXPECT_NE(Scope.Reason().find("memory"), std::string::npos) << Scope.Reason();
  }
  // Another thread gets the guard: it was not left taken. A thread that never gets it is left
  // behind rather than joined, so the failure is reported instead of hanging the program.
  auto Done = std::make_shared<std::promise<bool>>();
  std::future<bool> Reached = Done->get_future();
  // The lambda holds its own reference to the promise, so a thread that gets the guard late can
  // still set the value after the test has returned.
  std::thread([Done] {
    TSoundScope Next;
    Done->set_value(Next.Sound() != nullptr);
  }).detach();
  // The assertion leaves the test on a timeout; get() below would otherwise wait without limit.
  ASSERT_EQ(Reached.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the sound guard stayed locked";
  EXPECT_TRUE(Reached.get());
}

TEST(SoundGuard, ThreadsUseTheDeviceOneAfterTheOther) {
  std::atomic<int> Inside{0}, MostInside{0};
  auto Work = [&] {
    for (int I = 0; I < 5; ++I) {
      TSoundScope Scope;
      const int Now = ++Inside;
      MostInside = std::max(MostInside.load(), Now);
      if (Scope.Sound())
        Scope.Sound()->SetVolume(0.25f);
      // Keeps the scope open long enough for the other thread to enter as well, if the guard let
      // it.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Counted out while Scope still holds the guard, which is released at the end of the loop
      // body; the next thread therefore starts from 0.
      --Inside;
    }
  };
  std::thread A(Work), B(Work);
  A.join();
  B.join();
  EXPECT_EQ(MostInside.load(), 1);
}

} // namespace
