#include "uTaskContext.h"

#include <algorithm>

namespace {

char UpperLetter(char C) {
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

// Compared in place: every reference in a text is looked up against every variable, and copying
// both names for each comparison made long texts crawl.
bool SameName(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return UpperLetter(X) == UpperLetter(Y);
         });
}

} // namespace

void TTaskContext::SetVariable(const std::string& VarName, const std::string& Value) {
  for (auto& Variable : Variables)
    if (SameName(Variable.first, VarName)) {
      Variable.second = Value;
      return;
    }
  Variables.emplace_back(VarName, Value);
}

const std::string* TTaskContext::FindVariable(const std::string& VarName) const {
  for (const auto& Variable : Variables)
    if (SameName(Variable.first, VarName))
      return &Variable.second;
  if (SameName(VarName, "TASKFOLDER") && !TaskFolder.empty())
    return &TaskFolder;
  if (SameName(VarName, "TASKNAME") && !Name.empty())
    return &Name;
  return nullptr;
}

std::string TTaskContext::Expand(const std::string& Text) const {
  std::string Result;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const size_t Open = Text.find('{', Pos);
    const size_t Close = Open == std::string::npos ? Open : Text.find('}', Open + 1);
    if (Close == std::string::npos)
      break;
    const std::string* Value = FindVariable(Text.substr(Open + 1, Close - Open - 1));
    Result += Text.substr(Pos, Open - Pos);
    if (Value) {
      Result += *Value;
      Pos = Close + 1;
    } else {
      Result += '{';
      Pos = Open + 1;
    }
  }
  return Result + Text.substr(std::min(Pos, Text.size()));
}
