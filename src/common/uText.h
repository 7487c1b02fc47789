#pragma once
// The small text routines every layer shares: one rule each, ASCII only where letters count.
// No dependencies, so that the platform layer below this folder links it too.
#include <string>
#include <string_view>
#include <vector>

// Text without leading and trailing characters of code 0..32.
std::string Trim(const std::string& Text);
// Text with ASCII letters upper-cased; every other byte (UTF-8 ones among them) as it was.
std::string UpperCase(const std::string& Text);
// Equal but for the case of ASCII letters; compares in place, without copies.
bool SameText(std::string_view A, std::string_view B);
// The whole of Text as a decimal integer: one optional sign, then digits only, within 32 bits.
// Nothing around it, not even blanks. Value is left as it was when Text is not such a number.
bool TryStrToInt(const std::string& Text, int& Value);
// What TryStrToInt reads, Default otherwise.
int StrToIntDef(const std::string& Text, int Default);
// The number a person typed in a step: leading spaces and tabs, one optional sign, then decimal
// digits or '$' and hexadecimal ones ("$1F"), within 32 bits; nothing after the digits.
bool TryStrToIntLenient(const std::string& Text, int& Value);
// Text cut at every Delimiter, strictly: no quoting, no trimming; "a||b" gives a, "", b and
// "a|" gives a, "". The empty text gives no piece.
std::vector<std::string> SplitStrict(const std::string& Text, char Delimiter);
// Every occurrence of From replaced by To.
std::string ReplaceAll(const std::string& Text, const std::string& From, const std::string& To);
