// kvhost's task file reader: any file content either loads as a checked task or is refused
// with a message that names the file.
#include "uFuzzCheck.h"
#include "uTaskFile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchFile() {
  static const std::string Name =
      ScratchFolder() + "/fuzz_taskfile." + std::to_string(getpid()) + ".task";
  return Name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::FILE* File = std::fopen(ScratchFile().c_str(), "wb");
  if (!File)
    return 0;
  std::fwrite(Data, 1, Size, File);
  std::fclose(File);

  TTask Task;
  std::string Error;
  if (LoadTask(ScratchFile(), Task, Error)) {
    Require(!Task.Steps.empty() && !Task.Name.empty(), "a loaded task has a name and steps");
    for (const TTaskStep& Step : Task.Steps) {
      Require(!Step.Plugin.empty() && !Step.Action.empty(), "each step names its action");
      if (Step.Params)
        for (const std::string& Line : *Step.Params)
          Require(Line.find_first_of("\r\n") == std::string::npos, "each param is one line");
    }
    // Writing a step's parameters back keeps the task loadable with the new parameters.
    const std::vector<std::string> Params = {"name=value", "empty="};
    Require(SaveStepParams(ScratchFile(), 0, Params, Error), "a loaded task takes new params");
    TTask Again;
    Require(LoadTask(ScratchFile(), Again, Error), "the rewritten task loads");
    Require(Again.Steps.size() == Task.Steps.size() && Again.Steps[0].Params == Params &&
                Again.Variables == Task.Variables,
            "the rewrite changed only the step's params");
  } else {
    Require(Error.rfind(ScratchFile(), 0) == 0, "the refusal names the file");
  }
  std::remove(ScratchFile().c_str());
  return 0;
}
