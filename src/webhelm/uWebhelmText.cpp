/*
 * Small text helpers that return new strings and leave their arguments unchanged. They work on
 * single bytes and ASCII rules, without regard to the locale.
 */
#include "uWebhelmText.h"

#include <charconv>
#include <cstdint>

// The cast keeps bytes above 127, as in UTF-8 letters, from turning negative where char is signed
// and being cut as blanks. An all-blank text gives "".
std::string Trim(const std::string& Text) {
  size_t First = 0, Last = Text.size();
  while (First < Last && static_cast<unsigned char>(Text[First]) <= 32)
    ++First;
  while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= 32)
    --Last;
  return Text.substr(First, Last - First);
}

std::string UpperCase(const std::string& Text) {
  std::string Result = Text;
  for (char& C : Result)
    if (C >= 'a' && C <= 'z')
      C = static_cast<char>(C - 'a' + 'A');
  return Result;
}

bool SameText(const std::string& A, const std::string& B) {
  return UpperCase(A) == UpperCase(B);
}

int StrToIntDef(const std::string& Text, int Default) {
  const char* First = Text.data();
  const char* Last = First + Text.size();
  // std::from_chars takes a minus but no plus, so a leading plus is skipped by hand.
  if (First != Last && *First == '+')
    ++First;
  if (First == Last || *First == '+')
    return Default;
  int32_t Value = 0;
  auto [End, Error] = std::from_chars(First, Last, Value);
  // "12a" fails because parsing ends before Last, "2147483648" because it does not fit 32 bits.
  if (Error != std::errc() || End != Last)
    return Default;
  return Value;
}

std::vector<std::string> SplitStrict(const std::string& Text, char Delimiter) {
  std::vector<std::string> Pieces;
  if (Text.empty())
    return Pieces;
  size_t Start = 0, Pos;
  while ((Pos = Text.find(Delimiter, Start)) != std::string::npos) {
    Pieces.push_back(Text.substr(Start, Pos - Start));
    Start = Pos + 1;
  }
  // For "a|" Start equals the size here, and substr then gives the last, empty piece.
  Pieces.push_back(Text.substr(Start));
  return Pieces;
}

std::string ReplaceAll(const std::string& Text, const std::string& From, const std::string& To) {
  // An empty From would match at Start for ever without moving on.
  if (From.empty())
    return Text;
  std::string Result;
  size_t Start = 0, Pos;
  while ((Pos = Text.find(From, Start)) != std::string::npos) {
    Result.append(Text, Start, Pos - Start).append(To);
    // Goes on behind the match, so inserted text is not searched again: "aaa" with "aa" replaced
    // by "a" gives "aa".
    Start = Pos + From.size();
  }
  return Result.append(Text, Start, std::string::npos);
}
