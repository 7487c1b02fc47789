#include "uSimpleCrypt.h"

#include "CRCCore.h"
#include "uBase64ConverterXE.h"
#include "uCipherKeys.h"
#include "uWideText.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <zlib.h>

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

TBytes BuildContainer(const uint8_t* Payload, size_t Length) {
  auto& Generator = Random();
  std::uniform_int_distribution<int> PadLength(0, MaxPad);
  std::uniform_int_distribution<size_t> PadChar(0, PadAlphabetLength - 1);
  const int L1 = PadLength(Generator);
  const int L2 = PadLength(Generator);
  TBytes Container;
  Container.reserve(HeadLength + L1 + Length + L2);
  Container.insert(Container.end(),
                   {0, 0, 0, 0, static_cast<uint8_t>(L1), static_cast<uint8_t>(L2)});
  for (int i = 0; i < L1; ++i)
    Container.push_back(static_cast<uint8_t>(PadAlphabet[PadChar(Generator)]));
  Container.insert(Container.end(), Payload, Payload + Length);
  for (int i = 0; i < L2; ++i)
    Container.push_back(static_cast<uint8_t>(PadAlphabet[PadChar(Generator)]));
  const uint32_t CRC = CRC32Update(0, Container.data() + 4, Container.size() - 4);
  for (int i = 0; i < 4; ++i)
    Container[i] = static_cast<uint8_t>(CRC >> (8 * i));
  return Container;
}

// The whole zlib stream in Data, or false when it is damaged, truncated or followed by more.
bool Inflate(const TBytes& Data, TBytes& Out) {
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK)
    return false;
  Z.next_in = const_cast<Bytef*>(Data.data());
  Z.avail_in = static_cast<uInt>(Data.size());
  Out.resize(Data.size() * 4 + 4096);
  int Status = Z_OK;
  while (Status == Z_OK) {
    if (Z.total_out == Out.size())
      Out.resize(Out.size() * 2);
    Z.next_out = Out.data() + Z.total_out;
    Z.avail_out = static_cast<uInt>(Out.size() - Z.total_out);
    Status = inflate(&Z, Z_NO_FLUSH);
    if (Status == Z_BUF_ERROR && Z.avail_out > 0)
      break; // no more input: truncated
    if (Status == Z_BUF_ERROR)
      Status = Z_OK;
  }
  const bool Complete = Status == Z_STREAM_END && Z.avail_in == 0;
  Out.resize(Z.total_out);
  inflateEnd(&Z);
  return Complete;
}

bool DecryptCipherBytes(const uint8_t* Cipher, size_t Length, TBytes& Payload,
                        const std::string& Key) {
  if (Key.empty())
    return Fail("The key is empty");
  TBytes Buffer(ZlibHead, ZlibHead + 2);
  Buffer.insert(Buffer.end(), Cipher, Cipher + Length);
  XorWithKey(Buffer.data() + 2, Length, Key);
  TBytes Container;
  if (!Inflate(Buffer, Container))
    return Fail("The key is wrong or the cipher text is damaged");
  if (Container.size() < HeadLength)
    return Fail("The deciphered data is too short to be valid");
  const uint32_t Stored = Container[0] | Container[1] << 8 | Container[2] << 16 |
                          static_cast<uint32_t>(Container[3]) << 24;
  if (CRC32Update(0, Container.data() + 4, Container.size() - 4) != Stored)
    return Fail("The key is wrong or the cipher text is damaged");
  const size_t L1 = Container[4], L2 = Container[5];
  if (L1 + L2 > Container.size() - HeadLength)
    return Fail("The deciphered data is inconsistent");
  Payload.assign(Container.begin() + HeadLength + L1, Container.end() - L2);
  return true;
}

bool EncryptPayload(const uint8_t* Payload, size_t Length, TBytes& Cipher, const std::string& Key) {
  if (Key.empty())
    return Fail("The key is empty");
  const TBytes Container = BuildContainer(Payload, Length);
  uLongf Size = compressBound(Container.size());
  TBytes Compressed(Size);
  if (compress2(Compressed.data(), &Size, Container.data(), Container.size(), 1) != Z_OK ||
      Size < 2)
    return Fail("The text could not be compressed");
  Cipher.assign(Compressed.begin() + 2, Compressed.begin() + static_cast<std::ptrdiff_t>(Size));
  XorWithKey(Cipher.data(), Cipher.size(), Key);
  return true;
}

TBytes Utf16Payload(const std::string& Plain) {
  TMemoryStream Stream;
  SaveTextToStream(Plain, Stream);
  return Stream.Bytes();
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
  TBytes Cipher;
  if (!EncryptPayload(Source.data(), Source.size(), Cipher, Key))
    return false;
  Dest.insert(Dest.end(), Cipher.begin(), Cipher.end());
  return true;
}

bool DecryptBytes(const TBytes& Source, TBytes& Dest, const std::string& Key) {
  TBytes Payload;
  if (!DecryptCipherBytes(Source.data(), Source.size(), Payload, Key))
    return false;
  Dest.insert(Dest.end(), Payload.begin(), Payload.end());
  return true;
}

bool EncryptStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Key) {
  const TBytes& Data = Source.Bytes();
  TBytes Cipher;
  if (!EncryptPayload(Data.data() + Source.Position(), Data.size() - Source.Position(), Cipher,
                      Key))
    return false;
  Source.SetPosition(Data.size());
  if (!Dest.Write(Cipher.data(), Cipher.size()))
    return Fail("Out of memory");
  return true;
}

bool DecryptStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Key) {
  TBytes Payload;
  if (!DecryptCipherBytes(Source.Bytes().data(), Source.Size(), Payload, Key))
    return false;
  Source.SetPosition(Source.Size());
  if (!Dest.Write(Payload.data(), Payload.size()))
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

bool EncryptText(const std::string& Plain, std::string& Text, const std::string& Key) {
  TMemoryStream Payload(Utf16Payload(Plain));
  return EncryptStreamToText(Payload, Text, Key);
}

bool DecryptText(const std::string& Text, std::string& Plain, const std::string& Key) {
  TMemoryStream Payload;
  if (!DecryptTextToStream(Text, Payload, Key))
    return false;
  Payload.SetPosition(0);
  Plain = LoadTextFromStream(Payload);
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
