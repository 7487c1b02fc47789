/*
 * Turns a JSON task file into a TTask and writes one step's params back into such a file. LoadTask
 * parses the text, then checks it field by field and stops at the first fault. SaveStepParams
 * reads the file afresh and works on two views of it: the parsed document, to check and compare,
 * and the raw text, where TJsonScan finds the place to change so that the layout around it
 * survives. The spliced text is parsed again; if it does not hold the wanted params, the whole
 * document is written out instead.
 */
#include "uTaskFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "uReplaceFile.h"
#include "uSysError.h"

using json = nlohmann::ordered_json;

namespace {

bool ReadFileText(const std::string& FileName, std::string& Text, std::string& Error) {
  std::error_code Code;
  const auto Status = std::filesystem::status(FileName, Code);
  if (Code) {
    Error = FileName + ": cannot be read: " + Code.message();
    return false;
  }
  // A folder opens like an empty file here; say what it is instead.
  if (std::filesystem::is_directory(Status)) {
    Error = FileName + ": is a directory, not a task file";
    return false;
  }
  // Cleared so that an older error is not reported as this one's; the stream need not set errno,
  // and then the message gives no reason.
  errno = 0;
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    Error = FileName + ": cannot be read" +
            (errno != 0 ? ": " + std::error_code(errno, std::generic_category()).message() : "");
    return false;
  }
  std::stringstream Stream;
  Stream << In.rdbuf();
  Text = Stream.str();
  return true;
}

// Task files nest a few levels; a reader that follows thousands of them runs out of stack.
constexpr int MaxNesting = 64;

// How deep Text's lists and objects nest, counted outside its strings; stops counting past Limit.
int NestingDepth(const std::string& Text, int Limit) {
  int Depth = 0, Deepest = 0;
  bool InString = false;
  for (size_t I = 0; I < Text.size() && Deepest <= Limit; ++I) {
    const char C = Text[I];
    if (InString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets after it are not counted.
      if (C == '\\')
        ++I;
      else if (C == '"')
        InString = false;
    } else if (C == '"') {
      InString = true;
    } else if (C == '[' || C == '{') {
      Deepest = std::max(Deepest, ++Depth);
    } else if (C == ']' || C == '}') {
      // Unbalanced text may take Depth below zero; rejecting it is left to the parser.
      --Depth;
    }
  }
  return Deepest;
}

bool ParseJson(const std::string& FileName, const std::string& Text, json& Doc,
               std::string& Error) {
  // This must come before any scan of the text: TJsonScan::SkipValue calls itself for each level,
  // so the limit bounds its stack too.
  if (NestingDepth(Text, MaxNesting) > MaxNesting) {
    Error = FileName + ": not a valid task file (lists and objects nest more than " +
            std::to_string(MaxNesting) + " levels deep)";
    return false;
  }
  try {
    Doc = json::parse(Text);
  } catch (const json::exception& E) { // a number too large to hold, too, not only bad syntax
    Error = FileName + ": not a valid task file (" + E.what() + ")";
    return false;
  }
  return true;
}

bool ReadJson(const std::string& FileName, json& Doc, std::string& Error) {
  std::string Text;
  return ReadFileText(FileName, Text, Error) && ParseJson(FileName, Text, Doc, Error);
}

// Where the parts of a JSON text lie, found by walking it without building it.
class TJsonScan {
public:
  explicit TJsonScan(const std::string& Text) : FText(Text) {}
  // Where the next call starts and where the last one stopped. After a false from SkipValue or
  // FindMember it may lie anywhere, so the scan cannot go on from there.
  size_t Pos = 0;
  void SkipBlanks() {
    while (Pos < FText.size() && std::isspace(static_cast<unsigned char>(FText[Pos])))
      ++Pos;
  }
  bool At(char Ch) {
    // Blanks are consumed whatever the answer, the character itself never: callers step over it
    // with ++Pos.
    SkipBlanks();
    return Pos < FText.size() && FText[Pos] == Ch;
  }
  // Steps over one value (or a string); false on a text that is not JSON.
  bool SkipValue() {
    SkipBlanks();
    if (Pos >= FText.size())
      return false;
    const char Ch = FText[Pos];
    if (Ch == '"') {
      for (++Pos; Pos < FText.size(); ++Pos) {
        if (FText[Pos] == '\\')
          ++Pos;
        else if (FText[Pos] == '"')
          return ++Pos, true;
      }
      return false;
    }
    if (Ch == '{' || Ch == '[') {
      const char Close = Ch == '{' ? '}' : ']';
      ++Pos;
      // An empty list or object is settled here, since the loop below expects a value first.
      if (At(Close))
        return ++Pos, true;
      for (;;) {
        if (Ch == '{') { // the member's name
          // The name is stepped over like any value, without a check that it is a string; the text
          // has already passed the parser.
          if (!SkipValue() || !At(':'))
            return false;
          ++Pos;
        }
        if (!SkipValue())
          return false;
        if (At(','))
          ++Pos;
        else if (At(Close))
          return ++Pos, true;
        else
          return false;
      }
    }
    // A number, true, false or null runs up to the next delimiter: in "50, 7" the scan stops at
    // the comma. Its spelling is not checked.
    while (Pos < FText.size() && !std::strchr(",]} \t\r\n", FText[Pos]))
      ++Pos;
    return true;
  }
  // In the object starting at Pos: the position of the value of Key (npos when absent), and
  // of the object's closing brace.
  bool FindMember(const std::string& Key, size_t& Value, size_t& Close) {
    Value = std::string::npos;
    if (!At('{'))
      return false;
    ++Pos;
    // An empty object is a success with Value left at npos. On success Pos ends one past the
    // closing brace.
    if (At('}'))
      return Close = Pos, ++Pos, true;
    for (;;) {
      SkipBlanks();
      const size_t KeyStart = Pos;
      if (!SkipValue())
        return false;
      const size_t KeyEnd = Pos;
      if (!At(':'))
        return false;
      ++Pos;
      SkipBlanks();
      if (json::parse(FText.substr(KeyStart, KeyEnd - KeyStart), nullptr, false) == Key)
        Value = Pos;
      if (!SkipValue())
        return false;
      if (At(','))
        ++Pos;
      else if (At('}'))
        return Close = Pos, ++Pos, true;
      else
        return false;
    }
  }

private:
  const std::string& FText;
};

// The blanks that start the line holding Pos.
std::string IndentAt(const std::string& Text, size_t Pos) {
  // The search starts before Pos, so a line break at Pos itself does not count as the start of its
  // line. Without an earlier break the line starts at 0.
  const size_t LineStart = Text.rfind('\n', Pos == 0 ? 0 : Pos - 1);
  const size_t First = LineStart == std::string::npos ? 0 : LineStart + 1;
  size_t End = First;
  while (End < Text.size() && (Text[End] == ' ' || Text[End] == '\t'))
    ++End;
  return Text.substr(First, End - First);
}

std::string ParamsText(const std::vector<std::string>& Params, bool Lines,
                       const std::string& Indent) {
  if (Params.empty())
    return "[]";
  std::string Text = "[";
  // On one line, a=1 and b=2 give ["a=1", "b=2"]; over several, each item stands two blanks deeper
  // than Indent and the closing bracket at Indent. dump adds the quotes and escapes.
  for (size_t I = 0; I < Params.size(); ++I) {
    Text += I == 0 ? "" : ",";
    Text += Lines ? "\n" + Indent + "  " : (I == 0 ? "" : " ");
    Text += json(Params[I]).dump();
  }
  return Text + (Lines ? "\n" + Indent + "]" : "]");
}

// Text with only the params of step StepIndex replaced (or added), the rest byte for byte as it
// was. False when the text cannot be walked; the result is checked by reading it back.
bool SpliceStepParams(const std::string& Text, size_t StepIndex,
                      const std::vector<std::string>& Params, std::string& Result) {
  TJsonScan Scan(Text);
  size_t Steps = 0, Close = 0;
  if (!Scan.FindMember("steps", Steps, Close) || Steps == std::string::npos)
    return false;
  Scan.Pos = Steps;
  if (!Scan.At('['))
    return false;
  ++Scan.Pos;
  // Each step before the wanted one must be followed by a comma: for StepIndex 2, two values and
  // two commas are passed, and Pos is at the third step.
  for (size_t I = 0; I < StepIndex; ++I) {
    if (!Scan.SkipValue() || !Scan.At(','))
      return false;
    ++Scan.Pos;
  }
  Scan.SkipBlanks();
  const size_t StepStart = Scan.Pos;
  size_t Value = 0;
  if (!Scan.FindMember("params", Value, Close))
    return false;
  // Without a line break find gives npos, which is larger than any position, so the comparison is
  // false as needed. The test for Lines below relies on the same.
  const bool Multiline = Text.find('\n', StepStart) < Close;
  if (Value != std::string::npos) {
    Scan.Pos = Value;
    if (!Scan.SkipValue())
      return false;
    // A list written over several lines stays so; an empty one grows lines in a laid-out step.
    const bool Lines =
        Text.find('\n', Value) < Scan.Pos || (Multiline && Text.compare(Value, 2, "[]") == 0);
    // Pos has moved from the start of the old list to just past its end, so these two positions
    // cut out exactly the old value.
    Result = Text.substr(0, Value) + ParamsText(Params, Lines, IndentAt(Text, Value)) +
             Text.substr(Scan.Pos);
  } else {
    // After the step's last member, in the step's own layout.
    size_t LastEnd = Close;
    // Goes back over the blanks before the closing brace, so the comma lands right after the last
    // member and the brace keeps its own line.
    while (LastEnd > StepStart && std::isspace(static_cast<unsigned char>(Text[LastEnd - 1])))
      --LastEnd;
    const std::string Indent = IndentAt(Text, LastEnd - 1);
    const std::string Member =
        Multiline ? ",\n" + Indent + "\"params\": " + ParamsText(Params, true, Indent)
                  : ", \"params\": " + ParamsText(Params, false, "");
    Result = Text.substr(0, LastEnd) + Member + Text.substr(LastEnd);
  }
  // This also catches a step written as {}: the member added above would follow the brace with a
  // comma, the text would not parse, and the caller falls back to writing the whole document.
  const json Check = json::parse(Result, nullptr, false);
  return Check.is_object() && Check.contains("steps") && Check["steps"].is_array() &&
         StepIndex < Check["steps"].size() && Check["steps"][StepIndex].is_object() &&
         Check["steps"][StepIndex].value("params", json()) == json(Params);
}

std::string StepPlace(const std::string& FileName, size_t Index) {
  return FileName + ": step " + std::to_string(Index + 1);
}

bool ReadText(const json& Object, const char* Field, bool Required, std::string& Value,
              const std::string& Place, std::string& Error) {
  // An absent optional field leaves Value as it was. One that is present must be a text even when
  // optional, but only a required one must not be empty.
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
  // From here on the step has a block, even if no line follows: [] must stay distinct from absent
  // params.
  Step.Params.emplace();
  for (size_t I = 0; I < Params->size(); ++I) {
    const json& Line = (*Params)[I];
    if (!Line.is_string() || Line.get<std::string>().find_first_of("\r\n") != std::string::npos) {
      Error =
          Place + ": field \"params\", item " + std::to_string(I + 1) + " must be one line of text";
      return false;
    }
    // The parameter block ends each text at its first NUL: the rest would be lost unnoticed.
    const std::string& Text = Line.get_ref<const std::string&>();
    if (Text.find('\0') != std::string::npos) {
      // The name shown ends at the first "=" or NUL, whichever comes first; without an "=" its
      // find gives npos and the NUL decides.
      Error = Place + ": field \"params\", item " + std::to_string(I + 1) + " (parameter \"" +
              Text.substr(0, std::min(Text.find('='), Text.find('\0'))) +
              "\") holds a NUL character";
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
  // Task is reset only once the file has been parsed, so an unreadable file leaves it untouched; a
  // later error leaves it partly filled.
  Task = TTask{};
  Task.FileName = FileName;
  if (!Doc.is_object()) {
    Error = FileName + ": a task file is one JSON object";
    return false;
  }
  if (!ReadText(Doc, "name", false, Task.Name, FileName, Error))
    return false;
  // A missing and an empty name are treated alike: "/jobs/daily.json" is then called "daily.json",
  // extension included.
  if (Task.Name.empty()) {
    const size_t Slash = FileName.rfind('/');
    Task.Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  }
  if (const auto Vars = Doc.find("variables"); Vars != Doc.end()) {
    if (!Vars->is_object()) {
      Error = FileName + ": field \"variables\" must be an object of name: text";
      return false;
    }
    // The document type keeps members in file order, which Variables promises; the library's
    // default type would sort them by name.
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
  std::string Text;
  json Doc;
  if (!ReadFileText(FileName, Text, Error) || !ParseJson(FileName, Text, Doc, Error))
    return false;
  // The order of these tests matters: indexing is only reached once the member is known to exist
  // and to have the right type.
  if (!Doc.is_object() || !Doc.contains("steps") || !Doc["steps"].is_array() ||
      StepIndex >= Doc["steps"].size() || !Doc["steps"][StepIndex].is_object()) {
    Error = StepPlace(FileName, StepIndex) + ": no such step";
    return false;
  }
  json& Step = Doc["steps"][StepIndex];
  // A step without params is not equal to one with an empty list, so saving an empty block still
  // adds [] to it.
  if (Step.contains("params") && Step["params"] == json(Params))
    return true; // nothing changed: the file stays as it is
  // Only the step's params are rewritten; should the text not allow that, the whole file is.
  std::string NewText;
  if (!SpliceStepParams(Text, StepIndex, Params, NewText)) {
    // Step refers into Doc, so the dump below includes the change. Members keep their order, but
    // the layout becomes two blanks per level.
    Step["params"] = Params;
    NewText = Doc.dump(2) + "\n";
  }
  // NewText is complete before the file is touched, so a failure up to here leaves the file as it
  // was.
  if (!ReplaceFile(FileName, NewText)) {
    Error = FileName + ": cannot be replaced: " + SysErrorMessage(GetLastOSError());
    return false;
  }
  return true;
}
