// EncryptText + DecryptText of a 1 MB page text, the largest thing that travels enciphered
// (GETHTML and GETTEXT answers).
#include "uCipherKeys.h"
#include "uSimpleCrypt.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// HTML-like text: tags, words and numbers, so that it compresses as real pages do.
std::string PageText(size_t Size) {
  const char* Words[] = {"<div class=\"row\">",
                         "</div>",
                         "<a href=\"/item?id=",
                         "\">",
                         "</a>",
                         "Webhelm",
                         "form",
                         "field",
                         "value",
                         "user",
                         "password",
                         "submit",
                         "Grüße",
                         "page",
                         "text",
                         "link",
                         "\r\n",
                         "<td>",
                         "</td>"};
  std::mt19937 Random(42);
  std::uniform_int_distribution<size_t> Word(0, std::size(Words) - 1);
  std::uniform_int_distribution<int> Number(0, 99999);
  std::string Text;
  while (Text.size() < Size) {
    Text += Words[Word(Random)];
    Text += ' ';
    if (Random() % 4 == 0)
      Text += std::to_string(Number(Random));
  }
  Text.resize(Size);
  return Text;
}

void BM_EncryptDecrypt1MB(benchmark::State& State) {
  const std::string Plain = PageText(1 << 20);
  const std::string Key = ExchangeKey();
  std::string Text, Back;
  for (auto _ : State) {
    if (!EncryptText(Plain, Text, Key) || !DecryptText(Text, Back, Key) || Back != Plain)
      State.SkipWithError("the text did not come back");
    benchmark::DoNotOptimize(Back);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                          static_cast<int64_t>(Plain.size()));
  State.counters["cipher_chars"] = static_cast<double>(Text.size());
}
BENCHMARK(BM_EncryptDecrypt1MB)->Unit(benchmark::kMillisecond);

// A command and its answer: what every round trip of a session pays twice.
void BM_EncryptDecryptCommand(benchmark::State& State) {
  const std::string Plain = "FRAMECOUNT";
  const std::string Key = ExchangeKey();
  std::string Text, Back;
  for (auto _ : State) {
    if (!EncryptText(Plain, Text, Key) || !DecryptText(Text, Back, Key) || Back != Plain)
      State.SkipWithError("the text did not come back");
    benchmark::DoNotOptimize(Back);
  }
}
BENCHMARK(BM_EncryptDecryptCommand)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
