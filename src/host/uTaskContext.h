#pragma once
// One running (or configured) task as the host callbacks see it: its variables, values and last
// error, and the expansion of {name} in the texts of its steps.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Touched only by the thread that runs the task, and by the main thread once that thread has
// ended.
struct TTaskContext {
  uint32_t TaskID = 0;
  std::string Name;
  std::string OutputPrefix; // put before each log line when several tasks run at once
  std::vector<std::pair<std::string, std::string>> Variables; // in order of first setting
  // The folder of the task file, as {taskfolder}, unless the task has a variable of that name;
  // not a task variable, so never printed with them.
  std::string TaskFolder;
  // Name is {taskname} the same way (the failure evidence of a plug-in is named after it).
  std::map<std::string, std::string> PrivateValues;
  bool ErrorSet = false;
  int32_t ErrorCode = 0;
  std::string ErrorText;

  // Names are the same variable whatever the case of their ASCII letters.
  void SetVariable(const std::string& Name, const std::string& Value);
  const std::string* FindVariable(const std::string& Name) const;
  // Text with each {name} of a known variable replaced by its value; unknown ones stay. One
  // pass: what a value brings in is never expanded again.
  std::string Expand(const std::string& Text) const;
};
