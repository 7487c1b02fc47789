#include "uSimpleCrypt.h"

#include "CRCCore.h"
#include "uBase64ConverterXE.h"
#include "uCipherKeys.h"
#include "uWideText.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <libdeflate.h>
#include <memory>
#include <random>
#include <system_error>

namespace {

// "0" stands twice among the digits, so it is drawn twice as often; no reader looks at pads.
constexpr char PadAlphabet[] = "01234567890"
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "abcdefghijklmnopqrstuvwxyz"
                               "!#$%&()*+,-./:;<=>?@[]^_{}";
constexpr size_t PadAlphabetLength = sizeof PadAlphabet - 1;
static_assert(PadAlphabetLength == 89);

constexpr size_t HeadLength = 6; // CRC-32, L1, L2
constexpr int MaxPad = 49;
constexpr uint8_t ZlibHead[2] = {0x78, 0x01};

thread_local std::string LastError;

bool Fail(const char* Reason) {
  LastError = Reason;
  return false;
}

// Seeded once per thread from the system's entropy: reseeding from the clock on each call would
// give two encryptions within one clock tick the same pads.
std::mt19937& Random() {
  thread_local std::mt19937 Generator(std::random_device{}());
  return Generator;
}

void XorWithKey(uint8_t* Data, size_t Length, const std::string& Key) {
  const size_t KeyLength = Key.size();
  for (size_t i = 0, k = 0; i < Length; ++i) {
    Data[i] ^= static_cast<uint8_t>(Key[k]);
    if (++k == KeyLength)
      k = 0;
  }
}

// A byte buffer that is not zeroed when it grows: megabytes of page text pass through here.
class TRawBuffer {
public:
  uint8_t* Data() { return FData.get(); }
  size_t Capacity() const { return FCapacity; }
  void Reserve(size_t Capacity, size_t Keep) {
    std::unique_ptr<uint8_t[]> Bigger(new uint8_t[Capacity]);
    if (Keep > 0)
      std::memcpy(Bigger.get(), FData.get(), Keep);
    FData = std::move(Bigger);
    FCapacity = Capacity;
  }

private:
  std::unique_ptr<uint8_t[]> FData;
  size_t FCapacity = 0;
};

// The container: CRC-32, L1, L2, L1 pad characters, the payload, L2 pad characters. Its length
// is Size.
void BuildContainer(const uint8_t* Payload, size_t Length, TRawBuffer& Container, size_t& Size) {
  auto& Generator = Random();
  std::uniform_int_distribution<int> PadLength(0, MaxPad);
  std::uniform_int_distribution<size_t> PadChar(0, PadAlphabetLength - 1);
  const size_t L1 = static_cast<size_t>(PadLength(Generator));
  const size_t L2 = static_cast<size_t>(PadLength(Generator));
  Size = HeadLength + L1 + Length + L2;
  Container.Reserve(Size, 0);
  uint8_t* C = Container.Data();
  C[4] = static_cast<uint8_t>(L1);
  C[5] = static_cast<uint8_t>(L2);
  for (size_t i = 0; i < L1; ++i)
    C[HeadLength + i] = static_cast<uint8_t>(PadAlphabet[PadChar(Generator)]);
  if (Length > 0)
    std::memcpy(C + HeadLength + L1, Payload, Length);
  for (size_t i = 0; i < L2; ++i)
    C[HeadLength + L1 + Length + i] = static_cast<uint8_t>(PadAlphabet[PadChar(Generator)]);
  const uint32_t CRC = CRC32Update(0, C + 4, Size - 4);
  for (int i = 0; i < 4; ++i)
    C[i] = static_cast<uint8_t>(CRC >> (8 * i));
}

// Whole buffers are compressed and inflated at once, so libdeflate does the work: several times
// faster than zlib's streaming routines on page texts, and its zlib streams are ordinary ones
// that any inflater reads. Each thread keeps one compressor and one decompressor.
struct TDeflateTools {
  libdeflate_compressor* Compressor = libdeflate_alloc_compressor(1);
  libdeflate_decompressor* Decompressor = libdeflate_alloc_decompressor();
  ~TDeflateTools() {
    libdeflate_free_compressor(Compressor);
    libdeflate_free_decompressor(Decompressor);
  }
};

TDeflateTools& ThreadTools() {
  thread_local TDeflateTools Tools;
  return Tools;
}

// The whole zlib stream in Data, or false when it is damaged, truncated or followed by more.
bool Inflate(const uint8_t* Data, size_t Length, TRawBuffer& Out, size_t& OutLength) {
  libdeflate_decompressor* Decompressor = ThreadTools().Decompressor;
  if (!Decompressor)
    return false;
  // Deflate packs at most 1032 bytes into one; a stream that claims more is damaged.
  const size_t Most = Length * 1032 + 4096;
  for (size_t Capacity = Length * 8 + 4096;; Capacity *= 2) {
    Capacity = std::min(Capacity, Most);
    Out.Reserve(Capacity, 0);
    size_t Used = 0;
    const libdeflate_result Result = libdeflate_zlib_decompress_ex(
        Decompressor, Data, Length, Out.Data(), Capacity, &Used, &OutLength);
    if (Result == LIBDEFLATE_INSUFFICIENT_SPACE && Capacity < Most)
      continue;
    return Result == LIBDEFLATE_SUCCESS && Used == Length;
  }
}

// On success the payload is Payload[0..PayloadLength) inside Container.
bool DecryptCipherBytes(const uint8_t* Cipher, size_t Length, const std::string& Key,
                        TRawBuffer& Container, const uint8_t*& Payload, size_t& PayloadLength) {
  if (Key.empty())
    return Fail("The key is empty");
  TRawBuffer Buffer;
  Buffer.Reserve(Length + 2, 0);
  std::memcpy(Buffer.Data(), ZlibHead, 2);
  if (Length > 0)
    std::memcpy(Buffer.Data() + 2, Cipher, Length);
  XorWithKey(Buffer.Data() + 2, Length, Key);
  size_t Size = 0;
  if (!Inflate(Buffer.Data(), Length + 2, Container, Size))
    return Fail("The key is wrong or the cipher text is damaged");
  const uint8_t* C = Container.Data();
  if (Size < HeadLength)
    return Fail("The deciphered data is too short to be valid");
  const uint32_t Stored = C[0] | C[1] << 8 | C[2] << 16 | static_cast<uint32_t>(C[3]) << 24;
  if (CRC32Update(0, C + 4, Size - 4) != Stored)
    return Fail("The key is wrong or the cipher text is damaged");
  const size_t L1 = C[4], L2 = C[5];
  if (L1 + L2 > Size - HeadLength)
    return Fail("The deciphered data is inconsistent");
  Payload = C + HeadLength + L1;
  PayloadLength = Size - HeadLength - L1 - L2;
  return true;
}

// The cipher bytes are Cipher[2..CipherEnd): the zlib stream without its two head bytes.
bool EncryptPayload(const uint8_t* Payload, size_t Length, const std::string& Key,
                    TRawBuffer& Cipher, size_t& CipherEnd) {
  if (Key.empty())
    return Fail("The key is empty");
  TRawBuffer Container;
  size_t ContainerSize = 0;
  BuildContainer(Payload, Length, Container, ContainerSize);
  libdeflate_compressor* Compressor = ThreadTools().Compressor;
  if (!Compressor)
    return Fail("The text could not be compressed");
  const size_t Bound = libdeflate_zlib_compress_bound(Compressor, ContainerSize);
  Cipher.Reserve(Bound, 0);
  const size_t Size =
      libdeflate_zlib_compress(Compressor, Container.Data(), ContainerSize, Cipher.Data(), Bound);
  if (Size < 2)
    return Fail("The text could not be compressed");
  XorWithKey(Cipher.Data() + 2, Size - 2, Key);
  CipherEnd = Size;
  return true;
}

// The UTF-16LE payload of Plain, and the text of such a payload up to its first zero character.
std::u16string Utf16Payload(const std::string& Plain) {
  std::u16string Wide = WideFromUtf8(Plain);
  if constexpr (std::endian::native != std::endian::little)
    for (char16_t& Unit : Wide)
      Unit = static_cast<char16_t>(Unit << 8 | Unit >> 8);
  return Wide;
}

std::string TextOfPayload(const uint8_t* Payload, size_t Length) {
  // A lone last byte is the low byte of a last character.
  std::u16string Wide((Length + 1) / 2, u'\0');
  std::memcpy(Wide.data(), Payload, Length);
  if constexpr (std::endian::native != std::endian::little)
    for (char16_t& Unit : Wide)
      Unit = static_cast<char16_t>(Unit << 8 | Unit >> 8);
  const size_t Zero = Wide.find(u'\0');
  if (Zero != std::u16string::npos)
    Wide.resize(Zero);
  return Utf8FromWide(Wide);
}

std::string FileError(const char* What, const std::string& FileName, int Code) {
  return std::string(What) + " \"" + FileName +
         "\": " + std::error_code(Code, std::generic_category()).message();
}

} // namespace

std::string CryptLastError() {
  return LastError;
}

bool EncryptBytes(const TBytes& Source, TBytes& Dest, const std::string& Key) {
  TRawBuffer Cipher;
  size_t End = 0;
  if (!EncryptPayload(Source.data(), Source.size(), Key, Cipher, End))
    return false;
  Dest.insert(Dest.end(), Cipher.Data() + 2, Cipher.Data() + End);
  return true;
}

bool DecryptBytes(const TBytes& Source, TBytes& Dest, const std::string& Key) {
  TRawBuffer Container;
  const uint8_t* Payload = nullptr;
  size_t Length = 0;
  if (!DecryptCipherBytes(Source.data(), Source.size(), Key, Container, Payload, Length))
    return false;
  Dest.insert(Dest.end(), Payload, Payload + Length);
  return true;
}

bool EncryptStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Key) {
  const TBytes& Data = Source.Bytes();
  // A stream just written and not rewound is meant whole.
  const size_t Start = Source.Position() == Data.size() ? 0 : Source.Position();
  TRawBuffer Cipher;
  size_t End = 0;
  if (!EncryptPayload(Data.data() + Start, Data.size() - Start, Key, Cipher, End))
    return false;
  Source.SetPosition(Data.size());
  if (!Dest.Write(Cipher.Data() + 2, End - 2))
    return Fail("Out of memory");
  return true;
}

bool DecryptStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Key) {
  TRawBuffer Container;
  const uint8_t* Payload = nullptr;
  size_t Length = 0;
  if (!DecryptCipherBytes(Source.Bytes().data(), Source.Size(), Key, Container, Payload, Length))
    return false;
  Source.SetPosition(Source.Size());
  if (!Dest.Write(Payload, Length))
    return Fail("Out of memory");
  return true;
}

bool EncryptStreamToText(TMemoryStream& Source, std::string& Text, const std::string& Key) {
  TMemoryStream Cipher;
  if (!EncryptStream(Source, Cipher, Key))
    return false;
  Cipher.SetPosition(0);
  Text = StreamToBase64(Cipher);
  return true;
}

bool DecryptTextToStream(const std::string& Text, TMemoryStream& Dest, const std::string& Key) {
  if (Key.empty())
    return Fail("The key is empty");
  TMemoryStream Cipher;
  if (!Base64ToStream(Text, Cipher))
    return Fail("The cipher text is not Base64");
  return DecryptStream(Cipher, Dest, Key);
}

// The text forms go straight from text to cipher bytes and back, without stream copies.
bool EncryptText(const std::string& Plain, std::string& Text, const std::string& Key) {
  const std::u16string Payload = Utf16Payload(Plain);
  TRawBuffer Cipher;
  size_t End = 0;
  if (!EncryptPayload(reinterpret_cast<const uint8_t*>(Payload.data()), Payload.size() * 2, Key,
                      Cipher, End))
    return false;
  Text = BytesToBase64(Cipher.Data() + 2, End - 2);
  return true;
}

bool DecryptText(const std::string& Text, std::string& Plain, const std::string& Key) {
  if (Key.empty())
    return Fail("The key is empty");
  TMemoryStream Cipher;
  if (!Base64ToStream(Text, Cipher))
    return Fail("The cipher text is not Base64");
  TRawBuffer Container;
  const uint8_t* Payload = nullptr;
  size_t Length = 0;
  if (!DecryptCipherBytes(Cipher.Bytes().data(), Cipher.Size(), Key, Container, Payload, Length))
    return false;
  Plain = TextOfPayload(Payload, Length);
  return true;
}

bool EncryptToFile(const std::string& FileName, const std::string& Plain, std::string& ErrorText) {
  std::string Text;
  if (!EncryptText(Plain, Text, ExchangeKey())) {
    ErrorText = "Can't encrypt information";
    return false;
  }
  const std::u16string Wide = WideFromUtf8(Text);
  std::string Bytes(Wide.size() * 2, '\0');
  for (size_t i = 0; i < Wide.size(); ++i)
    Bytes[2 * i] = static_cast<char>(Wide[i]); // Base64 is ASCII: the high bytes stay zero
  // Written beside the file and renamed over it, so a reader sees the old file or the whole
  // new one, never a half-written one.
  const std::string TempName = FileName + ".part";
  errno = 0;
  std::FILE* File = std::fopen(TempName.c_str(), "wb");
  if (File == nullptr) {
    ErrorText = FileError("Cannot create file", FileName, errno);
    return false;
  }
  const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
  const int WriteCode = errno;
  const bool Closed = std::fclose(File) == 0;
  const int CloseCode = errno;
  std::error_code Error;
  if (!Written || !Closed) {
    ErrorText = FileError("Cannot write file", FileName, !Written ? WriteCode : CloseCode);
    std::filesystem::remove(TempName, Error);
    return false;
  }
  std::filesystem::rename(TempName, FileName, Error);
  if (Error) {
    ErrorText = "Cannot create file \"" + FileName + "\": " + Error.message();
    std::filesystem::remove(TempName, Error);
    return false;
  }
  return true;
}

bool DecryptFromFile(const std::string& FileName, std::string& Plain, std::string& ErrorText) {
  errno = 0;
  std::FILE* File = std::fopen(FileName.c_str(), "rb");
  if (File == nullptr) {
    ErrorText = FileError("Cannot open file", FileName, errno);
    return false;
  }
  TMemoryStream Content;
  char Block[65536];
  size_t Count;
  while ((Count = std::fread(Block, 1, sizeof Block, File)) > 0)
    Content.Write(Block, Count);
  const bool ReadFailed = std::ferror(File) != 0;
  const int ReadCode = errno;
  std::fclose(File);
  if (ReadFailed) {
    ErrorText = FileError("Cannot read file", FileName, ReadCode);
    return false;
  }
  Content.SetPosition(0);
  if (!DecryptText(LoadTextFromStream(Content), Plain, ExchangeKey())) {
    ErrorText = "Can't decrypt information";
    return false;
  }
  return true;
}
