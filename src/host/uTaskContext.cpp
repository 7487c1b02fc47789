#include "uTaskContext.h"

#include <algorithm>

namespace {

std::string UpperCase(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z')
      C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

} // namespace

void TTaskContext::SetVariable(const std::string& VarName, const std::string& Value) {
  for (auto& Variable : Variables)
    if (UpperCase(Variable.first) == UpperCase(VarName)) {
      Variable.second = Value;
      return;
    }
  Variables.emplace_back(VarName, Value);
}

const std::string* TTaskContext::FindVariable(const std::string& VarName) const {
  for (const auto& Variable : Variables)
    if (UpperCase(Variable.first) == UpperCase(VarName))
      return &Variable.second;
  if (UpperCase(VarName) == "TASKFOLDER" && !TaskFolder.empty())
    return &TaskFolder;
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
