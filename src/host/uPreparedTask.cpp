/*
 * Turns a task file into steps that can be called: PrepareTask loads the file, fills the context
 * and the report, then resolves plug-in, action and params for each step in file order. It stops
 * at the first step that cannot be resolved. The params blocks are host memory owned by
 * TPreparedTask, whose destructor frees them, and DescribeStep and TextOfBlock work on the steps
 * prepared here.
 */
#include "uPreparedTask.h"

#include <cstring>
#include <filesystem>

#include "uHostPlugins.h"
#include "uStringLists.h"
#include "uWideText.h"

namespace {

constexpr size_t DescrChars = 1024; // the entry point may fill 257; room to spare

void MakeBlock(const std::vector<std::string>& Lines, TAFActionParams& Params,
               const std::string& Origin) {
  const std::u16string Text = WideFromUtf8(JoinLines(Lines));
  // Bytes, with the terminating zero: "ab" takes (2 + 1) * 2 = 6. FreeBlock passes this same Size
  // back, so it must stay unchanged while the block lives. If no memory is had, the step keeps a
  // null PPtr and Size 0.
  Params.Size = static_cast<int32_t>((Text.size() + 1) * sizeof(char16_t));
  Params.PPtr = TakeHostMemory(Params.Size, Origin);
  if (Params.PPtr)
    std::memcpy(Params.PPtr, Text.c_str(), static_cast<size_t>(Params.Size));
  else
    Params.Size = 0;
}

void FreeBlock(TAFActionParams& Params) {
  if (Params.PPtr)
    GiveHostMemory(Params.PPtr, Params.Size, "kvhost");
  Params.PPtr = nullptr;
  Params.Size = 0;
}

} // namespace

TPreparedTask::~TPreparedTask() {
  for (TPreparedStep& Step : Steps)
    FreeBlock(Step.Params);
}

bool PrepareTask(const std::string& FileName, uint32_t TaskID, const TRunOptions& Options,
                 THostPlugins& Plugins, TPreparedTask& Prepared, std::string& Error) {
  if (!LoadTask(FileName, Prepared.Task, Error))
    return false;
  const TTask& Task = Prepared.Task;
  Prepared.Context.TaskID = TaskID;
  Prepared.Context.Name = Task.Name;
  // Tasks reach files shipped beside them through {taskfolder}, wherever they are run from.
  Prepared.Context.TaskFolder =
      std::filesystem::absolute(FileName).parent_path().lexically_normal().string();
  for (const auto& [Name, Value] : Task.Variables)
    Prepared.Context.SetVariable(Name, Value);
  // Set after the task's own variables, so that for a name given in both places the command line's
  // value is the later one.
  for (const auto& [Name, Value] : Options.Variables)
    Prepared.Context.SetVariable(Name, Value);
  Prepared.Report.Name = Task.Name;
  Prepared.Report.Steps.resize(Task.Steps.size());
  for (size_t I = 0; I < Task.Steps.size(); ++I) {
    const TTaskStep& Step = Task.Steps[I];
    const std::string Place = FileName + ": step " + std::to_string(I + 1);
    std::string PluginError;
    THostPlugin* Plugin = Plugins.Get(Plugins.Resolve(Step.Plugin, FileName), PluginError);
    if (!Plugin) {
      Error = Place + ": field \"plugin\": " + PluginError;
      return false;
    }
    const int Index = Plugin->FindAction(Step.Action);
    if (Index < 0) {
      Error = Place + ": field \"action\": " + Plugin->Title() + " has no action " + Step.Action;
      return false;
    }
    TPreparedStep Prepared_;
    Prepared_.Plugin = Plugin;
    Prepared_.Index = Index;
    Prepared_.Params.TaskID = TaskID;
    Prepared_.Params.StepNum = static_cast<int32_t>(I + 1);
    Prepared_.Title = "step " + std::to_string(I + 1) + " (" + Plugin->ActionID(Index) + " of " +
                      Plugin->Title() + ")";
    if (Step.Params)
      MakeBlock(*Step.Params, Prepared_.Params, "kvhost for " + Prepared_.Title);
    // The copy in Steps takes over the block, as TPreparedStep itself frees nothing. Blocks of the
    // steps already added are thus freed by Prepared's destructor if a later step fails.
    Prepared.Steps.push_back(Prepared_);
  }
  return true;
}

std::string DescribeStep(TPreparedStep& Step, TTaskContext* Context) {
  TCallScope Scope(Context, Step.Plugin->Title() + " ActionDescr of " + Step.Title);
  std::u16string Buffer(DescrChars, u'\0');
  Step.Plugin->Info().ActionsInfo->ActionDescr(Step.Index, &Step.Params, Buffer.data());
  // Ends the text inside the buffer even if the plug-in wrote no zero.
  Buffer.back() = u'\0';
  return Utf8FromWidePtr(Buffer.c_str());
}

std::string TextOfBlock(const TAFActionParams& Params) {
  if (!Params.PPtr || Params.Size < 2)
    return {};
  const auto* Chars = static_cast<const char16_t*>(Params.PPtr);
  size_t Length = 0;
  // Size is in bytes, so a block of 6 is read for at most 3 characters, even when it holds no
  // zero.
  while (Length < static_cast<size_t>(Params.Size) / 2 && Chars[Length] != 0)
    ++Length;
  return Utf8FromWide(std::u16string_view(Chars, Length));
}
