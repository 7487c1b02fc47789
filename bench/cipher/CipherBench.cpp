// EncryptText + DecryptText of a 1 MB page text, the largest thing that travels enciphered
// (GETHTML and GETTEXT answers).
#include "uCipherKeys.h"
#include "uSimpleCrypt.h"

#include "uWideText.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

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
  // The fixed seed makes repeated calls in one build return the same text, so the zlib and
  // libdeflate benchmarks below work on identical input and their times can be compared.
  std::mt19937 Random(42);
  // Both bounds of uniform_int_distribution are inclusive, hence the - 1: with 19 words the
  // indices run from 0 to 18.
  std::uniform_int_distribution<size_t> Word(0, std::size(Words) - 1);
  std::uniform_int_distribution<int> Number(0, 99999);
  std::string Text;
  while (Text.size() < Size) {
    Text += Words[Word(Random)];
    Text += ' ';
    // About one word in four is followed by a number. No space is added after it, so the next word
    // is joined to it, as in "form 4711</td>".
    if (Random() % 4 == 0)
      Text += std::to_string(Number(Random));
  }
  // The loop stops only after passing Size, by at most 23 bytes (an 18-byte word, a space and five
  // digits added at Size - 1). The cut makes the length exact.
  Text.resize(Size);
  return Text;
}

// The text and the key are prepared before the loop, so the measured time holds the two cipher
// calls and the comparison with the original.
void BM_EncryptDecrypt1MB(benchmark::State& State) {
  const std::string Plain = PageText(1 << 20);
  const std::string Key = ExchangeKey();
  std::string Text, Back;
  for (auto _ : State) {
    // The order matters: DecryptText runs only if EncryptText succeeded, and Back is compared only
    // after both did.
    if (!EncryptText(Plain, Text, Key) || !DecryptText(Text, Back, Key) || Back != Plain)
      State.SkipWithError("the text did not come back");
    benchmark::DoNotOptimize(Back);
  }
  // The plain size counts once per iteration although the text passes through both directions, so
  // the reported throughput is that of the round trip. An iteration of 10 ms shows as about 100
  // MiB/s.
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                          static_cast<int64_t>(Plain.size()));
  State.counters["cipher_chars"] = static_cast<double>(Text.size());
}
BENCHMARK(BM_EncryptDecrypt1MB)->Unit(benchmark::kMillisecond);

// A command and its answer: what every round trip of a session pays twice.
void BM_EncryptDecryptCommand(benchmark::State& State) {
  // With ten characters the fixed cost of each call outweighs the cost per byte, which the 1 MB
  // benchmark shows instead.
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

// The two compressors the cipher could use, on the payload of the 1 MB text (2 MB of UTF-16):
// whole-buffer deflate at level 1 and inflate, zlib against libdeflate.
std::string Payload1MB() {
  const std::u16string Wide = WideFromUtf8(PageText(1 << 20));
  // The length is passed explicitly because UTF-16 of mostly ASCII text is full of zero bytes, and
  // a construction from the pointer alone would end at the first one.
  return std::string(reinterpret_cast<const char*>(Wide.data()), Wide.size() * 2);
}

void BM_Deflate1MB_zlib(benchmark::State& State) {
  const std::string In = Payload1MB();
  std::string Out(compressBound(In.size()), '\0');
  uLongf Size = 0;
  for (auto _ : State) {
    // compress2 reads the room available from Size and writes the compressed length back into it.
    // Without this reset, the second iteration would offer only the length of the first result.
    Size = Out.size();
    compress2(reinterpret_cast<Bytef*>(Out.data()), &Size,
              reinterpret_cast<const Bytef*>(In.data()), In.size(), 1);
  }
  State.counters["out_bytes"] = static_cast<double>(Size);
}
BENCHMARK(BM_Deflate1MB_zlib)->Unit(benchmark::kMillisecond);

void BM_Deflate1MB_libdeflate(benchmark::State& State) {
  const std::string In = Payload1MB();
  // The compressor is allocated once outside the timing, while compress2 sets up and releases its
  // state inside every call. That set-up is therefore part of the zlib figure only.
  libdeflate_compressor* C = libdeflate_alloc_compressor(1);
  std::string Out(libdeflate_zlib_compress_bound(C, In.size()), '\0');
  size_t Size = 0;
  for (auto _ : State)
    Size = libdeflate_zlib_compress(C, In.data(), In.size(), Out.data(), Out.size());
  libdeflate_free_compressor(C);
  State.counters["out_bytes"] = static_cast<double>(Size);
}
BENCHMARK(BM_Deflate1MB_libdeflate)->Unit(benchmark::kMillisecond);

// Both decoders read the stream zlib wrote, as a peer with the other implementation would.
void BM_Inflate1MB_zlib(benchmark::State& State) {
  const std::string In = Payload1MB();
  std::string Packed(compressBound(In.size()), '\0');
  uLongf PackedSize = Packed.size();
  // Packing happens before the loop, so only inflating and comparing are timed. Packed keeps its
  // worst-case length, which is why PackedSize, not Packed.size(), tells the decoder where the
  // stream ends.
  compress2(reinterpret_cast<Bytef*>(Packed.data()), &PackedSize,
            reinterpret_cast<const Bytef*>(In.data()), In.size(), 1);
  std::string Out(In.size(), '\0');
  for (auto _ : State) {
    uLongf Size = Out.size();
    if (uncompress(reinterpret_cast<Bytef*>(Out.data()), &Size,
                   reinterpret_cast<const Bytef*>(Packed.data()), PackedSize) != Z_OK ||
        Out != In)
      State.SkipWithError("the payload did not come back");
  }
}
BENCHMARK(BM_Inflate1MB_zlib)->Unit(benchmark::kMillisecond);

void BM_Inflate1MB_libdeflate(benchmark::State& State) {
  const std::string In = Payload1MB();
  std::string Packed(compressBound(In.size()), '\0');
  uLongf PackedSize = Packed.size();
  compress2(reinterpret_cast<Bytef*>(Packed.data()), &PackedSize,
            reinterpret_cast<const Bytef*>(In.data()), In.size(), 1);
  libdeflate_decompressor* D = libdeflate_alloc_decompressor();
  std::string Out(In.size(), '\0');
  for (auto _ : State) {
    size_t Size = 0;
    // The comparison with In is timed here just as in the zlib variant, so it adds the same work
    // to both figures.
    if (libdeflate_zlib_decompress(D, Packed.data(), PackedSize, Out.data(), Out.size(), &Size) !=
            LIBDEFLATE_SUCCESS ||
        Out != In)
      State.SkipWithError("the payload did not come back");
  }
  libdeflate_free_decompressor(D);
}
BENCHMARK(BM_Inflate1MB_libdeflate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
