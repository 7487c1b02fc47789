// Deciphering what the outside hands over: any Base64 text, any cipher bytes and any exchange
// file. Each either fails cleanly or gives a payload whose integrity check held.
#include "uCipherKeys.h"
#include "uFuzzCheck.h"
#include "uSimpleCrypt.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchFile() {
  static const std::string Name =
      ScratchFolder() + "/fuzz_cipher_decrypt." + std::to_string(getpid()) + ".exch";
  return Name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const std::string Key = ExchangeKey();

  std::string Plain = "untouched";
  if (!DecryptText(Text, Plain, Key))
    Require(Plain == "untouched" && !CryptLastError().empty(), "a refused text says why");

  const TBytes Bytes(Data, Data + Size);
  TBytes Out{1, 2, 3};
  if (!DecryptBytes(Bytes, Out, Key))
    Require(Out == TBytes({1, 2, 3}), "refused bytes write nothing");

  TMemoryStream Dest;
  if (!DecryptTextToStream(Text, Dest, Key))
    Require(Dest.Size() == 0, "a refused text writes nothing to the stream");

  // The file form as it lies on disk: whatever bytes the file holds.
  if (std::FILE* File = std::fopen(ScratchFile().c_str(), "wb")) {
    std::fwrite(Data, 1, Size, File);
    std::fclose(File);
    std::string Error;
    Plain.clear();
    if (!DecryptFromFile(ScratchFile(), Plain, Error))
      Require(Error == "Can't decrypt information", "a damaged file is reported as designed");
    std::remove(ScratchFile().c_str());
  }
  return 0;
}
