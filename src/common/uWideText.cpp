#include "uWideText.h"

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence at Text[Pos]; advances Pos past what was consumed. A malformed
// sequence (bad lead, missing continuation, overlong form, surrogate, above U+10FFFF) consumes
// one byte and gives U+FFFD, so the next byte starts afresh.
char32_t NextCodePoint(std::string_view Text, size_t& Pos) {
  const auto Lead = static_cast<unsigned char>(Text[Pos]);
  if (Lead < 0x80) {
    ++Pos;
    return Lead;
  }
  int Extra;
  char32_t Code, Min;
  if ((Lead & 0xE0) == 0xC0) {
    Extra = 1, Code = Lead & 0x1F, Min = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Extra = 2, Code = Lead & 0x0F, Min = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Extra = 3, Code = Lead & 0x07, Min = 0x10000;
  } else {
    ++Pos;
    return Replacement;
  }
  for (int i = 1; i <= Extra; ++i) {
    if (Pos + i >= Text.size() || (static_cast<unsigned char>(Text[Pos + i]) & 0xC0) != 0x80) {
      ++Pos;
      return Replacement;
    }
    Code = (Code << 6) | (static_cast<unsigned char>(Text[Pos + i]) & 0x3F);
  }
  if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
    ++Pos;
    return Replacement;
  }
  Pos += Extra + 1;
  return Code;
}

void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

} // namespace

std::u16string WideFromUtf8(std::string_view Text) {
  std::u16string Result;
  Result.reserve(Text.size());
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const char32_t Code = NextCodePoint(Text, Pos);
    if (Code < 0x10000) {
      Result += static_cast<char16_t>(Code);
    } else {
      Result += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      Result += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
    }
  }
  return Result;
}

std::string Utf8FromWide(std::u16string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t Unit = Text[i];
    if (Unit >= 0xD800 && Unit <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
        Text[i + 1] <= 0xDFFF) {
      AppendUtf8(Result, 0x10000 + ((Unit - 0xD800) << 10) + (Text[i + 1] - 0xDC00));
      ++i;
    } else if (Unit >= 0xD800 && Unit <= 0xDFFF) {
      AppendUtf8(Result, Replacement);
    } else {
      AppendUtf8(Result, Unit);
    }
  }
  return Result;
}

std::string Utf8FromWidePtr(const char16_t* Text) {
  if (Text == nullptr)
    return {};
  return Utf8FromWide(std::u16string_view(Text));
}

size_t WideLength(std::string_view Utf8Text) {
  size_t Length = 0, Pos = 0;
  while (Pos < Utf8Text.size())
    Length += NextCodePoint(Utf8Text, Pos) < 0x10000 ? 1 : 2;
  return Length;
}
