#pragma once
// The plug-in framework: the plug-in component with its actions and triggers, the library's
// export, the host-callback wrappers and the parameter block.
//
// How a plug-in sets itself up:
//
//   class TSoundDM : public TAFDataModule {
//   public:
//     TSoundDM() {
//       Plugin.SetDescription("Sound Volume for Korvane");
//       Plugin.SetID(1234);
//       Plugin.OnAbout = ShowVersionAbout;
//       TAction& A = Plugin.Actions.Add();
//       A.SetName("Set Volume Level");
//       A.SetActionID("A_SETVOLUME");
//       A.OnExecAction = [this](TAction& Sender, TAFActionParams& Params) {
//         return ActionExec(Sender, Params);
//       };
//     }
//   };
//   KV_PLUGIN_DATA_MODULE(TSoundDM)  // in exactly one source file of the library
//
// The macro defines the export InitKVPlugin, which creates the data module once, refuses hosts
// older than 6.4, calls Plugin.Initialize and then the data module's Init. The data module lives
// until the library is unloaded.
//
// Keep the library's default symbol visibility: kvhost exports its platform layer, and the
// plug-in's calls into that layer must reach kvhost's copy so that both share one registry of
// message windows and one queue per thread (as on Windows, where both use the system's).
//
// Texts are UTF-8 std::string inside the plug-in; the framework converts them to and from UTF-16
// at the boundary. Handlers may throw: every entry point catches everything, logs the reason as
// an error line and gives the host the neutral result, so nothing crosses the boundary.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AFTypes.h"

class TAction;
class TEvent;
class TAFPlugin;

// Handlers; Sender is the item whose entry point the host called (its Index() tells which).
using TExecAction = std::function<bool(TAction& Sender, TAFActionParams& Params)>;
using TConfigAction = std::function<bool(TAction& Sender, TAFActionParams& Params)>;
using TActionDescr =
    std::function<void(TAction& Sender, TAFActionParams& Params, std::string& Descr)>;
using TDeleteAction = std::function<void(TAction& Sender, TAFActionParams& Params)>;
using TConfigEvent = std::function<bool(TEvent& Sender, TAFEventParams& Params)>;
using TStartEvent = std::function<bool(TEvent& Sender, TAFEventParams& Params)>;
using TStopEvent = std::function<void(TEvent& Sender, TAFEventParams& Params)>;
using TEventDescr = std::function<void(TEvent& Sender, TAFEventParams& Params, std::string& Descr)>;
using TPluginConfig = std::function<void()>;
using TAbout = std::function<void()>;
using TShutdownPlugin = std::function<void()>;

// A picture shown by the host next to a plug-in, action or trigger. Its handle is 0 while it is
// empty; assigning copies the picture.
class TIcon {
public:
  TIcon() = default;
  TIcon(const TIcon& Other) : FPicture(Other.FPicture) {}
  TIcon& operator=(const TIcon& Other) {
    FPicture = Other.FPicture;
    return *this;
  }
  // The picture's bytes in any image format the host understands (PNG, ICO).
  void LoadFromData(std::vector<uint8_t> Picture) { FPicture = std::move(Picture); }
  const std::vector<uint8_t>& Picture() const { return FPicture; }
  bool Empty() const { return FPicture.empty(); }
  HICON Handle() const { return FPicture.empty() ? 0 : reinterpret_cast<HICON>(this); }

private:
  std::vector<uint8_t> FPicture;
};

// A text property that also keeps the UTF-16 copy the host records point at.
class TWideProperty {
public:
  explicit TWideProperty(const std::string& Value = "") { Set(Value); }
  const std::string& Get() const { return FText; }
  void Set(const std::string& Value);
  PWideChar Wide() const { return FWide.c_str(); }

private:
  std::string FText;
  std::u16string FWide;
};

// One action the plug-in offers.
class TAction {
public:
  TAction(TAFPlugin& Owner, int Index) : FOwner(Owner), FIndex(Index) {}
  TAction(const TAction&) = delete;
  TAction& operator=(const TAction&) = delete;

  TIcon Icon;
  bool AllowNTService = true;
  int Indent = 0;
  TAFActionType ActionType = atSimple;
  TExecAction OnExecAction;
  TConfigAction OnConfigAction;
  TActionDescr OnActionDescr;
  TDeleteAction OnActionDelete;
  TDeleteAction OnJobStop;

  const std::string& Name() const { return FName.Get(); }
  // An empty name is ignored.
  void SetName(const std::string& Value);
  const std::string& ActionID() const { return FActionID.Get(); }
  // Stored upper-cased.
  void SetActionID(const std::string& Value);
  const std::string& ScriptFunctionName() const { return FScriptFunctionName.Get(); }
  void SetScriptFunctionName(const std::string& Value) { FScriptFunctionName.Set(Value); }
  const std::string& GetDisplayName() const { return Name(); }
  // Position in the plug-in's action list, as the host counts.
  int Index() const { return FIndex; }
  TAFPlugin& Owner() const { return FOwner; }

private:
  friend class TAFPlugin;
  TAFPlugin& FOwner;
  int FIndex;
  TWideProperty FName{"New Action"};
  TWideProperty FActionID;
  TWideProperty FScriptFunctionName;
};

// One trigger the plug-in offers; built and dispatched like an action.
class TEvent {
public:
  TEvent(TAFPlugin& Owner, int Index) : FOwner(Owner), FIndex(Index) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  TIcon Icon;
  bool AllowNTService = true;
  TConfigEvent OnConfigEvent;
  TStartEvent OnStartEvent;
  TStopEvent OnStopEvent;
  TEventDescr OnEventDescr;
  TStopEvent OnDeleteEvent;
  TStopEvent OnDuplicateEvent;

  const std::string& Name() const { return FName.Get(); }
  // An empty name is ignored.
  void SetName(const std::string& Value);
  const std::string& EventID() const { return FEventID.Get(); }
  // Stored upper-cased.
  void SetEventID(const std::string& Value);
  const std::string& GetDisplayName() const { return Name(); }
  int Index() const { return FIndex; }
  TAFPlugin& Owner() const { return FOwner; }

private:
  friend class TAFPlugin;
  TAFPlugin& FOwner;
  int FIndex;
  TWideProperty FName{"New Event"};
  TWideProperty FEventID;
};

// An ordered list of items owned by the plug-in component; the host sees them in this order.
template <class TItem> class TAFCollection {
public:
  explicit TAFCollection(TAFPlugin& Owner) : FOwner(Owner) {}
  TItem& Add() {
    FItems.push_back(std::make_unique<TItem>(FOwner, static_cast<int>(FItems.size())));
    return *FItems.back();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Index must lie in 0..Count()-1.
  TItem& Items(int Index) const { return *FItems[static_cast<size_t>(Index)]; }
  TAFPlugin& Owner() const { return FOwner; }

private:
  TAFPlugin& FOwner;
  std::vector<std::unique_ptr<TItem>> FItems;
};
using TActions = TAFCollection<TAction>;
using TEvents = TAFCollection<TEvent>;

// The plug-in component. One per library; the data module owns it as its member Plugin.
class TAFPlugin {
public:
  // ID gets a random value (50 and above); a plug-in sets its fixed ID in its data module.
  TAFPlugin();
  // Returns the info records of actions and triggers to the host.
  ~TAFPlugin();
  TAFPlugin(const TAFPlugin&) = delete;
  TAFPlugin& operator=(const TAFPlugin&) = delete;

  TIcon Icon;
  TActions Actions{*this};
  TEvents Events{*this};
  TPluginConfig OnPluginConfig;
  TAbout OnAbout;
  TShutdownPlugin OnShutdownPlugin;

  const std::string& Description() const { return FDescription.Get(); }
  // An empty description is ignored.
  void SetDescription(const std::string& Value);
  int32_t ID() const { return FID; }
  void SetID(int32_t Value) { FID = Value; }

  // Copies the host's record, builds the records the host reads (the per-item records in host
  // memory) and makes this component PluginInstance. Returns the plug-in info, or nullptr when
  // a component of this library was already initialised: LastError() is then "Project can have
  // only one component TAFPlugin" and the first initialisation stays in force.
  PAFPluginInfo Initialize(const TAFAppInfo& AAppInfo);
  const std::string& LastError() const { return FLastError; }

  // The host's dialog scale in percent (host query 9); 100 when it is below 100 or above 250,
  // or before Initialize.
  int DefaultScale() const;
  // The component's copy of the host's record (all zero before Initialize).
  const TAFAppInfo& AppInfo() const { return FAppInfo; }
  // Full path of the plug-in library this component lives in.
  const std::string& ModuleFileName() const { return FModuleFileName; }
  // The record handed to the host for the Index-th action or trigger; nullptr outside the lists
  // or before Initialize.
  PAFActionInfo ActionInfo(int Index) const;
  PAFEventInfo EventInfo(int Index) const;

private:
  TWideProperty FDescription{"New plugin for Korvane"};
  int32_t FID;
  TAFAppInfo FAppInfo{};
  std::string FModuleFileName;
  std::string FLastError;
  TAFPluginInfo FPluginInfo{};
  TAFActionsInfo FActionsInfo{};
  TAFEventsInfo FEventsInfo{};
  std::vector<PAFActionInfo> FActionInfoList;
  std::vector<PAFEventInfo> FEventInfoList;
};

// The component that ran Initialize in this library; nullptr before. Every wrapper below reaches
// the host through it and does nothing (returns the empty text) while it is nullptr.
TAFPlugin* PluginInstance();

// What every plug-in's data module derives from.
class TAFDataModule {
public:
  virtual ~TAFDataModule() = default;
  TAFPlugin Plugin;
  // Runs once after Plugin.Initialize succeeded (e.g. to ask the host for its folder).
  virtual void Init() {}
};

// The body of InitKVPlugin: creates the data module with Create on the first call, refuses a
// host older than 6.4 (nullptr, the data module stays), else initialises. Never throws.
PAFPluginInfo InitKVPluginWith(PAFAppInfo AppInfo, std::unique_ptr<TAFDataModule> (*Create)());
// The data module of this library, nullptr before InitKVPlugin.
TAFDataModule* PluginDataModule();

#define KV_PLUGIN_DATA_MODULE(TDataModule)                                                         \
  extern "C" KV_EXPORT PAFPluginInfo KV_STDCALL InitKVPlugin(PAFAppInfo AppInfo) {                 \
    return InitKVPluginWith(AppInfo, []() -> std::unique_ptr<TAFDataModule> {                      \
      return std::make_unique<TDataModule>();                                                      \
    });                                                                                            \
  }

// ---------------------------------------------------------------------------------------------
// The parameter block: name=value lines, names without regard to case, the first matching line
// wins, an absent name reads as the empty text, writing the empty text removes the line.
class TParamList {
public:
  TParamList() = default;
  // Reads the block at Params.PPtr (none: the empty list).
  explicit TParamList(const TAFActionParams& Params) { LoadFromBlock(Params); }

  std::string Values(const std::string& Name) const;
  // Decimal value of Name; Default when absent or not a number that fits an int.
  int IntValue(const std::string& Name, int Default) const;
  // The integer rule: any non-zero number is yes.
  bool BoolValue(const std::string& Name, bool Default) const;
  // Replaces the first matching line or appends one; the empty text removes the line.
  void SetValue(const std::string& Name, const std::string& Value);
  void SetIntValue(const std::string& Name, int Value);
  // "1" or "0".
  void SetBoolValue(const std::string& Name, bool Value);

  // Every line followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, lone CR and lone LF.
  void SetText(const std::string& Value);
  const std::vector<std::string>& Lines() const { return FLines; }

  void LoadFromBlock(const TAFActionParams& Params);
  // Returns the old block to the host, takes a block of twice the text's length plus 2 bytes
  // and copies the text with its terminating zero into it. False (nothing changed) when the
  // plug-in is not initialised or the host gives no memory.
  bool SaveToBlock(TAFActionParams& Params) const;

private:
  std::vector<std::string> FLines;
  int IndexOfName(const std::string& Name) const;
};

// ---------------------------------------------------------------------------------------------
// Host-callback wrappers. They run on the thread of the host's call and keep no state.

// KVGetMemory / KVFreeMemory with the same arguments.
void HostGetMem(void*& P, int32_t Size);
void HostFreeMem(void*& P, int32_t Size);
// One log line.
void LogInfo(TAFInfoType Kind, const std::string& Text);
// Every non-empty line of Text as one warning line.
void ReportWarnings(const std::string& Text);
// SetLastError(TaskID, Code, Text) when the host has it, then every non-empty line of Text as
// one error line.
void ReportError(uint32_t TaskID, int32_t Code, const std::string& Text);
// Text with the host's variable references expanded; the host is asked only when Text holds
// "{", and once more with the size it reports when the first buffer was too small.
std::string ExpandVariables(const std::string& Text);
// The text chosen in the host's variable picker; empty for no choice.
std::string SelectVariable();
// Sets a task variable when Name is an identifier (ASCII letter or "_", then letters, digits
// or "_"); otherwise logs the warning "Illegal name of variable (Name)" and sets nothing.
// ExpandName: a Name holding "{" is expanded first.
void SetVariable(const std::string& Name, const std::string& Value, bool ExpandName);
// A text stored for the running task; empty when none or when the host keeps no task values.
std::string GetTaskValue(uint32_t TaskID, const std::string& Name);
// Stores a text for the running task when the host keeps task values.
void SetTaskValue(uint32_t TaskID, const std::string& Name, const std::string& Value);
// The host's About box.
void ShowPluginAbout(HICON Icon, const std::string& Title, const std::string& Addon);
// PluginInstance's DefaultScale; 100 before initialisation.
int PluginDefaultScale();
// The About command both plug-ins use: "Plugin version %s" with the FileVersion of the plug-in
// library, under the component's Description and with its Icon.
void ShowVersionAbout();
// True for a name SetVariable accepts.
bool IsValidIdentifier(const std::string& Name);
