/*
 * Finds, loads and unloads plug-in libraries, and answers questions about the actions they report.
 * A task's plug-in name goes through Resolve to get one full path, then through Get, which returns
 * the plug-in already loaded from that path or loads it. THostPlugin::Load checks the library's
 * records once, so that the action methods can follow their pointers. Pointers to plug-ins and
 * their records are valid only until UnloadAll.
 */
#include "uHostPlugins.h"

#include <algorithm>
#include <filesystem>

#include "uHostServices.h"
#include "uText.h"
#include "uWideText.h"

namespace {

std::string FolderOf(const std::string& FileName) {
  const size_t Slash = FileName.rfind('/');
  return Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
}

} // namespace

// A missing or unreadable folder gives an empty listing, and so the same answer as a folder
// without plug-ins. The extension must be ".kvx" in lower case. Sorting is needed because a
// directory is listed in no fixed order.
std::string PluginsIn(const std::string& Folder) {
  std::vector<std::string> Names;
  std::error_code Ignored;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder, Ignored))
    if (Entry.path().extension() == ".kvx")
      Names.push_back(Entry.path().filename().string());
  if (Names.empty())
    return "there are no plug-ins in " + Folder;
  std::sort(Names.begin(), Names.end());
  std::string List;
  for (const std::string& Name : Names)
    List += (List.empty() ? "" : ", ") + Name;
  return "the plug-ins in " + Folder + " are " + List;
}

// Meant to be called once per object. A failure after LoadLibrary leaves FModule set, and the
// destructor then unloads the library. Info may be used only after true, as it follows FInfo
// without a test.
bool THostPlugin::Load(const std::string& FileName, TAFAppInfo& AppInfo, std::string& Error) {
  FFileName = FileName;
  const size_t Slash = FileName.rfind('/');
  FTitle = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  std::string LoadError;
  FModule = LoadLibrary(FileName, LoadError);
  if (!FModule) {
    Error = "plug-in " + FileName + " cannot be loaded: " + LoadError;
    return false;
  }
  auto Init = reinterpret_cast<TInitKVPlugin>(GetProcAddress(FModule, InitKVPluginName));
  if (!Init) {
    Error = "plug-in " + FileName + " does not export " + InitKVPluginName;
    return false;
  }
  {
    // The block ends the scope as soon as Init returns, before its result is examined.
    TCallScope Scope(nullptr, FTitle + " InitKVPlugin");
    FInfo = Init(&AppInfo);
  }
  if (!FInfo) {
    Error = "plug-in " + FileName + " did not start with host version " +
            Utf8FromWidePtr(AppInfo.Ver) + " (InitKVPlugin returned nothing)";
    return false;
  }
  // Later calls rely on this check: Action calls GetActionInfo without testing it.
  if (FInfo->IsActions && (!FInfo->ActionsInfo || !FInfo->ActionsInfo->GetActionInfo)) {
    Error = "plug-in " + FileName + " reports actions without their entry points";
    // With FInfo cleared, ActionCount gives 0 and Action gives nullptr for this plug-in.
    FInfo = nullptr;
    return false;
  }
  return true;
}

// Nothing is to be undone when the library never loaded. The scope object is made before
// FreeLibrary and so covers the code the library runs while it unloads.
THostPlugin::~THostPlugin() {
  if (!FModule)
    return;
  TCallScope Scope(nullptr, FTitle + " unloading");
  FreeLibrary(FModule);
}

int THostPlugin::ActionCount() const {
  return FInfo && FInfo->IsActions && FInfo->ActionsInfo ? FInfo->ActionsInfo->ActionsCount : 0;
}

// The range check also covers a plug-in without actions or without FInfo, where the count is 0, so
// the pointers below are set. The plug-in itself may still return nullptr for a valid index, which
// callers must test.
const TAFActionInfo* THostPlugin::Action(int Index) const {
  if (Index < 0 || Index >= ActionCount())
    return nullptr;
  return FInfo->ActionsInfo->GetActionInfo(Index);
}

// The first match wins, and an index without a record is passed over.
int THostPlugin::FindAction(const std::string& ActionID) const {
  for (int I = 0; I < ActionCount(); ++I)
    if (const TAFActionInfo* Info = Action(I);
        Info && SameText(Utf8FromWidePtr(Info->ActionID), ActionID))
      return I;
  return -1;
}

std::string THostPlugin::ActionID(int Index) const {
  const TAFActionInfo* Info = Action(Index);
  return Info ? Utf8FromWidePtr(Info->ActionID) : std::string();
}

std::string THostPlugin::ActionName(int Index) const {
  const TAFActionInfo* Info = Action(Index);
  return Info ? Utf8FromWidePtr(Info->Name) : std::string();
}

// With "/opt/kv/" as host folder, "a.kvx" becomes "/opt/kv/a.kvx"; "../p/a.kvx" in the task
// "/t/x/job" becomes "/t/p/a.kvx". An empty name has no slash, so Plugin[0] is read only when
// there is one. Symbolic links are not followed.
std::string THostPlugins::Resolve(const std::string& Plugin,
                                  const std::string& TaskFileName) const {
  std::string Path = Plugin.find('/') == std::string::npos ? FHostFolder + Plugin
                     : Plugin[0] == '/'                    ? Plugin
                                                           : FolderOf(TaskFileName) + Plugin;
  // One spelling per file, so that a library is never started twice.
  return std::filesystem::absolute(Path).lexically_normal().string();
}

// Paths are compared as plain text, so FileName should come from Resolve; another spelling of the
// same file would count as a different plug-in.
THostPlugin* THostPlugins::Get(const std::string& FileName, std::string& Error) {
  for (const auto& Plugin : FPlugins)
    if (Plugin->FileName() == FileName)
      return Plugin.get();
  std::error_code Missing;
  if (!std::filesystem::exists(FileName, Missing)) {
    Error = "plug-in " + FileName + " does not exist; " + PluginsIn(FHostFolder);
    return nullptr;
  }
  auto Plugin = std::make_unique<THostPlugin>();
  // A plug-in that fails is destroyed on return and not remembered, so the next request for it
  // tries again.
  if (!Plugin->Load(FileName, FAppInfo, Error))
    return nullptr;
  FPlugins.push_back(std::move(Plugin));
  // The list holds pointers, so the returned address stays valid when later plug-ins make the
  // vector grow.
  return FPlugins.back().get();
}

// Removes from the end one at a time, because the order in which a vector destroys its elements by
// itself is not specified.
void THostPlugins::UnloadAll() {
  while (!FPlugins.empty())
    FPlugins.pop_back();
}
