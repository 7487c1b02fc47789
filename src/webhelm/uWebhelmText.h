#pragma once
// Text routines the browser actions and the page model share.
#include <string>
#include <vector>

// Text without leading and trailing characters of code 0..32.
std::string Trim(const std::string& Text);
// Text with ASCII letters upper-cased.
std::string UpperCase(const std::string& Text);
bool SameText(const std::string& A, const std::string& B);
// The decimal integer Text holds (an optional sign and digits, nothing else, within 32 bits);
// Default otherwise.
int StrToIntDef(const std::string& Text, int Default);
// Text cut at every Delimiter, strictly: no quoting, no trimming; "a||b" gives a, "", b and
// "a|" gives a, "". The empty text gives no piece.
std::vector<std::string> SplitStrict(const std::string& Text, char Delimiter);
// Every occurrence of From replaced by To.
std::string ReplaceAll(const std::string& Text, const std::string& From, const std::string& To);
