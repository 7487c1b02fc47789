// One "Set Volume Level" action end to end: reading its parameter block, connecting to the
// sound server, setting the default sink's volume and disconnecting. Runs against the server
// PULSE_SERVER names, or a private one started for the run.
#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

#include "AFTypes.h"
#include "uSetVolume.h"
#include "uSoundServer.h"

namespace {

// A parameter block as the host keeps it: UTF-16 name=value lines and the terminating zero.
struct TBlock {
  std::u16string Text;
  TAFActionParams Params{};
  explicit TBlock(const std::u16string& Lines) : Text(Lines) {
    Params.PPtr = Text.data();
    Params.Size = int32_t((Text.size() + 1) * sizeof(char16_t));
  }
};

void BM_SetVolumeLevel(benchmark::State& State) {
  // Two values, so that every run really changes the device.
  TBlock Blocks[] = {TBlock(u"volume=37\r\n"), TBlock(u"volume=38\r\n")};
  size_t I = 0;
  for (auto _ : State) {
    if (!ExecSetVolume(Blocks[I++ & 1].Params)) {
      State.SkipWithError("Can't create sound object");
      break;
    }
  }
}
BENCHMARK(BM_SetVolumeLevel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
  TSharedSoundServer Server;
  std::string Error;
  if (!Server.Ensure(Error)) {
    std::cerr << Error << '\n';
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
