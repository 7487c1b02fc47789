#pragma once
// The plug-in libraries kvhost has loaded, each started once with kvhost's TAFAppInfo.
#include <memory>
#include <string>
#include <vector>

#include "AFTypes.h"
#include "uLibrary.h"

class THostPlugin {
public:
  // Loads FileName, checks its export and calls InitKVPlugin. False with Error naming the file
  // and the reason; a plug-in that refuses the host is unloaded again.
  bool Load(const std::string& FileName, TAFAppInfo& AppInfo, std::string& Error);
  // Unloads the library: its component returns its records to the host now.
  ~THostPlugin();

  const std::string& FileName() const { return FFileName; }
  // The file name without folder, as log lines and memory reports name it.
  const std::string& Title() const { return FTitle; }
  const TAFPluginInfo& Info() const { return *FInfo; }
  int ActionCount() const;
  // The action's record; nullptr outside 0..ActionCount()-1.
  const TAFActionInfo* Action(int Index) const;
  // Index of the action with this ID (letter case ignored); -1 when none.
  int FindAction(const std::string& ActionID) const;
  std::string ActionID(int Index) const;
  std::string ActionName(int Index) const;

private:
  std::string FFileName;
  std::string FTitle;
  HMODULE FModule = nullptr;
  PAFPluginInfo FInfo = nullptr;
};

// "the plug-ins in FOLDER are A.kvx, B.kvx" (sorted), or that there are none.
std::string PluginsIn(const std::string& Folder);

class THostPlugins {
public:
  explicit THostPlugins(TAFAppInfo& AppInfo, std::string HostFolder)
      : FAppInfo(AppInfo), FHostFolder(std::move(HostFolder)) {}
  // Where a task's "plugin" field points: a bare name lies in kvhost's folder, a path is taken
  // as is, relative to the task file's folder.
  std::string Resolve(const std::string& Plugin, const std::string& TaskFileName) const;
  // The plug-in at FileName, loaded on first use; nullptr with Error when it cannot be used.
  THostPlugin* Get(const std::string& FileName, std::string& Error);
  // Unloads every plug-in in reverse order of loading.
  void UnloadAll();
  ~THostPlugins() { UnloadAll(); }

private:
  TAFAppInfo& FAppInfo;
  std::string FHostFolder;
  std::vector<std::unique_ptr<THostPlugin>> FPlugins;
};
