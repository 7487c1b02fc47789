#include "uTaskFile.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

using json = nlohmann::ordered_json;

namespace {

bool ReadJson(const std::string& FileName, json& Doc, std::string& Error) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    Error = FileName + ": cannot be read";
    return false;
  }
  std::stringstream Text;
  Text << In.rdbuf();
  try {
    Doc = json::parse(Text.str());
  } catch (const json::exception& E) { // a number too large to hold, too, not only bad syntax
    Error = FileName + ": not a valid task file (" + E.what() + ")";
    return false;
  }
  return true;
}

std::string StepPlace(const std::string& FileName, size_t Index) {
  return FileName + ": step " + std::to_string(Index + 1);
}

bool ReadText(const json& Object, const char* Field, bool Required, std::string& Value,
              const std::string& Place, std::string& Error) {
  const auto It = Object.find(Field);
  if (It == Object.end()) {
    if (!Required)
      return true;
    Error = Place + ": field \"" + Field + "\" is missing";
    return false;
  }
  if (!It->is_string() || (Required && It->get<std::string>().empty())) {
    Error = Place + ": field \"" + Field + "\" must be a non-empty text";
    return false;
  }
  Value = It->get<std::string>();
  return true;
}

bool ReadStep(const json& Item, size_t Index, const std::string& FileName, TTaskStep& Step,
              std::string& Error) {
  const std::string Place = StepPlace(FileName, Index);
  if (!Item.is_object()) {
    Error = Place + ": must be an object with \"plugin\", \"action\" and \"params\"";
    return false;
  }
  if (!ReadText(Item, "plugin", true, Step.Plugin, Place, Error) ||
      !ReadText(Item, "action", true, Step.Action, Place, Error))
    return false;
  const auto Params = Item.find("params");
  if (Params == Item.end())
    return true;
  if (!Params->is_array()) {
    Error = Place + ": field \"params\" must be a list of name=value texts";
    return false;
  }
  Step.Params.emplace();
  for (size_t I = 0; I < Params->size(); ++I) {
    const json& Line = (*Params)[I];
    if (!Line.is_string() || Line.get<std::string>().find_first_of("\r\n") != std::string::npos) {
      Error =
          Place + ": field \"params\", item " + std::to_string(I + 1) + " must be one line of text";
      return false;
    }
    Step.Params->push_back(Line.get<std::string>());
  }
  return true;
}

} // namespace

bool LoadTask(const std::string& FileName, TTask& Task, std::string& Error) {
  json Doc;
  if (!ReadJson(FileName, Doc, Error))
    return false;
  Task = TTask{};
  Task.FileName = FileName;
  if (!Doc.is_object()) {
    Error = FileName + ": a task file is one JSON object";
    return false;
  }
  if (!ReadText(Doc, "name", false, Task.Name, FileName, Error))
    return false;
  if (Task.Name.empty()) {
    const size_t Slash = FileName.rfind('/');
    Task.Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  }
  if (const auto Vars = Doc.find("variables"); Vars != Doc.end()) {
    if (!Vars->is_object()) {
      Error = FileName + ": field \"variables\" must be an object of name: text";
      return false;
    }
    for (const auto& [Name, Value] : Vars->items()) {
      if (!Value.is_string()) {
        Error = FileName + ": field \"variables\", variable \"" + Name + "\" must be a text";
        return false;
      }
      Task.Variables.emplace_back(Name, Value.get<std::string>());
    }
  }
  const auto Steps = Doc.find("steps");
  if (Steps == Doc.end() || !Steps->is_array() || Steps->empty()) {
    Error = FileName + ": field \"steps\" must be a non-empty list";
    return false;
  }
  for (size_t I = 0; I < Steps->size(); ++I) {
    TTaskStep Step;
    if (!ReadStep((*Steps)[I], I, FileName, Step, Error))
      return false;
    Task.Steps.push_back(std::move(Step));
  }
  return true;
}

bool SaveStepParams(const std::string& FileName, size_t StepIndex,
                    const std::vector<std::string>& Params, std::string& Error) {
  json Doc;
  if (!ReadJson(FileName, Doc, Error))
    return false;
  if (!Doc.is_object() || !Doc.contains("steps") || !Doc["steps"].is_array() ||
      StepIndex >= Doc["steps"].size() || !Doc["steps"][StepIndex].is_object()) {
    Error = StepPlace(FileName, StepIndex) + ": no such step";
    return false;
  }
  Doc["steps"][StepIndex]["params"] = Params;
  const std::string Temp = FileName + ".new";
  {
    std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
    Out << Doc.dump(2) << '\n';
    Out.flush();
    if (!Out) {
      Error = Temp + ": cannot be written";
      std::remove(Temp.c_str());
      return false;
    }
  }
  if (std::rename(Temp.c_str(), FileName.c_str()) != 0) {
    Error = FileName + ": cannot be replaced";
    std::remove(Temp.c_str());
    return false;
  }
  return true;
}
