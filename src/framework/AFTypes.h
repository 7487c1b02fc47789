#pragma once
// The records and callbacks shared with the host across the plug-in boundary.
//
// Layout rules: the fields keep the host's order and types. Integer and LongBool are int32_t
// (a LongBool is -1 for true, 0 for false); pointers, handles and callbacks are pointer-sized;
// texts are zero-terminated UTF-16 (PWideChar). Compiled for 32-bit x86 every record has the
// host's exact offsets and size (checked at the end of this header); elsewhere pointers are
// wider and the records grow accordingly.
//
// Calling convention: every callback and every entry point is KV_STDCALL. No exception ever
// crosses the boundary in either direction.
#include <cstddef>
#include <cstdint>

#if defined(__i386__) || defined(_M_IX86)
#define KV_STDCALL __attribute__((stdcall))
#else
#define KV_STDCALL
#endif

#if defined(_WIN32)
#define KV_EXPORT __declspec(dllexport)
#else
#define KV_EXPORT __attribute__((visibility("default")))
#endif

using LongBool = int32_t;
constexpr LongBool LongTrue = -1;
constexpr LongBool LongFalse = 0;

using PWideChar = const char16_t*;
using HICON = uintptr_t; // 0 is "no icon"

// Kind of a log line written through TAFAppInfo::InfoOut.
enum TAFInfoType : int32_t { itInfo = 0, itWarning = 1, itError = 2, itNeutral = 3, itDebug = 4 };

// How the host's task editor treats an action (blocks of loops and conditions).
enum TAFActionType : int32_t {
  atSimple = 0,
  atBeginLoop = 1,
  atEndLoop = 2,
  atElse = 3,
  atEndIf = 4,
  atIf = 5,
  atElseIf = 6
};

// ---------------------------------------------------------------------------------------------
// Parameters of one action instance, 16 bytes on 32-bit x86. Owned by the host, passed by
// reference to every action entry point. The host keeps Size and PPtr with the action and passes
// them back on every call; a configure entry point may replace both (the old block returned with
// KVFreeMemory(PPtr, Size), the new one taken with KVGetMemory).
struct TAFActionParams {
  int32_t Size;    // byte size of the block at PPtr with its terminating zero; 0 when none
  void* PPtr;      // the parameter block (zero-terminated UTF-16 name=value lines) or nullptr
  uint32_t TaskID; // the running task
  int32_t StepNum; // step number (not used)
};
using PAFActionParams = TAFActionParams*;

// Parameters of one trigger instance, 16 bytes on 32-bit x86; same ownership as above.
struct TAFEventParams {
  int32_t JobID;
  int32_t Size;
  void* PPtr;
  uint32_t UniqueID;
};
using PAFEventParams = TAFEventParams*;

// ---------------------------------------------------------------------------------------------
// Host callbacks. Texts passed to the host are only read during the call; texts the host
// returns by address stay valid as long as the host says (see the host queries below).

// One line of the host's task log.
using TAFInfoOut = void(KV_STDCALL*)(int32_t InfoType, PWideChar InfoStr);
// P receives a block of Size bytes of host memory (nullptr when none could be had).
using TAFGetMemory = void(KV_STDCALL*)(void** P, int32_t Size);
// Returns a block taken with TAFGetMemory; Size must be the size it was taken with. P is
// set to nullptr.
using TAFFreeMemory = void(KV_STDCALL*)(void** P, int32_t Size);
// Expands the host's variable references of Source into Buf, whose byte size is *BufSize.
// *Error false: Buf holds the result. *Error true: Buf was too small and *BufSize now holds the
// byte size needed; one more call with a block of that size succeeds.
using TAFExpandText = void(KV_STDCALL*)(PWideChar Source, char16_t* Buf, int32_t* BufSize,
                                        LongBool* Error);
// Shows the host's variable picker. Buf holds at least 2 * BufSize characters; the host writes
// the chosen text (empty for no choice) with its terminating zero. The result is not used.
using TAFSelectVar = LongBool(KV_STDCALL*)(char16_t* Buf, int32_t BufSize);
// Sets a task variable.
using TAFSetUserVar = void(KV_STDCALL*)(PWideChar Name, PWideChar Value);
// Shows the host's About box for a plug-in.
using TAFPluginAbout = void(KV_STDCALL*)(HICON Icon, PWideChar Title, PWideChar Addon);
// Reads a value stored for the task. False: DestBuf (byte size *SizeBuf) was too small and
// *SizeBuf holds the byte size needed. True: DestBuf holds the value, empty when none.
using TAFGetPrivateVariable = LongBool(KV_STDCALL*)(uint32_t TaskID, PWideChar AVar,
                                                    char16_t* DestBuf, int32_t* SizeBuf);
// Stores a value for the task; values survive between the actions of one task run.
using TAFSetPrivateVariable = void(KV_STDCALL*)(uint32_t TaskID, PWideChar AVar, PWideChar AVal);
// Marks the running step failed with a code (1 to 3 are the plug-ins' own) and a text.
using TAFSetLastError = void(KV_STDCALL*)(uint32_t TaskID, int32_t AErrorCode,
                                          PWideChar ADescription);

// Per-task values; both may be nullptr.
struct TAFTaskManage {
  TAFGetPrivateVariable GetPrivateVariable;
  TAFSetPrivateVariable SetPrivateVariable;
};

// The host's record handed to InitKVPlugin, 156 bytes on 32-bit x86. The plug-in copies it
// whole during Initialize and uses only its copy afterwards. Slots named Reserved are the
// host's and are not used by the plug-ins. SetLastError and the TaskManage callbacks may be
// nullptr; every other used callback must be present.
struct TAFAppInfo {
  PWideChar Ver;                //   0 host version text, e.g. "7.5"
  uintptr_t WHandle;            //   4 window answering host queries (message KV_HOSTQUERY)
  void* Reserved8;              //   8
  TAFInfoOut InfoOut;           //  12
  TAFGetMemory KVGetMemory;     //  16
  TAFFreeMemory KVFreeMemory;   //  20
  void* Reserved24[8];          //  24..52
  TAFExpandText ExpandText;     //  56
  TAFSelectVar SelectVar;       //  60
  void* Reserved64[3];          //  64..72
  TAFSetUserVar SetUserVar;     //  76
  void* Reserved80[7];          //  80..104
  TAFPluginAbout PluginAbout;   // 108
  void* Reserved112[4];         // 112..124
  TAFTaskManage TaskManage;     // 128, 132
  void* Reserved136;            // 136
  TAFSetLastError SetLastError; // 140
  void* Reserved144[3];         // 144..152
};
using PAFAppInfo = TAFAppInfo*;

// Host queries: SendMessage(WHandle, KV_HOSTQUERY, wParam, 0), on the thread of the host's call.
constexpr uint32_t KV_HOSTQUERY = 0x6019;
constexpr uintptr_t hqHostFolder = 0;   // address of a text: the host's folder (Helmview's)
constexpr uintptr_t hqSettingsRoot = 4; // HKEY_LOCAL_MACHINE (0x80000002) or a user root
constexpr uintptr_t hqSettingsKey = 7;  // address of a text: the key of plug-in settings
constexpr uintptr_t hqDialogScale = 9;  // dialog scale in percent

// Task value in which a plug-in leaves the folder that holds the evidence of the step that just
// failed, for a host that shows it beside the step's result (kvhost's run reports).
inline constexpr const char* EVIDENCE_TASK_VALUE = "FailureEvidence";
// Environment variable that names the folder for the evidence of failed steps; kvhost run
// --evidence sets it, and it wins over the plug-in's own setting.
inline constexpr const char* EVIDENCE_ENVIRONMENT = "WEBHELM_EVIDENCE";

// ---------------------------------------------------------------------------------------------
// Records the plug-in hands to the host. Texts point at the plug-in's own strings and stay
// valid, read-only for the host, while the library is loaded and the plug-in does not change
// the matching property.

// One action, 28 bytes on 32-bit x86; taken from host memory, freed by the plug-in's
// destructor with that size.
struct TAFActionInfo {
  PWideChar Name;
  HICON Icon;
  LongBool AllowNTService;
  int32_t Indent;     // the sign of the action's Indent: 1, -1 or 0
  int32_t ActionType; // TAFActionType
  PWideChar ActionID; // upper case
  PWideChar ScriptFunctionName;
};
using PAFActionInfo = TAFActionInfo*;

// One trigger, 16 bytes on 32-bit x86; host memory like TAFActionInfo.
struct TAFEventInfo {
  PWideChar Name;
  HICON Icon;
  LongBool AllowNTService;
  PWideChar EventID; // upper case
};
using PAFEventInfo = TAFEventInfo*;

// Entry points. Index is the position of the item in its list, 0 to count-1.
using TAFSimpleProc = void(KV_STDCALL*)();
using TAFGetActionInfo = PAFActionInfo(KV_STDCALL*)(int32_t Index);
using TAFConfigAction = LongBool(KV_STDCALL*)(int32_t Index, PAFActionParams Params);
using TAFExecAction = LongBool(KV_STDCALL*)(int32_t Index, PAFActionParams Params);
// Descr is the host's buffer of at least 257 characters.
using TAFActionDescr = void(KV_STDCALL*)(int32_t Index, PAFActionParams Params, char16_t* Descr);
using TAFDeleteAction = void(KV_STDCALL*)(int32_t Index, PAFActionParams Params);
using TAFGetEventInfo = PAFEventInfo(KV_STDCALL*)(int32_t Index);
using TAFConfigEvent = LongBool(KV_STDCALL*)(int32_t Index, PAFEventParams Params);
using TAFStartEvent = LongBool(KV_STDCALL*)(int32_t Index, PAFEventParams Params);
using TAFStopEvent = void(KV_STDCALL*)(int32_t Index, PAFEventParams Params);
using TAFEventDescr = void(KV_STDCALL*)(int32_t Index, PAFEventParams Params, char16_t* Descr);

// 28 bytes on 32-bit x86; lives inside the plug-in component.
struct TAFActionsInfo {
  int32_t ActionsCount;
  TAFGetActionInfo GetActionInfo;
  TAFConfigAction ConfigAction;
  TAFExecAction ExecAction;
  TAFActionDescr ActionDescr;
  TAFDeleteAction DeleteAction;
  TAFDeleteAction JobStop;
};
using PAFActionsInfo = TAFActionsInfo*;

// 32 bytes on 32-bit x86; lives inside the plug-in component.
struct TAFEventsInfo {
  int32_t EventsCount;
  TAFGetEventInfo GetEventInfo;
  TAFConfigEvent ConfigEvent;
  TAFStartEvent StartEvent;
  TAFStopEvent StopEvent;
  TAFEventDescr EventDescr;
  TAFStopEvent DeleteEvent;
  TAFStopEvent DuplicateEvent;
};
using PAFEventsInfo = TAFEventsInfo*;

// What InitKVPlugin returns, 40 bytes on 32-bit x86; lives inside the plug-in component.
// PluginConfig, About and ShutdownPlugin are nullptr when the plug-in offers no such command.
struct TAFPluginInfo {
  int32_t ID;
  HICON Icon;
  PWideChar Descr;
  TAFSimpleProc PluginConfig;
  TAFSimpleProc About;
  TAFSimpleProc ShutdownPlugin;
  LongBool IsActions;
  PAFActionsInfo ActionsInfo; // nullptr when there are no actions
  LongBool IsEvents;
  PAFEventsInfo EventsInfo; // nullptr when there are no triggers
};
using PAFPluginInfo = TAFPluginInfo*;

// The library's only export: PAFPluginInfo KV_STDCALL InitKVPlugin(PAFAppInfo AppInfo).
// nullptr when the host is older than 6.4 or the plug-in cannot start.
using TInitKVPlugin = PAFPluginInfo(KV_STDCALL*)(PAFAppInfo AppInfo);
constexpr const char* InitKVPluginName = "InitKVPlugin";

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(TAFActionParams) == 16);
static_assert(offsetof(TAFActionParams, PPtr) == 4 && offsetof(TAFActionParams, TaskID) == 8 &&
              offsetof(TAFActionParams, StepNum) == 12);
static_assert(sizeof(TAFEventParams) == 16);
static_assert(offsetof(TAFEventParams, Size) == 4 && offsetof(TAFEventParams, PPtr) == 8 &&
              offsetof(TAFEventParams, UniqueID) == 12);
static_assert(sizeof(TAFAppInfo) == 156);
static_assert(offsetof(TAFAppInfo, Ver) == 0 && offsetof(TAFAppInfo, WHandle) == 4);
static_assert(offsetof(TAFAppInfo, InfoOut) == 12 && offsetof(TAFAppInfo, KVGetMemory) == 16 &&
              offsetof(TAFAppInfo, KVFreeMemory) == 20);
static_assert(offsetof(TAFAppInfo, ExpandText) == 56 && offsetof(TAFAppInfo, SelectVar) == 60);
static_assert(offsetof(TAFAppInfo, SetUserVar) == 76 && offsetof(TAFAppInfo, PluginAbout) == 108);
static_assert(offsetof(TAFAppInfo, TaskManage) + offsetof(TAFTaskManage, GetPrivateVariable) ==
              128);
static_assert(offsetof(TAFAppInfo, TaskManage) + offsetof(TAFTaskManage, SetPrivateVariable) ==
              132);
static_assert(offsetof(TAFAppInfo, SetLastError) == 140);
static_assert(sizeof(TAFActionInfo) == 28);
static_assert(offsetof(TAFActionInfo, Icon) == 4 && offsetof(TAFActionInfo, AllowNTService) == 8 &&
              offsetof(TAFActionInfo, Indent) == 12 && offsetof(TAFActionInfo, ActionType) == 16 &&
              offsetof(TAFActionInfo, ActionID) == 20 &&
              offsetof(TAFActionInfo, ScriptFunctionName) == 24);
static_assert(sizeof(TAFEventInfo) == 16);
static_assert(offsetof(TAFEventInfo, Icon) == 4 && offsetof(TAFEventInfo, AllowNTService) == 8 &&
              offsetof(TAFEventInfo, EventID) == 12);
static_assert(sizeof(TAFActionsInfo) == 28);
static_assert(offsetof(TAFActionsInfo, GetActionInfo) == 4 &&
              offsetof(TAFActionsInfo, ConfigAction) == 8 &&
              offsetof(TAFActionsInfo, ExecAction) == 12 &&
              offsetof(TAFActionsInfo, ActionDescr) == 16 &&
              offsetof(TAFActionsInfo, DeleteAction) == 20 &&
              offsetof(TAFActionsInfo, JobStop) == 24);
static_assert(sizeof(TAFEventsInfo) == 32);
static_assert(offsetof(TAFEventsInfo, GetEventInfo) == 4 &&
              offsetof(TAFEventsInfo, ConfigEvent) == 8 &&
              offsetof(TAFEventsInfo, StartEvent) == 12 &&
              offsetof(TAFEventsInfo, StopEvent) == 16 &&
              offsetof(TAFEventsInfo, EventDescr) == 20 &&
              offsetof(TAFEventsInfo, DeleteEvent) == 24 &&
              offsetof(TAFEventsInfo, DuplicateEvent) == 28);
static_assert(sizeof(TAFPluginInfo) == 40);
static_assert(offsetof(TAFPluginInfo, Icon) == 4 && offsetof(TAFPluginInfo, Descr) == 8 &&
              offsetof(TAFPluginInfo, PluginConfig) == 12 && offsetof(TAFPluginInfo, About) == 16 &&
              offsetof(TAFPluginInfo, ShutdownPlugin) == 20 &&
              offsetof(TAFPluginInfo, IsActions) == 24 &&
              offsetof(TAFPluginInfo, ActionsInfo) == 28 &&
              offsetof(TAFPluginInfo, IsEvents) == 32 && offsetof(TAFPluginInfo, EventsInfo) == 36);
#endif
