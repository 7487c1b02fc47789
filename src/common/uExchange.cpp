#include "uExchange.h"

#include "CoreApi.h"

#include <cstdio>

namespace {

std::string ExchangeFileName(const std::string& Folder, HWND CEFWin, const char* Suffix) {
  char Hex[17];
  std::snprintf(Hex, sizeof Hex, "%016llX", static_cast<unsigned long long>(CEFWin));
  return IncludeSlash(Folder) + Hex + Suffix;
}

bool IsSeparator(char Ch) {
  return static_cast<unsigned char>(Ch) <= 32;
}

} // namespace

std::string CommandFileName(const std::string& Folder, HWND CEFWin) {
  return ExchangeFileName(Folder, CEFWin, ".cmd.exch");
}

std::string AnswerFileName(const std::string& Folder, HWND CEFWin) {
  return ExchangeFileName(Folder, CEFWin, ".out.exch");
}

void SplitCommand(const std::string& Command, std::string& Word, std::string& Params) {
  size_t Start = 0;
  while (Start < Command.size() && IsSeparator(Command[Start]))
    ++Start;
  size_t End = Start;
  while (End < Command.size() && !IsSeparator(Command[End]))
    ++End;
  if (End == Start) {
    Word = "Empty command";
    Params.clear();
    return;
  }
  Word = Command.substr(Start, End - Start);
  for (char& Ch : Word)
    if (Ch >= 'a' && Ch <= 'z')
      Ch = static_cast<char>(Ch - 'a' + 'A');
  Params = End < Command.size() ? Command.substr(End + 1) : std::string();
}
