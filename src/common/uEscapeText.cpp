/*
 * Rewrites text so that control and direction characters become visible escapes. EscapeControls
 * walks the bytes once, recognises the two- and three-byte UTF-8 forms of those characters, and
 * copies the rest unchanged.
 */
#include "uEscapeText.h"

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

bool IsHiddenMark(char32_t Code) {
  return Code == 0x061C || Code == 0x200E || Code == 0x200F || (Code >= 0x2028 && Code <= 0x202E) ||
         (Code >= 0x2066 && Code <= 0x2069);
}

void AppendCode(std::string& Result, char32_t Code) {
  // Four hex digits are enough, as the codes passed in lie below 0x10000.
  Result += "\\u";
  for (int Shift = 12; Shift >= 0; Shift -= 4)
    Result += Hex[(Code >> Shift) & 15];
}

} // namespace

std::string EscapeControls(const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    const auto C = static_cast<unsigned char>(Text[I]);
    // Past the end this gives 0, which fits none of the tests, so a sequence cut short is copied
    // as it is.
    const auto Next = [&](size_t K) {
      return I + K < Text.size() ? static_cast<unsigned char>(Text[I + K]) : 0;
    };
    // C1 controls in UTF-8 (U+0080 to U+009F) start terminal sequences just as ESC does.
    if (C == 0xC2 && Next(1) >= 0x80 && Next(1) <= 0x9F) {
      AppendCode(Result, Next(1));
      ++I;
    } else if (C == 0xD8 && Next(1) == 0x9C) {
      AppendCode(Result, 0x061C);
      ++I;
    } else if (C == 0xE2 && (Next(1) & 0xC0) == 0x80 && (Next(2) & 0xC0) == 0x80 &&
               IsHiddenMark(char32_t(0x2000 | ((Next(1) & 0x3F) << 6) | (Next(2) & 0x3F)))) {
      AppendCode(Result, char32_t(0x2000 | ((Next(1) & 0x3F) << 6) | (Next(2) & 0x3F)));
      I += 2;
    } else if ((C < 0x20 && C != '\t') || C == 0x7F) {
      Result += "\\x";
      Result += Hex[C >> 4];
      Result += Hex[C & 15];
    } else {
      Result += Text[I];
    }
  }
  return Result;
}
