/*
 * Turns lists of strings into single texts and back, in two forms. Comma text joins items with
 * commas and quotes those that would otherwise split apart, so CommaTextSplit can recover what
 * CommaTextJoin wrote. Line texts are cut at CR LF, lone CR or lone LF and written back with CR
 * LF. The functions share no state and call no host.
 */
#include "uStringLists.h"

namespace {

bool IsBlank(char Ch) {
  const auto Code = static_cast<unsigned char>(Ch);
  return Code >= 1 && Code <= 32;
}

bool NeedsQuotes(const std::string& Item) {
  for (const char Ch : Item)
    if (Ch == '"' || Ch == ',' || IsBlank(Ch))
      return true;
  return false;
}

std::string Quoted(const std::string& Item) {
  std::string Result = "\"";
  for (const char Ch : Item) {
    if (Ch == '"')
      Result += '"';
    Result += Ch;
  }
  return Result + '"';
}

} // namespace

std::string CommaTextJoin(const std::vector<std::string>& Items) {
  // Without this case a list of one empty item would read back as an empty list. Two empty items
  // need no help: they give ",", which splits into two again.
  if (Items.size() == 1 && Items[0].empty())
    return "\"\"";
  std::string Result;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0)
      Result += ',';
    Result += NeedsQuotes(Items[i]) ? Quoted(Items[i]) : Items[i];
  }
  return Result;
}

std::vector<std::string> CommaTextSplit(const std::string& Text) {
  // A zero character ends the text, as it ends the zero-terminated text on the wire.
  const std::string_view S(Text.c_str());
  std::vector<std::string> Items;
  size_t Pos = 0;
  while (Pos < S.size() && IsBlank(S[Pos]))
    ++Pos;
  while (Pos < S.size()) {
    std::string Item;
    // A quote opens a quoted item only as its first character; later ones in an unquoted item, as
    // in a"b, are plain text.
    if (S[Pos] == '"') {
      ++Pos;
      while (Pos < S.size()) {
        if (S[Pos] == '"') {
          // A doubled quote stands for one and the item goes on; a single one closes it. A missing
          // closing quote lets the item run to the end of the text.
          if (Pos + 1 < S.size() && S[Pos + 1] == '"') {
            Item += '"';
            Pos += 2;
            continue;
          }
          ++Pos;
          break;
        }
        Item += S[Pos++];
      }
    } else {
      const size_t Start = Pos;
      while (Pos < S.size() && S[Pos] != ',' && !IsBlank(S[Pos]))
        ++Pos;
      Item.assign(S.substr(Start, Pos - Start));
    }
    Items.push_back(std::move(Item));
    while (Pos < S.size() && IsBlank(S[Pos]))
      ++Pos;
    if (Pos < S.size() && S[Pos] == ',') {
      // The outer loop stops at the end of the text, so the empty item after a final comma is
      // added here: "a," gives "a" and "".
      if (Pos + 1 == S.size())
        Items.emplace_back();
      ++Pos;
      while (Pos < S.size() && IsBlank(S[Pos]))
        ++Pos;
    }
  }
  return Items;
}

std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t Start = 0, Pos = 0;
  while (Pos < Text.size()) {
    if (Text[Pos] == '\r' || Text[Pos] == '\n') {
      Lines.push_back(Text.substr(Start, Pos - Start));
      if (Text[Pos] == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n')
        ++Pos;
      Start = ++Pos;
    } else {
      ++Pos;
    }
  }
  if (Start < Text.size())
    Lines.push_back(Text.substr(Start));
  return Lines;
}

std::string JoinLines(const std::vector<std::string>& Lines) {
  size_t Size = 0;
  for (const auto& Line : Lines)
    Size += Line.size() + 2;
  std::string Result;
  Result.reserve(Size);
  for (const auto& Line : Lines) {
    Result += Line;
    Result += "\r\n";
  }
  return Result;
}

// One pass: page texts of a megabyte travel through here on every GETHTML.
std::string NormalizeLineBreaks(const std::string& Text) {
  std::string Result;
  // Room for added characters: one for every 16 bytes, plus a final CR LF. Texts with more lone
  // breaks still work, since the string grows.
  Result.reserve(Text.size() + Text.size() / 16 + 2);
  size_t Start = 0;
  for (size_t Pos = 0; Pos < Text.size(); ++Pos) {
    const char Ch = Text[Pos];
    if (Ch != '\r' && Ch != '\n')
      continue;
    Result.append(Text, Start, Pos - Start);
    Result += "\r\n";
    if (Ch == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n')
      ++Pos;
    Start = Pos + 1;
  }
  if (Start < Text.size()) {
    Result.append(Text, Start, std::string::npos);
    Result += "\r\n";
  }
  return Result;
}
