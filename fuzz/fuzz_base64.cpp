// The Base64 text form: decoding any text, and the round trip of any bytes.
#include "uBase64ConverterXE.h"
#include "uFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);

  // Any text: a decode that fails leaves the stream as it was; one that succeeds gives three
  // bytes for every four characters, less one for each "=" at the end.
  TMemoryStream Stream;
  Stream.Write("head", 4);
  if (Base64ToStream(Text, Stream)) {
    std::string Bare;
    for (const char Ch : Text)
      if (Ch != ' ' && Ch != '\t' && Ch != '\r' && Ch != '\n')
        Bare += Ch;
    size_t Fill = 0;
    while (Fill < Bare.size() && Fill < 2 && Bare[Bare.size() - 1 - Fill] == '=')
      ++Fill;
    Require(Stream.Size() - 4 == Bare.size() / 4 * 3 - Fill, "three bytes per four characters");
  } else {
    Require(Stream.Size() == 4, "a failed decode leaves the stream unchanged");
  }
  const TBytes Loose = Base64ToBytes(Text);
  Require(Loose.size() <= 3 * (Size / 4), "no more bytes than the text can carry");

  // Any bytes come back from their text.
  const TBytes Bytes(Data, Data + Size);
  const std::string Encoded = BytesToBase64(Bytes);
  Require(Encoded.size() == (Size + 2) / 3 * 4, "the text has the designed length");
  Require(Base64ToBytes(Encoded) == Bytes, "decode(encode(x)) == x");
  return 0;
}
