/*
 * Keeps a task's variables in a list searched from the front, and replaces {name} in texts through
 * that same search.
 */
#include "uTaskContext.h"

#include <algorithm>

#include "uText.h"

void TTaskContext::SetVariable(const std::string& VarName, const std::string& Value) {
  for (auto& Variable : Variables)
    if (SameText(Variable.first, VarName)) {
      Variable.second = Value;
      return;
    }
  Variables.emplace_back(VarName, Value);
}

const std::string* TTaskContext::FindVariable(const std::string& VarName) const {
  for (const auto& Variable : Variables)
    if (SameText(Variable.first, VarName))
      return &Variable.second;
  // Reached only when no variable matched. An empty folder or name counts as unknown, so its
  // placeholder stays.
  if (SameText(VarName, "TASKFOLDER") && !TaskFolder.empty())
    return &TaskFolder;
  if (SameText(VarName, "TASKNAME") && !Name.empty())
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
      // Only the brace is consumed, so a name further in still gets its turn: with a=1 and no
      // variable "x{a", "{x{a}" becomes "{x1".
      Result += '{';
      Pos = Open + 1;
    }
  }
  return Result + Text.substr(std::min(Pos, Text.size()));
}
