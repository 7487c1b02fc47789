/*
 * Trims, compares, converts and cuts up plain byte strings, without locale or shared state. Letter
 * case covers ASCII alone, which leaves UTF-8 bytes intact. The number readers return success
 * separately and write their output only once the whole text has passed.
 */
#include "uText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

char UpperLetter(char C) {
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

} // namespace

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
    C = UpperLetter(C);
  return Result;
}

bool SameText(std::string_view A, std::string_view B) {
  // The size test comes first because std::equal gets no end for B and would otherwise read past
  // it.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return UpperLetter(X) == UpperLetter(Y);
         });
}

bool TryStrToInt(const std::string& Text, int& Value) {
  const char* First = Text.data();
  const char* Last = First + Text.size();
  // from_chars reads a minus only; a plus is skipped, and must not be followed by a minus.
  if (First != Last && *First == '+')
    ++First;
  // First has moved from the start only if a plus was skipped, so "-5" passes while "+-5" and a
  // lone "+" fail.
  if (First == Last || (*First == '-' && First != Text.data()))
    return false;
  int32_t Result = 0;
  const auto [End, Error] = std::from_chars(First, Last, Result);
  // Overflow comes back as an error code, and End short of Last means something follows the
  // digits, as in "12a".
  if (Error != std::errc() || End != Last)
    return false;
  Value = Result;
  return true;
}

int StrToIntDef(const std::string& Text, int Default) {
  int Value = Default;
  return TryStrToInt(Text, Value) ? Value : Default;
}

bool TryStrToIntLenient(const std::string& Text, int& Value) {
  size_t I = 0;
  while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t'))
    ++I;
  bool Negative = false;
  // The sign stands before the '$', so "-$10" reads as -16 and "$-10" is refused.
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-'))
    Negative = Text[I++] == '-';
  int Base = 10;
  if (I < Text.size() && Text[I] == '$') {
    Base = 16;
    ++I;
  }
  if (I == Text.size())
    return false;
  int64_t Magnitude = 0;
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    int Digit;
    if (C >= '0' && C <= '9')
      Digit = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f')
      Digit = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F')
      Digit = C - 'A' + 10;
    else
      return false;
    Magnitude = Magnitude * Base + Digit;
    // Stopping just above 2^31 keeps the 64-bit total from overflowing on long input. 2147483648
    // itself passes here, because with a minus it is a valid result; the check after the loop
    // refuses it without one.
    if (Magnitude > int64_t(INT32_MAX) + 1)
      return false;
  }
  const int64_t Signed = Negative ? -Magnitude : Magnitude;
  if (Signed > INT32_MAX || Signed < INT32_MIN)
    return false;
  Value = int32_t(Signed);
  return true;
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
  Pieces.push_back(Text.substr(Start));
  return Pieces;
}

std::string ReplaceAll(const std::string& Text, const std::string& From, const std::string& To) {
  // An empty From would be found at every position without moving Start, and the loop would not
  // end.
  if (From.empty())
    return Text;
  std::string Result;
  size_t Start = 0, Pos;
  while ((Pos = Text.find(From, Start)) != std::string::npos) {
    Result.append(Text, Start, Pos - Start).append(To);
    // Searching resumes after the match in the source, so inserted text is not replaced again:
    // "aaa" with "aa" to "a" gives "aa".
    Start = Pos + From.size();
  }
  return Result.append(Text, Start, std::string::npos);
}
