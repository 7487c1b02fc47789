/*
 * Converts bytes to Base64 and back, for plain buffers and for memory streams. Encoding and
 * decoding share one alphabet, from which the reverse table is computed at compile time.
 * Base64ToBytes is lenient and stops at the first foreign character, so Base64ToStream strips
 * blanks and checks the whole text before it decodes and writes.
 */
#include "uBase64ConverterXE.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's 6-bit value; -1 outside the alphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> Table{};
  // Zero cannot mark foreign characters, because it is the value of "A".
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

bool IsWellFormed(const std::string& Text) {
  if (Text.size() % 4 != 0)
    return false;
  size_t Fill = 0;
  // At most two "=" count as fill, so "====" fails at its first character.
  if (!Text.empty() && Text.back() == '=')
    Fill = Text.size() >= 2 && Text[Text.size() - 2] == '=' ? 2 : 1;
  for (size_t i = 0; i < Text.size() - Fill; ++i)
    if (DecodeTable[static_cast<unsigned char>(Text[i])] < 0)
      return false;
  return true;
}

} // namespace

std::string BytesToBase64(const TBytes& Bytes) {
  return BytesToBase64(Bytes.data(), Bytes.size());
}

std::string BytesToBase64(const uint8_t* Bytes, size_t Length) {
  // The text starts as all "=", so the last group only overwrites what it needs: 4 bytes give 8
  // characters, the last two left as "==".
  std::string Text((Length + 2) / 3 * 4, '=');
  char* Out = Text.data();
  size_t i = 0;
  for (; i + 3 <= Length; i += 3) {
    // The bytes 4D 61 6E form 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu".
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
  size_t Fill = 0;
  if (Text.size() >= 1 && Text.back() == '=')
    ++Fill;
  if (Text.size() >= 2 && Text[Text.size() - 2] == '=' && Text.back() == '=')
    ++Fill;
  // A text shorter than four characters carries no whole group: no bytes, however it ends.
  size_t Length = 3 * (Text.size() / 4);
  // "QUI=" gives 3 - 1 = 2 bytes. The comparison keeps the unsigned length from wrapping for "=".
  Length = Length > Fill ? Length - Fill : 0;
  TBytes Bytes(Length);
  size_t Count = 0;
  uint32_t Bits = 0;
  int BitCount = 0;
  for (const char Ch : Text) {
    const int Value = DecodeTable[static_cast<unsigned char>(Ch)];
    // The test on Count also prevents a write past the end when a partial group follows the last
    // whole one.
    if (Value < 0 || Count == Length)
      break;
    // Bits already written move up and are cut off by the cast to a byte; only the lowest BitCount
    // bits are still pending.
    Bits = (Bits << 6) | static_cast<uint32_t>(Value);
    BitCount += 6;
    if (BitCount >= 8) {
      BitCount -= 8;
      Bytes[Count++] = static_cast<uint8_t>(Bits >> BitCount);
    }
  }
  // Shortens the result when decoding stopped early.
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
  // Text without blanks is used in place, without a copy.
  const std::string& Bare = HasBlanks ? Clean : Text;
  if (!IsWellFormed(Bare))
    return false;
  const TBytes Bytes = Base64ToBytes(Bare);
  return Stream.Write(Bytes.data(), Bytes.size());
}
