/*
 * Connects the host's tables of plain function pointers with the plugin's C++ objects.
 * InitKVPluginWith creates the data module and has its plugin fill the tables that the host
 * receives; the host then calls the entry points with an index, which is resolved through the one
 * registered plugin to an action or event and its handler. Exceptions from handlers are turned
 * into log lines on the way. TParamList and the free functions go the other way, through the copy
 * of the host's callbacks that Initialize stores, so they need a successful registration first.
 */
#include "AFPlugin.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <random>

#include "uFileVersion.h"
#include "uMessages.h"
#include "uStringLists.h"
#include "uSysPaths.h"
#include "uText.h"
#include "uVersionCompare.h"
#include "uWideText.h"

namespace {

const char* const OnlyOneComponent = "Project can have only one component TAFPlugin";
constexpr size_t MaxDescription = 256;
constexpr int32_t ExpandBlockSize = 65535;
constexpr int32_t TaskValueBlockSize = 16384;
constexpr int32_t SelectVarChars = 2048;
constexpr int32_t SelectVarBufSize = 1024;

// Set by Initialize and cleared by the plugin's destructor. The entry points and host helpers
// start from it and fall back to a neutral result while it is null.
TAFPlugin* GPluginInstance = nullptr;
// Set as the last step of a successful Initialize, so an attempt refused for missing memory
// callbacks can be repeated.
bool GInitialised = false;
// Owns the plugin whose members the host's tables point into, so it has to outlive the host's use
// of them.
std::unique_ptr<TAFDataModule> GDataModule;

// The zero-terminated text in a block of ByteSize bytes; never reads past the block.
std::string TextOfBlock(const void* Block, int32_t ByteSize) {
  // Size is in bytes and is halved with the remainder dropped: 5 bytes hold at most 2 characters.
  // A block without a zero is read to its end.
  if (!Block || ByteSize < 2)
    return {};
  const auto* Chars = static_cast<const char16_t*>(Block);
  const size_t MaxChars = static_cast<size_t>(ByteSize) / 2;
  size_t Length = 0;
  while (Length < MaxChars && Chars[Length] != 0)
    ++Length;
  return Utf8FromWide(std::u16string_view(Chars, Length));
}

// Null until a plugin is registered. The pointer leads to the plugin's own copy, so the structure
// passed at start need not stay alive.
const TAFAppInfo* HostInfo() {
  return GPluginInstance ? &GPluginInstance->AppInfo() : nullptr;
}

// Handlers may throw; nothing may cross the boundary, so the reason becomes an error line.
void ReportHandlerFailure(const std::string& Item, const char* What) {
  // This runs inside a catch block of Guarded, where a further exception from building or sending
  // the message would leave for the host.
  try {
    LogInfo(itError, "Unexpected error in " + Item + ": " + (What ? What : "unknown error"));
  } catch (...) {
  }
}

// TResult is deduced from Neutral alone, so callers spell out its type, as in
// PAFActionInfo(nullptr), and the body's result must convert to it. Handlers without a result
// return a dummy 0.
template <class TBody, class TResult>
TResult Guarded(const std::string& Item, TResult Neutral, TBody Body) {
  try {
    return Body();
  } catch (const std::exception& E) {
    ReportHandlerFailure(Item, E.what());
  } catch (...) {
    ReportHandlerFailure(Item, nullptr);
  }
  return Neutral;
}

// The index comes from the host, so it is checked here once for the action entry points; they
// treat null as nothing to do.
TAction* ActionAt(int32_t Index) {
  if (!GPluginInstance || Index < 0 || Index >= GPluginInstance->Actions.Count())
    return nullptr;
  return &GPluginInstance->Actions.Items(Index);
}

TEvent* EventAt(int32_t Index) {
  if (!GPluginInstance || Index < 0 || Index >= GPluginInstance->Events.Count())
    return nullptr;
  return &GPluginInstance->Events.Items(Index);
}

// Cuts to 253 characters and "..." when longer than 256, then copies with its zero.
void CopyDescription(const std::string& Text, char16_t* Descr) {
  if (!Descr)
    return;
  std::u16string Wide = WideFromUtf8(Text);
  if (Wide.size() > MaxDescription)
    Wide = Wide.substr(0, MaxDescription - 3) + u"...";
  // At most 256 units plus the zero are copied, so Descr must have room for 257 units, which is
  // 514 bytes.
  std::memcpy(Descr, Wide.c_str(), (Wide.size() + 1) * sizeof(char16_t));
}

// Entry points handed to the host.

PAFActionInfo KV_STDCALL GetActionInfoEntry(int32_t Index) {
  // The host gets the block that Initialize filled, not a new one; it stays the plugin's, whose
  // destructor gives it back.
  return Guarded("GetActionInfo", PAFActionInfo(nullptr), [&]() -> PAFActionInfo {
    return ActionAt(Index) ? GPluginInstance->ActionInfo(Index) : nullptr;
  });
}

// LongFalse covers a bad index, missing parameters, a missing handler, a handler that returned
// false and one that threw. The handler gets the host's own structure, so a block it replaces
// through TParamList::SaveToBlock reaches the host.
LongBool KV_STDCALL ConfigActionEntry(int32_t Index, PAFActionParams Params) {
  TAction* Item = ActionAt(Index);
  if (!Item || !Params || !Item->OnConfigAction)
    return LongFalse;
  return Guarded("configuring " + Item->Name(), LongFalse,
                 [&] { return Item->OnConfigAction(*Item, *Params) ? LongTrue : LongFalse; });
}

LongBool KV_STDCALL ExecActionEntry(int32_t Index, PAFActionParams Params) {
  TAction* Item = ActionAt(Index);
  if (!Item || !Params || !Item->OnExecAction)
    return LongFalse;
  return Guarded(Item->Name(), LongFalse,
                 [&] { return Item->OnExecAction(*Item, *Params) ? LongTrue : LongFalse; });
}

void KV_STDCALL ActionDescrEntry(int32_t Index, PAFActionParams Params, char16_t* Descr) {
  TAction* Item = ActionAt(Index);
  if (!Item)
    return;
  // The name is the starting text, which the handler may change or replace. It also serves when
  // there is no handler or no parameters, so a valid index always yields a description.
  std::string Text = Item->Name();
  if (Item->OnActionDescr && Params)
    Guarded("describing " + Item->Name(), 0, [&] {
      Item->OnActionDescr(*Item, *Params, Text);
      return 0;
    });
  CopyDescription(Text, Descr);
}

void KV_STDCALL DeleteActionEntry(int32_t Index, PAFActionParams Params) {
  TAction* Item = ActionAt(Index);
  if (!Item || !Params || !Item->OnActionDelete)
    return;
  Guarded("deleting " + Item->Name(), 0, [&] {
    Item->OnActionDelete(*Item, *Params);
    return 0;
  });
}

void KV_STDCALL JobStopEntry(int32_t Index, PAFActionParams Params) {
  TAction* Item = ActionAt(Index);
  if (!Item || !Params || !Item->OnJobStop)
    return;
  Guarded("stopping " + Item->Name(), 0, [&] {
    Item->OnJobStop(*Item, *Params);
    return 0;
  });
}

PAFEventInfo KV_STDCALL GetEventInfoEntry(int32_t Index) {
  return Guarded("GetEventInfo", PAFEventInfo(nullptr), [&]() -> PAFEventInfo {
    return EventAt(Index) ? GPluginInstance->EventInfo(Index) : nullptr;
  });
}

LongBool KV_STDCALL ConfigEventEntry(int32_t Index, PAFEventParams Params) {
  TEvent* Item = EventAt(Index);
  if (!Item || !Params || !Item->OnConfigEvent)
    return LongFalse;
  return Guarded("configuring " + Item->Name(), LongFalse,
                 [&] { return Item->OnConfigEvent(*Item, *Params) ? LongTrue : LongFalse; });
}

LongBool KV_STDCALL StartEventEntry(int32_t Index, PAFEventParams Params) {
  TEvent* Item = EventAt(Index);
  if (!Item || !Params || !Item->OnStartEvent)
    return LongFalse;
  return Guarded("starting " + Item->Name(), LongFalse,
                 [&] { return Item->OnStartEvent(*Item, *Params) ? LongTrue : LongFalse; });
}

// Stop, delete and duplicate handlers share one signature, so a member pointer selects which to
// run. Doing ends in a space because it is joined to the event's name in the error line, as in
// "stopping " plus the name.
void CallStopHandler(int32_t Index, PAFEventParams Params, TStopEvent TEvent::*Handler,
                     const char* Doing) {
  TEvent* Item = EventAt(Index);
  if (!Item || !Params || !(Item->*Handler))
    return;
  Guarded(std::string(Doing) + Item->Name(), 0, [&] {
    (Item->*Handler)(*Item, *Params);
    return 0;
  });
}

void KV_STDCALL StopEventEntry(int32_t Index, PAFEventParams Params) {
  CallStopHandler(Index, Params, &TEvent::OnStopEvent, "stopping ");
}

void KV_STDCALL DeleteEventEntry(int32_t Index, PAFEventParams Params) {
  CallStopHandler(Index, Params, &TEvent::OnDeleteEvent, "deleting ");
}

void KV_STDCALL DuplicateEventEntry(int32_t Index, PAFEventParams Params) {
  CallStopHandler(Index, Params, &TEvent::OnDuplicateEvent, "duplicating ");
}

void KV_STDCALL EventDescrEntry(int32_t Index, PAFEventParams Params, char16_t* Descr) {
  TEvent* Item = EventAt(Index);
  if (!Item)
    return;
  std::string Text = Item->Name();
  if (Item->OnEventDescr && Params)
    Guarded("describing " + Item->Name(), 0, [&] {
      Item->OnEventDescr(*Item, *Params, Text);
      return 0;
    });
  CopyDescription(Text, Descr);
}

// Serves the three commands that concern the plugin as a whole and carry neither index nor
// parameters.
void CallPluginCommand(std::function<void()> TAFPlugin::*Handler, const char* Name) {
  if (!GPluginInstance || !(GPluginInstance->*Handler))
    return;
  Guarded(Name, 0, [&] {
    (GPluginInstance->*Handler)();
    return 0;
  });
}

void KV_STDCALL PluginConfigEntry() {
  CallPluginCommand(&TAFPlugin::OnPluginConfig, "PluginConfig");
}
void KV_STDCALL AboutEntry() {
  CallPluginCommand(&TAFPlugin::OnAbout, "About");
}
void KV_STDCALL ShutdownPluginEntry() {
  CallPluginCommand(&TAFPlugin::OnShutdownPlugin, "ShutdownPlugin");
}

} // namespace

// Both forms are kept in step: UTF-8 for code on this side, UTF-16 for the tables given to the
// host. Assigning only one would make them disagree.
void TWideProperty::Set(const std::string& Value) {
  FText = Value;
  FWide = WideFromUtf8(Value);
}

// An empty name is ignored and the earlier one stays. The identifier setters, by contrast, accept
// an empty value.
void TAction::SetName(const std::string& Value) {
  if (!Value.empty())
    FName.Set(Value);
}

void TAction::SetActionID(const std::string& Value) {
  // Stored in upper case, so spellings that differ only in ASCII letter case give the same
  // identifier.
  FActionID.Set(UpperCase(Value));
}

void TEvent::SetName(const std::string& Value) {
  if (!Value.empty())
    FName.Set(Value);
}

void TEvent::SetEventID(const std::string& Value) {
  FEventID.Set(UpperCase(Value));
}

TAFPlugin::TAFPlugin() {
  std::mt19937 Random(
      static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  // The draw runs from 0 to 2147483546, so the identifier lies between 50 and 2147483596, still
  // within 32 bits. It is drawn from the clock at construction and therefore differs between runs.
  FID =
      static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, 2147483547 - 1)(Random)) + 50;
}

TAFPlugin::~TAFPlugin() {
  // The blocks came from the host's allocator and must go back to it with the size they were
  // requested with. The callback takes the address of an untyped pointer, hence the local P.
  for (PAFActionInfo& Info : FActionInfoList)
    if (Info && FAppInfo.KVFreeMemory) {
      void* P = Info;
      FAppInfo.KVFreeMemory(&P, sizeof(TAFActionInfo));
      Info = nullptr;
    }
  for (PAFEventInfo& Info : FEventInfoList)
    if (Info && FAppInfo.KVFreeMemory) {
      void* P = Info;
      FAppInfo.KVFreeMemory(&P, sizeof(TAFEventInfo));
      Info = nullptr;
    }
  // A second plugin that was refused may be destroyed while the first is still in use, so only the
  // registered one clears the pointer.
  if (GPluginInstance == this)
    GPluginInstance = nullptr;
}

void TAFPlugin::SetDescription(const std::string& Value) {
  if (!Value.empty())
    FDescription.Set(Value);
}

// Actions, events and the plugin-wide handlers must be in place before this call: the counts and
// command pointers are fixed here. Action and event handlers are looked up at each call instead.
// Null means refusal, with the reason in FLastError.
PAFPluginInfo TAFPlugin::Initialize(const TAFAppInfo& AAppInfo) {
  if (GInitialised) {
    FLastError = OnlyOneComponent;
    return nullptr;
  }
  // These two callbacks are called later without a test, so a host lacking either is refused. The
  // optional ones are tested where they are used.
  if (!AAppInfo.KVGetMemory || !AAppInfo.KVFreeMemory) {
    FLastError = "The host offers no memory callbacks";
    return nullptr;
  }
  FLastError.clear();
  // The address of a function built into this module identifies it. ShowVersionAbout later reads
  // version information from the file found here.
  FModuleFileName = ::ModuleFileName(reinterpret_cast<const void*>(&InitKVPluginWith));
  GPluginInstance = this;
  FAppInfo = AAppInfo;

  FPluginInfo = TAFPluginInfo{};
  FPluginInfo.ID = FID;
  FPluginInfo.Icon = Icon.Handle();
  FPluginInfo.Descr = FDescription.Wide();
  // A command without a handler is given to the host as null instead of an entry point that would
  // do nothing.
  FPluginInfo.PluginConfig = OnPluginConfig ? PluginConfigEntry : nullptr;
  FPluginInfo.About = OnAbout ? AboutEntry : nullptr;
  FPluginInfo.ShutdownPlugin = OnShutdownPlugin ? ShutdownPluginEntry : nullptr;

  for (int I = 0; I < Actions.Count(); ++I) {
    const TAction& Item = Actions.Items(I);
    void* P = nullptr;
    FAppInfo.KVGetMemory(&P, sizeof(TAFActionInfo));
    auto* Info = static_cast<PAFActionInfo>(P);
    // The values are listed in the structure's field order. Indent is reduced to its sign: 3
    // becomes 1, -2 becomes -1 and 0 stays 0.
    if (Info)
      *Info = TAFActionInfo{Item.FName.Wide(),
                            Item.Icon.Handle(),
                            Item.AllowNTService ? LongTrue : LongFalse,
                            (Item.Indent > 0) - (Item.Indent < 0),
                            static_cast<int32_t>(Item.ActionType),
                            Item.FActionID.Wide(),
                            Item.FScriptFunctionName.Wide()};
    // A failed allocation is stored as null too, which keeps positions in this list equal to
    // action indexes. The host then gets null for that action alone.
    FActionInfoList.push_back(Info);
  }
  if (Actions.Count() > 0) {
    // Kept in a member because the host receives its address, so it must outlive this call. The
    // entry points must follow the field order of the structure.
    FActionsInfo =
        TAFActionsInfo{Actions.Count(),  GetActionInfoEntry, ConfigActionEntry, ExecActionEntry,
                       ActionDescrEntry, DeleteActionEntry,  JobStopEntry};
    FPluginInfo.IsActions = LongTrue;
    FPluginInfo.ActionsInfo = &FActionsInfo;
  }

  for (int I = 0; I < Events.Count(); ++I) {
    const TEvent& Item = Events.Items(I);
    void* P = nullptr;
    FAppInfo.KVGetMemory(&P, sizeof(TAFEventInfo));
    auto* Info = static_cast<PAFEventInfo>(P);
    if (Info)
      *Info = TAFEventInfo{Item.FName.Wide(), Item.Icon.Handle(),
                           Item.AllowNTService ? LongTrue : LongFalse, Item.FEventID.Wide()};
    // As with actions, a null keeps the later events at their own indexes.
    FEventInfoList.push_back(Info);
  }
  if (Events.Count() > 0) {
    FEventsInfo =
        TAFEventsInfo{Events.Count(), GetEventInfoEntry, ConfigEventEntry, StartEventEntry,
                      StopEventEntry, EventDescrEntry,   DeleteEventEntry, DuplicateEventEntry};
    FPluginInfo.IsEvents = LongTrue;
    FPluginInfo.EventsInfo = &FEventsInfo;
  }

  GInitialised = true;
  return &FPluginInfo;
}

PAFActionInfo TAFPlugin::ActionInfo(int Index) const {
  return Index >= 0 && static_cast<size_t>(Index) < FActionInfoList.size()
             ? FActionInfoList[static_cast<size_t>(Index)]
             : nullptr;
}

PAFEventInfo TAFPlugin::EventInfo(int Index) const {
  return Index >= 0 && static_cast<size_t>(Index) < FEventInfoList.size()
             ? FEventInfoList[static_cast<size_t>(Index)]
             : nullptr;
}

int TAFPlugin::DefaultScale() const {
  if (!FAppInfo.WHandle)
    return 100;
  const LRESULT Scale = SendMessage(FAppInfo.WHandle, KV_HOSTQUERY, hqDialogScale, 0);
  // SendMessage waits until the host's window has answered. An answer outside 100 to 250 counts as
  // unknown: 0, the usual reply to an unhandled message, gives 100, while 150 is kept.
  return Scale < 100 || Scale > 250 ? 100 : static_cast<int>(Scale);
}

TAFPlugin* PluginInstance() {
  return GPluginInstance;
}

// Called by the plugin's exported start function with a factory for its data module. Null tells
// the host that the plugin did not start, and no exception gets out.
PAFPluginInfo InitKVPluginWith(PAFAppInfo AppInfo, std::unique_ptr<TAFDataModule> (*Create)()) {
  try {
    if (!AppInfo || !Create)
      return nullptr;
    // The module is created once and kept even if a later step fails, so a repeated call reuses
    // it. After a successful start, that repeated call is refused by Initialize.
    if (!GDataModule)
      GDataModule = Create();
    // An older host is turned away without a message, before any table is built.
    if (CompareVersions(Utf8FromWidePtr(AppInfo->Ver), "6.4") < 0)
      return nullptr;
    PAFPluginInfo Info = GDataModule->Plugin.Initialize(*AppInfo);
    if (!Info) {
      // LogInfo would need a registered plugin, which a failed Initialize may not have left
      // behind, so the callback is taken straight from the host's structure.
      if (AppInfo->InfoOut)
        AppInfo->InfoOut(itError, WideFromUtf8(GDataModule->Plugin.LastError()).c_str());
      return nullptr;
    }
    // Runs after registration, so the module's own start code can already use logging, variables
    // and the other host helpers.
    GDataModule->Init();
    return Info;
  } catch (const std::exception& E) {
    if (AppInfo && AppInfo->InfoOut)
      AppInfo->InfoOut(itError,
                       WideFromUtf8(std::string("Plugin failed to start: ") + E.what()).c_str());
  } catch (...) {
  }
  return nullptr;
}

TAFDataModule* PluginDataModule() {
  return GDataModule.get();
}

// ---------------------------------------------------------------------------------------------

int TParamList::IndexOfName(const std::string& Name) const {
  // The first line with the name wins, whatever its ASCII case. Lines without '=' cannot match but
  // stay in the list and are written back by Text.
  for (size_t I = 0; I < FLines.size(); ++I) {
    const size_t Eq = FLines[I].find('=');
    if (Eq != std::string::npos && SameText(std::string_view(FLines[I]).substr(0, Eq), Name))
      return static_cast<int>(I);
  }
  return -1;
}

std::string TParamList::Values(const std::string& Name) const {
  const int I = IndexOfName(Name);
  if (I < 0)
    return {};
  const std::string& Line = FLines[static_cast<size_t>(I)];
  // Only the first '=' separates, so "Link=a=b" has the value "a=b".
  return Line.substr(Line.find('=') + 1);
}

// The whole value must be a number. A missing name gives an empty text and so the default, as do a
// lone sign, blanks or trailing letters.
int TParamList::IntValue(const std::string& Name, int Default) const {
  const std::string Text = Values(Name);
  size_t Pos = 0;
  bool Negative = false;
  if (Pos < Text.size() && (Text[Pos] == '-' || Text[Pos] == '+'))
    Negative = Text[Pos++] == '-';
  if (Pos == Text.size())
    return Default;
  long long Value = 0;
  for (; Pos < Text.size(); ++Pos) {
    if (Text[Pos] < '0' || Text[Pos] > '9')
      return Default;
    Value = Value * 10 + (Text[Pos] - '0');
    // One more than INT_MAX is let through so that "-2147483648" can be read. Stopping there also
    // keeps the total from overflowing on long values, and the last line sorts out the sign.
    if (Value > static_cast<long long>(INT_MAX) + 1)
      return Default;
  }
  if (Negative)
    Value = -Value;
  return Value < INT_MIN || Value > INT_MAX ? Default : static_cast<int>(Value);
}

bool TParamList::BoolValue(const std::string& Name, bool Default) const {
  // Any number but zero is true, so "2" counts as true, while "yes" is no number and gives
  // Default.
  return IntValue(Name, Default ? 1 : 0) != 0;
}

void TParamList::SetValue(const std::string& Name, const std::string& Value) {
  const int I = IndexOfName(Name);
  // An empty value removes the line. Values returns the empty text for a missing name, so readers
  // see the same result.
  if (Value.empty()) {
    if (I >= 0)
      FLines.erase(FLines.begin() + I);
  } else if (I >= 0) {
    std::string& Line = FLines[static_cast<size_t>(I)];
    // The line keeps its place and the spelling of its name; only the part after '=' changes.
    // Neither name nor value may hold a line break, since SetText would read it back as separate
    // lines.
    Line = Line.substr(0, Line.find('=') + 1) + Value;
  } else {
    FLines.push_back(Name + "=" + Value);
  }
}

void TParamList::SetIntValue(const std::string& Name, int Value) {
  SetValue(Name, std::to_string(Value));
}

void TParamList::SetBoolValue(const std::string& Name, bool Value) {
  SetValue(Name, Value ? "1" : "0");
}

std::string TParamList::Text() const {
  return JoinLines(FLines);
}

void TParamList::SetText(const std::string& Value) {
  FLines = SplitLines(Value);
}

void TParamList::LoadFromBlock(const TAFActionParams& Params) {
  // No block means no parameters. A positive size bounds the read even if the zero is missing;
  // with any other size the text is trusted to be zero-terminated.
  if (!Params.PPtr)
    FLines.clear();
  else if (Params.Size > 0)
    SetText(TextOfBlock(Params.PPtr, Params.Size));
  else
    SetText(Utf8FromWidePtr(static_cast<const char16_t*>(Params.PPtr)));
}

bool TParamList::SaveToBlock(TAFActionParams& Params) const {
  const TAFAppInfo* Host = HostInfo();
  if (!Host)
    return false;
  const std::u16string Wide = WideFromUtf8(Text());
  // The size is in bytes and counts the zero: the single line "A=1" becomes 5 characters with its
  // CR LF, so 6 units or 12 bytes.
  const auto Size = static_cast<int32_t>((Wide.size() + 1) * sizeof(char16_t));
  void* Block = nullptr;
  Host->KVGetMemory(&Block, Size);
  // On failure Params still holds the old block and size, so the host keeps its earlier settings.
  if (!Block)
    return false;
  std::memcpy(Block, Wide.c_str(), static_cast<size_t>(Size));
  // The old block goes back only once the new one is safely in hand.
  if (Params.Size != 0 && Params.PPtr)
    Host->KVFreeMemory(&Params.PPtr, Params.Size);
  Params.PPtr = Block;
  Params.Size = Size;
  return true;
}

// ---------------------------------------------------------------------------------------------

void HostGetMem(void*& P, int32_t Size) {
  const TAFAppInfo* Host = HostInfo();
  // Cleared before the request, so callers can test P alone, whether there is no host or the
  // allocation failed.
  P = nullptr;
  if (Host)
    Host->KVGetMemory(&P, Size);
}

// Size must be the one requested for the block, not the length of the text in it. P ends up null
// in every case, which makes a second call harmless.
void HostFreeMem(void*& P, int32_t Size) {
  const TAFAppInfo* Host = HostInfo();
  if (Host && P)
    Host->KVFreeMemory(&P, Size);
  P = nullptr;
}

void LogInfo(TAFInfoType Kind, const std::string& Text) {
  const TAFAppInfo* Host = HostInfo();
  // The converted text is a temporary that lives until the call returns.
  if (Host && Host->InfoOut)
    Host->InfoOut(Kind, WideFromUtf8(Text).c_str());
}

void ReportWarnings(const std::string& Text) {
  for (const std::string& Line : SplitLines(Text))
    if (!Line.empty())
      LogInfo(itWarning, Line);
}

// The host's error record for the task gets the text whole, and the log gets it line by line with
// empty lines dropped. Either half works without the other's callback.
void ReportError(uint32_t TaskID, int32_t Code, const std::string& Text) {
  const TAFAppInfo* Host = HostInfo();
  if (!Host)
    return;
  if (Host->SetLastError)
    Host->SetLastError(TaskID, Code, WideFromUtf8(Text).c_str());
  for (const std::string& Line : SplitLines(Text))
    if (!Line.empty())
      LogInfo(itError, Line);
}

std::string ExpandVariables(const std::string& Text) {
  const TAFAppInfo* Host = HostInfo();
  // Variables are written in braces, so a text without '{' is returned without allocating a block
  // or calling the host.
  if (Text.find('{') == std::string::npos || !Host || !Host->ExpandText)
    return Text;
  const std::u16string Source = WideFromUtf8(Text);
  int32_t Taken = ExpandBlockSize;
  void* Block = nullptr;
  HostGetMem(Block, Taken);
  if (!Block)
    return Text;
  // The host may overwrite BufSize, while Taken keeps the size really allocated, which freeing the
  // block and bounding the read both depend on.
  int32_t BufSize = Taken;
  LongBool Error = LongFalse;
  Host->ExpandText(Source.c_str(), static_cast<char16_t*>(Block), &BufSize, &Error);
  // An error is taken to mean that the block was too small and that BufSize now holds the size
  // needed. The old block must be freed before Taken changes; then the call is repeated once. If
  // BufSize came back as 100000, the second block would have 100000 bytes.
  if (Error) {
    HostFreeMem(Block, Taken);
    Taken = BufSize;
    HostGetMem(Block, Taken);
    if (!Block)
      return Text;
    Error = LongFalse;
    Host->ExpandText(Source.c_str(), static_cast<char16_t*>(Block), &BufSize, &Error);
  }
  std::string Result = TextOfBlock(Block, Taken);
  HostFreeMem(Block, Taken);
  return Result;
}

std::string SelectVariable() {
  const TAFAppInfo* Host = HostInfo();
  if (!Host || !Host->SelectVar)
    return {};
  // Filled with zeros, so if the host writes nothing the result is the empty text.
  std::u16string Buffer(SelectVarChars, u'\0');
  Host->SelectVar(Buffer.data(), SelectVarBufSize);
  return TextOfBlock(Buffer.data(), static_cast<int32_t>(Buffer.size() * sizeof(char16_t)));
}

bool IsValidIdentifier(const std::string& Name) {
  auto Letter = [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; };
  if (Name.empty() || !Letter(Name[0]))
    return false;
  // Starting at the second character is valid because an empty name has already been refused.
  // "_a1" passes and "1a" does not.
  return std::all_of(Name.begin() + 1, Name.end(),
                     [&](char C) { return Letter(C) || (C >= '0' && C <= '9'); });
}

void SetVariable(const std::string& Name, const std::string& Value, bool ExpandName) {
  const TAFAppInfo* Host = HostInfo();
  if (!Host)
    return;
  const std::string Final =
      ExpandName && Name.find('{') != std::string::npos ? ExpandVariables(Name) : Name;
  // The check follows the expansion, since a brace is not allowed in a name. A name still holding
  // one, because it was not expanded, ends in the warning and sets nothing.
  if (!IsValidIdentifier(Final)) {
    LogInfo(itWarning, "Illegal name of variable (" + Final + ")");
    return;
  }
  if (Host->SetUserVar)
    Host->SetUserVar(WideFromUtf8(Final).c_str(), WideFromUtf8(Value).c_str());
}

std::string GetTaskValue(uint32_t TaskID, const std::string& Name) {
  const TAFAppInfo* Host = HostInfo();
  if (!Host || !Host->TaskManage.GetPrivateVariable)
    return {};
  const std::u16string WideName = WideFromUtf8(Name);
  int32_t Taken = TaskValueBlockSize;
  void* Block = nullptr;
  HostGetMem(Block, Taken);
  if (!Block)
    return {};
  int32_t SizeBuf = Taken;
  // Grows the block as ExpandVariables does, but here a false result asks for the retry, with the
  // size taken from SizeBuf. Taken again records what was allocated.
  if (!Host->TaskManage.GetPrivateVariable(TaskID, WideName.c_str(), static_cast<char16_t*>(Block),
                                           &SizeBuf)) {
    HostFreeMem(Block, Taken);
    Taken = SizeBuf;
    HostGetMem(Block, Taken);
    if (!Block)
      return {};
    Host->TaskManage.GetPrivateVariable(TaskID, WideName.c_str(), static_cast<char16_t*>(Block),
                                        &SizeBuf);
  }
  std::string Result = TextOfBlock(Block, Taken);
  HostFreeMem(Block, Taken);
  return Result;
}

void SetTaskValue(uint32_t TaskID, const std::string& Name, const std::string& Value) {
  const TAFAppInfo* Host = HostInfo();
  if (Host && Host->TaskManage.SetPrivateVariable)
    Host->TaskManage.SetPrivateVariable(TaskID, WideFromUtf8(Name).c_str(),
                                        WideFromUtf8(Value).c_str());
}

void ShowPluginAbout(HICON Icon, const std::string& Title, const std::string& Addon) {
  const TAFAppInfo* Host = HostInfo();
  if (Host && Host->PluginAbout)
    Host->PluginAbout(Icon, WideFromUtf8(Title).c_str(), WideFromUtf8(Addon).c_str());
}

int PluginDefaultScale() {
  // Gives the unscaled 100 when no plugin is registered, so dialogs can ask at any time.
  return GPluginInstance ? GPluginInstance->DefaultScale() : 100;
}

void ShowVersionAbout() {
  if (!GPluginInstance)
    return;
  std::vector<std::string> List;
  // The file name was stored by Initialize, so the version shown is read from the plugin's own
  // module.
  ReadVersionInfo(GPluginInstance->ModuleFileName(), List);
  ShowPluginAbout(GPluginInstance->Icon.Handle(), GPluginInstance->Description(),
                  "Plugin version " + VersionValue(List, "FileVersion"));
}
