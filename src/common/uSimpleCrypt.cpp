#include "uSimpleCrypt.h"

#include "uBase64ConverterXE.h"
#include "uCipherKeys.h"
#include "uWideText.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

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

// Nothing per thread may need destroying: the C library keeps a library loaded for as long as
// a thread holds an object of it with a destructor, so a host could never unload the plug-in.
thread_local const char* LastError = "";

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

// A byte buffer that is not zeroed when it grows: megabytes of page text pass through here. Its
// storage holds whatever objects are written into it (bytes, UTF-16 units).
class TRawBuffer {
public:
  uint8_t* Data() { return FData.get(); }
  size_t Capacity() const { return FCapacity; }
  // At least Capacity bytes; the content is not kept.
  void Reserve(size_t Capacity) {
    if (Capacity <= FCapacity)
      return;
    FData.reset(static_cast<uint8_t*>(std::malloc(Capacity)));
    FCapacity = FData ? Capacity : 0;
  }
  void Free() {
    FData.reset();
    FCapacity = 0;
  }

private:
  struct TFree {
    void operator()(uint8_t* P) const { std::free(P); }
  };
  std::unique_ptr<uint8_t, TFree> FData;
  size_t FCapacity = 0;
};

uint32_t ContainerCRC(const uint8_t* Data, size_t Length) {
  return libdeflate_crc32(0, Data, Length);
}

// The container: CRC-32, L1, L2, L1 pad characters, the payload, L2 pad characters. Its length
// is Size. WritePayload(Out) writes the payload at Out, at most MaxLength bytes, and returns its
// length.
template <typename TWriter>
bool BuildContainer(size_t MaxLength, TWriter WritePayload, TRawBuffer& Container, size_t& Size) {
  auto& Generator = Random();
  std::uniform_int_distribution<int> PadLength(0, MaxPad);
  std::uniform_int_distribution<size_t> PadChar(0, PadAlphabetLength - 1);
  const size_t L1 = static_cast<size_t>(PadLength(Generator));
  const size_t L2 = static_cast<size_t>(PadLength(Generator));
  Container.Reserve(HeadLength + L1 + MaxLength + L2);
  uint8_t* C = Container.Data();
  if (!C)
    return false;
  C[4] = static_cast<uint8_t>(L1);
  C[5] = static_cast<uint8_t>(L2);
  for (size_t i = 0; i < L1; ++i)
    C[HeadLength + i] = static_cast<uint8_t>(PadAlphabet[PadChar(Generator)]);
  const size_t Length = WritePayload(C + HeadLength + L1);
  for (size_t i = 0; i < L2; ++i)
    C[HeadLength + L1 + Length + i] = static_cast<uint8_t>(PadAlphabet[PadChar(Generator)]);
  Size = HeadLength + L1 + Length + L2;
  const uint32_t CRC = ContainerCRC(C + 4, Size - 4);
  for (int i = 0; i < 4; ++i)
    C[i] = static_cast<uint8_t>(CRC >> (8 * i));
  return true;
}

// Whole buffers are compressed and inflated at once, so libdeflate does the work: several times
// faster than zlib's streaming routines on page texts, and its zlib streams are ordinary ones
// that any inflater reads.
using TCompressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;
using TDecompressor = std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>;

// A compressor is costly to make (its large table is mapped and zeroed anew each time), and
// every exchange file needs one: they are kept for reuse, by any thread.
class TCompressorPool {
public:
  ~TCompressorPool() {
    for (libdeflate_compressor* Compressor : FFree)
      libdeflate_free_compressor(Compressor);
  }
  libdeflate_compressor* Take() {
    {
      std::lock_guard Guard(FLock);
      if (!FFree.empty()) {
        libdeflate_compressor* Compressor = FFree.back();
        FFree.pop_back();
        return Compressor;
      }
    }
    return libdeflate_alloc_compressor(1);
  }
  void Give(libdeflate_compressor* Compressor) {
    std::lock_guard Guard(FLock);
    FFree.push_back(Compressor);
  }

private:
  std::mutex FLock;
  std::vector<libdeflate_compressor*> FFree;
};

TCompressorPool& Compressors() {
  static TCompressorPool Pool;
  return Pool;
}

// The whole zlib stream in Data, or false when it is damaged, truncated or followed by more.
bool Inflate(const uint8_t* Data, size_t Length, TRawBuffer& Out, size_t& OutLength) {
  const TDecompressor Decompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!Decompressor)
    return false;
  // Deflate packs at most 1032 bytes into one; a stream that claims more is damaged.
  const size_t Most = Length * 1032 + 4096;
  for (size_t Capacity = Length * 8 + 4096;; Capacity *= 2) {
    Capacity = std::min(Capacity, Most);
    Out.Reserve(Capacity);
    if (!Out.Data())
      return false;
    size_t Used = 0;
    const libdeflate_result Result = libdeflate_zlib_decompress_ex(
        Decompressor.get(), Data, Length, Out.Data(), Capacity, &Used, &OutLength);
    if (Result == LIBDEFLATE_INSUFFICIENT_SPACE && Capacity < Most)
      continue;
    return Result == LIBDEFLATE_SUCCESS && Used == Length;
  }
}

// On success the payload is PayloadLength bytes at Container.Data() + Payload.
bool DecryptCipherBytes(const uint8_t* Cipher, size_t Length, const std::string& Key,
                        TRawBuffer& Container, size_t& Payload, size_t& PayloadLength) {
  if (Key.empty())
    return Fail("The key is empty");
  TRawBuffer Buffer;
  Buffer.Reserve(Length + 2);
  if (!Buffer.Data())
    return Fail("Out of memory");
  std::memcpy(Buffer.Data(), ZlibHead, 2);
  if (Length > 0)
    std::memcpy(Buffer.Data() + 2, Cipher, Length);
  XorWithKey(Buffer.Data() + 2, Length, Key);
  size_t Size = 0;
  if (!Inflate(Buffer.Data(), Length + 2, Container, Size))
    return Fail("The key is wrong or the cipher text is damaged");
  uint8_t* C = Container.Data();
  if (Size < HeadLength)
    return Fail("The deciphered data is too short to be valid");
  const uint32_t Stored = C[0] | C[1] << 8 | C[2] << 16 | static_cast<uint32_t>(C[3]) << 24;
  if (ContainerCRC(C + 4, Size - 4) != Stored)
    return Fail("The key is wrong or the cipher text is damaged");
  const size_t L1 = C[4], L2 = C[5];
  if (L1 + L2 > Size - HeadLength)
    return Fail("The deciphered data is inconsistent");
  Payload = HeadLength + L1;
  PayloadLength = Size - HeadLength - L1 - L2;
  return true;
}

// The cipher bytes are Cipher[2..CipherEnd): the zlib stream without its two head bytes.
template <typename TWriter>
bool EncryptPayload(size_t MaxLength, TWriter WritePayload, const std::string& Key,
                    TRawBuffer& Cipher, size_t& CipherEnd) {
  if (Key.empty())
    return Fail("The key is empty");
  TRawBuffer Container;
  size_t ContainerSize = 0;
  if (!BuildContainer(MaxLength, WritePayload, Container, ContainerSize))
    return Fail("Out of memory");
  const TCompressor Compressor(Compressors().Take(),
                               [](libdeflate_compressor* Used) { Compressors().Give(Used); });
  if (!Compressor)
    return Fail("The text could not be compressed");
  const size_t Bound = libdeflate_zlib_compress_bound(Compressor.get(), ContainerSize);
  Cipher.Reserve(Bound);
  if (!Cipher.Data())
    return Fail("Out of memory");
  const size_t Size = libdeflate_zlib_compress(Compressor.get(), Container.Data(), ContainerSize,
                                               Cipher.Data(), Bound);
  if (Size < 2)
    return Fail("The text could not be compressed");
  XorWithKey(Cipher.Data() + 2, Size - 2, Key);
  CipherEnd = Size;
  return true;
}

bool EncryptPayload(const uint8_t* Payload, size_t Length, const std::string& Key,
                    TRawBuffer& Cipher, size_t& CipherEnd) {
  return EncryptPayload(
      Length,
      [Payload, Length](uint8_t* Out) {
        if (Length > 0)
          std::memcpy(Out, Payload, Length);
        return Length;
      },
      Key, Cipher, CipherEnd);
}

// Plain's UTF-16LE payload written at Out (at most twice Plain's length) in one pass: ASCII
// directly, each run of other bytes through WideFromUtf8. A run ends only before an ASCII byte,
// which never continues a sequence, so the runs convert exactly as the whole text would.
size_t WriteUtf16Payload(const std::string& Plain, uint8_t* Out) {
  uint8_t* P = Out;
  const size_t Size = Plain.size();
  for (size_t i = 0; i < Size;) {
    const auto Byte = static_cast<unsigned char>(Plain[i]);
    if (Byte < 0x80) {
      *P++ = Byte;
      *P++ = 0;
      ++i;
      continue;
    }
    size_t End = i + 1;
    while (End < Size && static_cast<unsigned char>(Plain[End]) >= 0x80)
      ++End;
    for (const char16_t Unit : WideFromUtf8(std::string_view(Plain).substr(i, End - i))) {
      *P++ = static_cast<uint8_t>(Unit);
      *P++ = static_cast<uint8_t>(Unit >> 8);
    }
    i = End;
  }
  return static_cast<size_t>(P - Out);
}

// The text of the UTF-16LE payload at Container.Data() + Offset, up to its first zero character;
// a lone last byte is the low byte of a last character. Read in place where it lies aligned,
// else moved to the start of the container (which the head and pads leave room for).
std::string TextOfPayload(TRawBuffer& Container, size_t Offset, size_t Length) {
  uint8_t* C = Container.Data();
  if (Offset % 2 != 0 || Length % 2 != 0) {
    std::memmove(C, C + Offset, Length);
    Offset = 0;
    if (Length % 2 != 0)
      C[Length++] = 0;
  }
  auto* Units = reinterpret_cast<char16_t*>(C + Offset);
  const size_t Count = Length / 2;
  if constexpr (std::endian::native != std::endian::little)
    for (size_t i = 0; i < Count; ++i)
      Units[i] = static_cast<char16_t>(Units[i] << 8 | Units[i] >> 8);
  std::u16string_view Wide(Units, Count);
  return Utf8FromWide(Wide.substr(0, Wide.find(u'\0')));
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
  size_t Payload = 0, Length = 0;
  if (!DecryptCipherBytes(Source.data(), Source.size(), Key, Container, Payload, Length))
    return false;
  const uint8_t* P = Container.Data() + Payload;
  Dest.insert(Dest.end(), P, P + Length);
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
  size_t Payload = 0, Length = 0;
  if (!DecryptCipherBytes(Source.Bytes().data(), Source.Size(), Key, Container, Payload, Length))
    return false;
  Source.SetPosition(Source.Size());
  if (!Dest.Write(Container.Data() + Payload, Length))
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
  TRawBuffer Cipher;
  size_t End = 0;
  if (!EncryptPayload(
          2 * Plain.size(), [&Plain](uint8_t* Out) { return WriteUtf16Payload(Plain, Out); }, Key,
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
  size_t Payload = 0, Length = 0;
  if (!DecryptCipherBytes(Cipher.Bytes().data(), Cipher.Size(), Key, Container, Payload, Length))
    return false;
  Plain = TextOfPayload(Container, Payload, Length);
  return true;
}

namespace {

// The exchange key's cipher text of Plain as the file's bytes (UTF-16LE Base64).
bool ExchangeFileBytes(const std::string& Plain, std::string& Bytes, std::string& ErrorText) {
  std::string Text;
  if (!EncryptText(Plain, Text, ExchangeKey())) {
    ErrorText = "Can't encrypt information";
    return false;
  }
  const std::u16string Wide = WideFromUtf8(Text);
  Bytes.assign(Wide.size() * 2, '\0');
  for (size_t i = 0; i < Wide.size(); ++i)
    Bytes[2 * i] = static_cast<char>(Wide[i]); // Base64 is ASCII: the high bytes stay zero
  return true;
}

// Writes Bytes as the file FileName (created or emptied); false with ErrorText filled.
bool WriteWholeFile(const std::string& FileName, const std::string& Bytes, std::string& ErrorText) {
  errno = 0;
  std::FILE* File = std::fopen(FileName.c_str(), "wb");
  if (File == nullptr) {
    ErrorText = FileError("Cannot create file", FileName, errno);
    return false;
  }
  const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
  const int WriteCode = errno;
  const bool Closed = std::fclose(File) == 0;
  const int CloseCode = errno;
  if (!Written || !Closed) {
    ErrorText = FileError("Cannot write file", FileName, !Written ? WriteCode : CloseCode);
    return false;
  }
  return true;
}

} // namespace

bool EncryptToFile(const std::string& FileName, const std::string& Plain, std::string& ErrorText) {
  std::string Bytes;
  if (!ExchangeFileBytes(Plain, Bytes, ErrorText))
    return false;
  // Written beside the file and renamed over it, so a reader sees the old file or the whole
  // new one, never a half-written one.
  const std::string TempName = FileName + ".part";
  std::error_code Error;
  if (!WriteWholeFile(TempName, Bytes, ErrorText)) {
    std::filesystem::remove(TempName, Error);
    return false;
  }
  // The old file goes first: renaming over it makes ext4 flush the new file's data to disk
  // (its guard for programs that rewrite files this way), which costs a round trip six times
  // what the write does. A reader meanwhile finds no file, never a half-written one.
  std::filesystem::remove(FileName, Error);
  std::filesystem::rename(TempName, FileName, Error);
  if (Error) {
    ErrorText = "Cannot create file \"" + FileName + "\": " + Error.message();
    std::filesystem::remove(TempName, Error);
    return false;
  }
  return true;
}

bool EncryptToNewFile(const std::string& FileName, const std::string& Plain,
                      std::string& ErrorText) {
  std::string Bytes;
  if (!ExchangeFileBytes(Plain, Bytes, ErrorText))
    return false;
  if (WriteWholeFile(FileName, Bytes, ErrorText))
    return true;
  std::error_code Error;
  std::filesystem::remove(FileName, Error);
  return false;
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
