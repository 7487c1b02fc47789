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

// Writes Code at Out and returns the position after it.
char* PutUtf8(char* Out, char32_t Code) {
  if (Code < 0x80) {
    *Out++ = static_cast<char>(Code);
  } else if (Code < 0x800) {
    *Out++ = static_cast<char>(0xC0 | (Code >> 6));
    *Out++ = static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    *Out++ = static_cast<char>(0xE0 | (Code >> 12));
    *Out++ = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    *Out++ = static_cast<char>(0xF0 | (Code >> 18));
    *Out++ = static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    *Out++ = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (Code & 0x3F));
  }
  return Out;
}

} // namespace

std::u16string WideFromUtf8(std::string_view Text) {
  // Never more code units than bytes; written in place, then cut to size.
  std::u16string Result(Text.size(), u'\0');
  char16_t* Out = Result.data();
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const auto Byte = static_cast<unsigned char>(Text[Pos]);
    if (Byte < 0x80) {
      *Out++ = Byte;
      ++Pos;
      continue;
    }
    const char32_t Code = NextCodePoint(Text, Pos);
    if (Code < 0x10000) {
      *Out++ = static_cast<char16_t>(Code);
    } else {
      *Out++ = static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      *Out++ = static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
    }
  }
  Result.resize(static_cast<size_t>(Out - Result.data()));
  return Result;
}

std::string Utf8FromWide(std::u16string_view Text) {
  // Sized exactly first (a lone surrogate becomes three bytes, like any unit from U+0800), then
  // written in place.
  size_t Size = 0;
  for (const char16_t Unit : Text)
    Size += Unit < 0x80 ? 1 : Unit < 0x800 ? 2 : 3;
  std::string Result(Size, '\0');
  char* Out = Result.data();
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t Unit = Text[i];
    if (Unit < 0x80) {
      *Out++ = static_cast<char>(Unit);
    } else if (Unit >= 0xD800 && Unit <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
               Text[i + 1] <= 0xDFFF) {
      Out = PutUtf8(Out, 0x10000 + ((Unit - 0xD800) << 10) + (Text[i + 1] - 0xDC00));
      ++i;
    } else if (Unit >= 0xD800 && Unit <= 0xDFFF) {
      Out = PutUtf8(Out, Replacement);
    } else {
      Out = PutUtf8(Out, Unit);
    }
  }
  Result.resize(static_cast<size_t>(Out - Result.data()));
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
