#pragma once
// Comma text (the text form of a list of strings used for command parameters, stored form
// assignments and variables) and line lists.
#include <string>
#include <vector>

// Items joined with ","; an item holding a double quote, a comma or a character with code 1..32
// is quoted with inner quotes doubled; an empty item is written as nothing, except that a list
// of exactly one empty item is written as "" (two quotes); an empty list gives "".
std::string CommaTextJoin(const std::vector<std::string>& Items);
// The reverse, with the splitting rules of the comma text: runs of codes 1..32 separate like a
// comma, "a , b" is two items, ",," encloses an empty item, a trailing comma adds one.
std::vector<std::string> CommaTextSplit(const std::string& Text);

// Breaks at CR LF, lone CR and lone LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(const std::string& Text);
// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& Lines);
// SplitLines then JoinLines: line breaks of any kind become CR LF.
std::string NormalizeLineBreaks(const std::string& Text);
