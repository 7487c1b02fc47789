/*
 * Moves bytes and texts through a growable memory buffer with a single position shared by reading
 * and writing. The save routines append nothing after the text, and the load routines consume the
 * stream to its end, so a caller that has just written must set the position back before loading.
 */
#include "uSaveLoad.h"

#include "uWideText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

size_t TMemoryStream::Read(void* Buffer, size_t Count) {
  // Can't wrap below zero: SetPosition clamps to the size, and Read and Write never leave the
  // position beyond it.
  const size_t Available = FData.size() - FPosition;
  Count = std::min(Count, Available);
  if (Count > 0)
    std::memcpy(Buffer, FData.data() + FPosition, Count);
  FPosition += Count;
  return Count;
}

bool TMemoryStream::Write(const void* Buffer, size_t Count) {
  if (Count == 0)
    return true;
  try {
    // Growing comes before copying, so a failed allocation leaves data and position as they were.
    // With 10 bytes and position 8, writing 4 overwrites two and grows the stream to 12.
    if (FPosition + Count > FData.size())
      FData.resize(FPosition + Count);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  std::memcpy(FData.data() + FPosition, Buffer, Count);
  FPosition += Count;
  return true;
}

bool SaveTextToStream(const std::string& Text, TMemoryStream& Stream) {
  const std::u16string Wide = WideFromUtf8(Text);
  if constexpr (std::endian::native == std::endian::little)
    return Stream.Write(Wide.data(), Wide.size() * 2);
  std::string Bytes(Wide.size() * 2, '\0');
  for (size_t i = 0; i < Wide.size(); ++i) {
    Bytes[2 * i] = static_cast<char>(Wide[i] & 0xFF);
    Bytes[2 * i + 1] = static_cast<char>(Wide[i] >> 8);
  }
  return Stream.Write(Bytes.data(), Bytes.size());
}

bool SaveAnsiToStream(const std::string& Text, TMemoryStream& Stream) {
  return Stream.Write(Text.data(), Text.size());
}

std::string LoadTextFromStream(TMemoryStream& Stream) {
  const TBytes& Data = Stream.Bytes();
  const size_t Start = Stream.Position();
  // Rounds up to leave room for a lone last byte: 5 remaining bytes give 3 units.
  std::u16string Wide((Data.size() - Start + 1) / 2, u'\0');
  size_t Length = 0;
  for (size_t i = Start; i < Data.size(); i += 2, ++Length) {
    const char16_t Unit = static_cast<char16_t>(
        Data[i] | (i + 1 < Data.size() ? static_cast<char16_t>(Data[i + 1]) << 8 : 0));
    if (Unit == 0)
      break;
    Wide[Length] = Unit;
  }
  Wide.resize(Length);
  // Bytes behind a zero character are skipped too, so a second load from here returns an empty
  // text.
  Stream.SetPosition(Data.size());
  return Utf8FromWide(Wide);
}

std::string LoadAnsiFromStream(TMemoryStream& Stream) {
  const TBytes& Data = Stream.Bytes();
  const auto First = Data.begin() + static_cast<std::ptrdiff_t>(Stream.Position());
  std::string Text(First, std::find(First, Data.end(), uint8_t{0}));
  Stream.SetPosition(Data.size());
  return Text;
}
