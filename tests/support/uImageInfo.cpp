/*
 * Recognises an image by its leading bytes and reads its measures from header fields, without
 * decoding pixels. ReadImageInfo loads the whole file and tries the signatures in turn, with
 * length checks ahead of the reads. An unreadable or unknown file gives an empty format and zero
 * sizes.
 */
#include "uImageInfo.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

int LE16(const std::string& B, size_t At) {
  // The casts keep bytes above 0x7F from being sign-extended: 0x80 0x02 gives 0x80 | 0x200 = 640.
  return static_cast<uint8_t>(B[At]) | static_cast<uint8_t>(B[At + 1]) << 8;
}
int LE32(const std::string& B, size_t At) {
  return LE16(B, At) | LE16(B, At + 2) << 16;
}
int BE16(const std::string& B, size_t At) {
  return static_cast<uint8_t>(B[At]) << 8 | static_cast<uint8_t>(B[At + 1]);
}
int BE32(const std::string& B, size_t At) {
  return BE16(B, At) << 16 | BE16(B, At + 2);
}

} // namespace

TImageInfo ReadImageInfo(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  const std::string B{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  TImageInfo Info;
  if (B.size() >= 30 && B.compare(0, 2, "BM") == 0) {
    Info.Format = "BMP";
    Info.Width = LE32(B, 18);
    // A negative height marks a BMP whose rows are stored from the top down.
    Info.Height = std::abs(LE32(B, 22));
    Info.BitsPerPixel = LE16(B, 28);
  } else if (B.size() >= 24 && B.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    Info.Format = "PNG";
    Info.Width = BE32(B, 16);
    Info.Height = BE32(B, 20);
  } else if (B.size() >= 10 && (B.compare(0, 6, "GIF87a") == 0 || B.compare(0, 6, "GIF89a") == 0)) {
    Info.Format = "GIF";
    Info.Width = LE16(B, 6);
    Info.Height = LE16(B, 8);
  } else if (B.size() >= 4 && static_cast<uint8_t>(B[0]) == 0xFF &&
             static_cast<uint8_t>(B[1]) == 0xD8) {
    // Walk the segments up to the frame header (SOF0..SOF15 except DHT, JPG, DAC).
    size_t At = 2;
    while (At + 9 < B.size() && static_cast<uint8_t>(B[At]) == 0xFF) {
      const int Marker = static_cast<uint8_t>(B[At + 1]);
      if (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC) {
        Info.Format = "JPEG";
        Info.Height = BE16(B, At + 5);
        Info.Width = BE16(B, At + 7);
        break;
      }
      // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
      // leads to 2 + 2 + 16 = 20.
      At += 2 + BE16(B, At + 2);
    }
  }
  return Info;
}
