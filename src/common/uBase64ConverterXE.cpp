#include "uBase64ConverterXE.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's 6-bit value; -1 outside the alphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> Table{};
  for (auto& Value : Table)
    Value = -1;
  for (int i = 0; i < 64; ++i)
    Table[static_cast<unsigned char>(Alphabet[i])] = static_cast<int8_t>(i);
  return Table;
}
constexpr auto DecodeTable = MakeDecodeTable();

bool IsBase64Blank(char Ch) {
  return Ch == ' ' || Ch == '\t' || Ch == '\r' || Ch == '\n';
}

// Number of "=" at the end of Text, at most two.
size_t FillCount(const std::string& Text) {
  if (Text.empty() || Text.back() != '=')
    return 0;
  return Text.size() >= 2 && Text[Text.size() - 2] == '=' ? 2 : 1;
}

// Empty when Text is well-formed Base64, else why not.
std::string MalformedReason(const std::string& Text) {
  if (Text.size() % 4 != 0)
    return "The Base64 text's length is not a multiple of four";
  const size_t Fill = FillCount(Text);
  for (size_t i = 0; i < Text.size() - Fill; ++i)
    if (DecodeTable[static_cast<unsigned char>(Text[i])] < 0)
      return "The Base64 text holds a character outside the alphabet";
  return "";
}

} // namespace

std::string BytesToBase64(const TBytes& Bytes) {
  return BytesToBase64(Bytes.data(), Bytes.size());
}

std::string BytesToBase64(const uint8_t* Bytes, size_t Length) {
  std::string Text((Length + 2) / 3 * 4, '=');
  char* Out = Text.data();
  size_t i = 0;
  for (; i + 3 <= Length; i += 3) {
    const uint32_t Group = Bytes[i] << 16 | Bytes[i + 1] << 8 | Bytes[i + 2];
    *Out++ = Alphabet[Group >> 18];
    *Out++ = Alphabet[(Group >> 12) & 63];
    *Out++ = Alphabet[(Group >> 6) & 63];
    *Out++ = Alphabet[Group & 63];
  }
  const size_t Rest = Length - i;
  if (Rest > 0) {
    const uint32_t Group = Bytes[i] << 16 | (Rest == 2 ? Bytes[i + 1] << 8 : 0);
    *Out++ = Alphabet[Group >> 18];
    *Out++ = Alphabet[(Group >> 12) & 63];
    if (Rest == 2)
      *Out = Alphabet[(Group >> 6) & 63];
  }
  return Text;
}

TBytes Base64ToBytes(const std::string& Text) {
  std::string Ignored;
  return Base64ToBytes(Text, Ignored);
}

TBytes Base64ToBytes(const std::string& Text, std::string& Error) {
  Error = MalformedReason(Text);
  // "=" or "A=" is shorter than its fill: no byte, rather than a length below zero.
  const size_t Groups = 3 * (Text.size() / 4);
  const size_t Fill = FillCount(Text);
  const size_t Length = Groups > Fill ? Groups - Fill : 0;
  TBytes Bytes(Length);
  size_t Count = 0;
  uint32_t Bits = 0;
  int BitCount = 0;
  for (const char Ch : Text) {
    const int Value = DecodeTable[static_cast<unsigned char>(Ch)];
    if (Value < 0 || Count == Length)
      break;
    Bits = (Bits << 6) | static_cast<uint32_t>(Value);
    BitCount += 6;
    if (BitCount >= 8) {
      BitCount -= 8;
      Bytes[Count++] = static_cast<uint8_t>(Bits >> BitCount);
    }
  }
  Bytes.resize(Count);
  return Bytes;
}

std::string StreamToBase64(TMemoryStream& Stream) {
  const TBytes& Data = Stream.Bytes();
  std::string Text =
      BytesToBase64(Data.data() + Stream.Position(), Data.size() - Stream.Position());
  Stream.SetPosition(Data.size());
  return Text;
}

bool Base64ToStream(const std::string& Text, TMemoryStream& Stream) {
  std::string Clean;
  const bool HasBlanks = std::any_of(Text.begin(), Text.end(), IsBase64Blank);
  if (HasBlanks)
    std::remove_copy_if(Text.begin(), Text.end(), std::back_inserter(Clean), IsBase64Blank);
  const std::string& Bare = HasBlanks ? Clean : Text;
  std::string Error;
  const TBytes Bytes = Base64ToBytes(Bare, Error);
  if (!Error.empty())
    return false;
  return Stream.Write(Bytes.data(), Bytes.size());
}
