/*
 * Gives plug-ins a table of callbacks and answers them from the state of the calling thread: its
 * current task and an origin text, both set for a stretch of code by TCallScope. StartHostServices
 * fills the table and creates the query window, and StopHostServices destroys that window. Host
 * memory is recorded block by block under one mutex, so that ReportHostMemory can list wrong frees
 * and leftovers at the end. Console output, including the optional progress row, is written under
 * a second mutex that keeps whole lines together.
 */
#include "uHostServices.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <sys/ioctl.h>
#include <unistd.h>

#include "uIniFile.h"
#include "uMessages.h"
#include "uSysError.h"
#include "uSysPaths.h"
#include "uVarPicker.h"
#include "uWideText.h"

namespace {

// Each thread has its own task and origin, so a callback made on a thread without a TCallScope
// sees no task and the origin "kvhost".
thread_local TTaskContext* GCurrentTask = nullptr;
thread_local std::string GCurrentOrigin = "kvhost";

std::mutex GOutputLock;

struct TBlock {
  int32_t Size;
  std::string Origin;
};
std::mutex GMemoryLock;
std::map<void*, TBlock> GBlocks;
std::vector<std::string> GMemoryFaults;

HWND GQueryWindow = 0;
int GDialogScale = 100;
// HostQuery and AppInfo.Ver give out c_str() pointers into these strings, so they must not change
// while a plug-in may still read them.
std::u16string GHostFolder;
std::u16string GHostVersion;
const std::u16string GSettingsKey = u"Software\\Korvane\\Plugins";

const char* InfoKind(int32_t InfoType) {
  switch (InfoType) {
  case itInfo:
    return "info";
  case itWarning:
    return "warning";
  case itError:
    return "error";
  case itNeutral:
    return "neutral";
  case itDebug:
    return "debug";
  default:
    return "unknown";
  }
}

// Copies Text with its zero into Buf of BufBytes bytes; false (nothing written) when it does
// not fit, with Needed the byte size it would take.
bool CopyToBuffer(const std::u16string& Text, char16_t* Buf, int32_t BufBytes, int32_t& Needed) {
  // The size is in bytes and includes the terminating zero: "abc" gives (3 + 1) * 2 = 8, so a
  // buffer of 6 bytes is refused.
  Needed = static_cast<int32_t>((Text.size() + 1) * sizeof(char16_t));
  if (!Buf || Needed > BufBytes)
    return false;
  std::memcpy(Buf, Text.c_str(), static_cast<size_t>(Needed));
  return true;
}

void KV_STDCALL HostInfoOut(int32_t InfoType, PWideChar InfoStr) {
  const std::string Prefix = GCurrentTask ? GCurrentTask->OutputPrefix : std::string();
  HostPrintLine(Prefix + "[" + InfoKind(InfoType) + "] " + Utf8FromWidePtr(InfoStr));
}

void KV_STDCALL HostGetMemory(void** P, int32_t Size) {
  if (P)
    *P = TakeHostMemory(Size, GCurrentOrigin);
}

void KV_STDCALL HostFreeMemory(void** P, int32_t Size) {
  if (!P)
    return;
  GiveHostMemory(*P, Size, GCurrentOrigin);
  *P = nullptr;
}

// BufSize is in bytes both ways. When the text does not fit, Buf stays untouched, Error becomes
// LongTrue and BufSize gets the size to bring to a second call, so a null Buf can be used to ask
// for it. On success BufSize keeps the caller's value.
void KV_STDCALL HostExpandText(PWideChar Source, char16_t* Buf, int32_t* BufSize, LongBool* Error) {
  if (!BufSize || !Error)
    return;
  const std::string Text = Utf8FromWidePtr(Source);
  const std::u16string Result = WideFromUtf8(GCurrentTask ? GCurrentTask->Expand(Text) : Text);
  int32_t Needed = 0;
  const bool Fits = CopyToBuffer(Result, Buf, *BufSize, Needed);
  *Error = Fits ? LongFalse : LongTrue;
  if (!Fits)
    *BufSize = Needed;
}

// BufSize counts characters here, not bytes as in HostExpandText. A chosen "Path" becomes
// "{Path}", 6 characters, and needs a BufSize of at least 7 for the zero.
LongBool KV_STDCALL HostSelectVar(char16_t* Buf, int32_t BufSize) {
  if (!Buf || BufSize <= 0)
    return LongFalse;
  std::vector<std::string> Names;
  if (GCurrentTask)
    for (const auto& Variable : GCurrentTask->Variables)
      Names.push_back(Variable.first);
  const std::string Chosen = PickVariable(Names);
  std::u16string Text = Chosen.empty() ? u"" : WideFromUtf8("{" + Chosen + "}");
  // A text that does not fit is dropped whole, not cut: Buf gets an empty string and the result is
  // LongFalse, the same as when nothing was chosen.
  if (Text.size() >= static_cast<size_t>(BufSize))
    Text.clear();
  std::memcpy(Buf, Text.c_str(), (Text.size() + 1) * sizeof(char16_t));
  return Text.empty() ? LongFalse : LongTrue;
}

void KV_STDCALL HostSetUserVar(PWideChar Name, PWideChar Value) {
  if (GCurrentTask)
    GCurrentTask->SetVariable(Utf8FromWidePtr(Name), Utf8FromWidePtr(Value));
}

void KV_STDCALL HostPluginAbout(HICON, PWideChar Title, PWideChar Addon) {
  HostPrintLine(Utf8FromWidePtr(Title));
  HostPrintLine(Utf8FromWidePtr(Addon));
}

// An unknown name, another task's ID or no current task gives an empty text, not a failure: with
// room for its zero the result is LongTrue. LongFalse means that SizeBuf is null or that the value
// did not fit, and in the second case SizeBuf gets the bytes needed.
LongBool KV_STDCALL HostGetPrivateVariable(uint32_t TaskID, PWideChar AVar, char16_t* DestBuf,
                                           int32_t* SizeBuf) {
  if (!SizeBuf)
    return LongFalse;
  std::u16string Value;
  if (GCurrentTask && GCurrentTask->TaskID == TaskID) {
    const auto It = GCurrentTask->PrivateValues.find(Utf8FromWidePtr(AVar));
    if (It != GCurrentTask->PrivateValues.end())
      Value = WideFromUtf8(It->second);
  }
  int32_t Needed = 0;
  if (CopyToBuffer(Value, DestBuf, *SizeBuf, Needed))
    return LongTrue;
  *SizeBuf = Needed;
  return LongFalse;
}

void KV_STDCALL HostSetPrivateVariable(uint32_t TaskID, PWideChar AVar, PWideChar AVal) {
  if (GCurrentTask && GCurrentTask->TaskID == TaskID)
    GCurrentTask->PrivateValues[Utf8FromWidePtr(AVar)] = Utf8FromWidePtr(AVal);
}

void KV_STDCALL HostSetLastError(uint32_t TaskID, int32_t AErrorCode, PWideChar ADescription) {
  if (!GCurrentTask || GCurrentTask->TaskID != TaskID)
    return;
  GCurrentTask->ErrorSet = true;
  GCurrentTask->ErrorCode = AErrorCode;
  GCurrentTask->ErrorText = Utf8FromWidePtr(ADescription);
}

LRESULT HostQuery(HWND, uint32_t Msg, WPARAM wParam, LPARAM) {
  if (Msg != KV_HOSTQUERY)
    return 0;
  switch (wParam) {
  case hqHostFolder:
    return reinterpret_cast<LRESULT>(GHostFolder.c_str());
  case hqSettingsRoot:
    return static_cast<LRESULT>(HKEY_CURRENT_USER);
  case hqSettingsKey:
    return reinterpret_cast<LRESULT>(GSettingsKey.c_str());
  case hqDialogScale:
    return GDialogScale;
  default:
    return 0;
  }
}

} // namespace

// The old task and origin are kept here and put back by the destructor, so scopes nest. They must
// end in reverse order and on the thread that made them, because the values are thread-local.
TCallScope::TCallScope(TTaskContext* Task, std::string Origin)
    : FOldTask(GCurrentTask), FOldOrigin(std::move(GCurrentOrigin)) {
  GCurrentTask = Task;
  GCurrentOrigin = std::move(Origin);
}

TCallScope::~TCallScope() {
  GCurrentTask = FOldTask;
  GCurrentOrigin = std::move(FOldOrigin);
}

bool StartHostServices(const THostSettings& Settings, TAFAppInfo& AppInfo, std::string& Error) {
  GDialogScale = Settings.DialogScale;
  GHostFolder = WideFromUtf8(Settings.HostFolder);
  GHostVersion = WideFromUtf8(Settings.HostVersion);
  GQueryWindow = CreateMessageWindow(HostQuery);
  if (!GQueryWindow) {
    // Its socket lives in the private runtime folder: a folder planted there by someone else is
    // the usual reason, and the user must learn which one.
    const int Code = GetLastOSError();
    // Code was read first because the calls made by PrivateRuntimeFolder can change the last
    // error. Its own explanation, if it gives one, wins over the system's message.
    std::string Why;
    PrivateRuntimeFolder(Why);
    Error = "kvhost cannot create its query window: " + (Why.empty() ? SysErrorMessage(Code) : Why);
    return false;
  }
  AppInfo = TAFAppInfo{};
  AppInfo.Ver = GHostVersion.c_str();
  AppInfo.WHandle = static_cast<uintptr_t>(GQueryWindow);
  AppInfo.InfoOut = HostInfoOut;
  AppInfo.KVGetMemory = HostGetMemory;
  AppInfo.KVFreeMemory = HostFreeMemory;
  AppInfo.ExpandText = HostExpandText;
  AppInfo.SelectVar = HostSelectVar;
  AppInfo.SetUserVar = HostSetUserVar;
  AppInfo.PluginAbout = HostPluginAbout;
  // Without TaskValues these two callbacks keep the default that the reset of AppInfo gave them.
  if (Settings.TaskValues) {
    AppInfo.TaskManage.GetPrivateVariable = HostGetPrivateVariable;
    AppInfo.TaskManage.SetPrivateVariable = HostSetPrivateVariable;
  }
  AppInfo.SetLastError = HostSetLastError;
  return true;
}

void StopHostServices() {
  if (GQueryWindow)
    DestroyWindow(GQueryWindow);
  GQueryWindow = 0;
}

namespace {

struct TRunningStep {
  std::string Line; // escaped
  std::chrono::steady_clock::time_point Start;
};
// Guarded by GOutputLock. The progress line is the terminal's last row, kept out of the
// scrolling region: whatever else is written (Helmview's own lines too) scrolls above it.
int GProgressRows = 0; // the terminal's rows; 0 while there is no progress line
std::map<const TTaskContext*, TRunningStep> GRunning;
std::string GShown; // the progress line's text on the screen now

// Falls back to 24 rows and 80 columns when the size cannot be read or is zero, so ws_col - 1u in
// ProgressText cannot wrap round to a huge width.
winsize TerminalSize() {
  winsize Size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) != 0 || Size.ws_row == 0 || Size.ws_col == 0)
    Size = {24, 80, 0, 0};
  return Size;
}

// Cut to Columns characters (UTF-8 sequences kept whole): a line that wraps would scroll.
std::string FitColumns(const std::string& Text, size_t Columns) {
  size_t Count = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted. For "aé" and
    // Columns 1 the count passes 1 at the first byte of é, and the text is cut there to "a".
    if ((static_cast<unsigned char>(Text[I]) & 0xC0) == 0x80)
      continue;
    if (++Count > Columns)
      return Text.substr(0, I);
  }
  return Text;
}

std::string ProgressText() {
  std::string Text;
  const auto Now = std::chrono::steady_clock::now();
  for (const auto& [Task, Step] : GRunning) {
    // Whole tenths, rounded down: 12345 ms gives 123, shown as "12.3 s".
    const auto Tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(Now - Step.Start).count() / 100;
    Text += (Text.empty() ? "" : " | ") + Step.Line + " [" + std::to_string(Tenths / 10) + "." +
            std::to_string(Tenths % 10) + " s]";
  }
  return FitColumns(Text, TerminalSize().ws_col - 1u);
}

// Saves the cursor, writes the last row, restores the cursor.
void DrawProgress() {
  // The caller must hold GOutputLock and have checked that GProgressRows is not 0.
  // RefreshProgressLine compares GShown with the new text to skip needless redraws.
  GShown = ProgressText();
  std::cout << "\x1b"
               "7\x1b["
            << GProgressRows << ";1H\x1b[2K" << GShown
            << "\x1b"
               "8"
            << std::flush;
}

} // namespace

void HostPrintLine(const std::string& Line) {
  const std::string Printable = EscapeControls(Line);
  std::lock_guard<std::mutex> Lock(GOutputLock);
  std::cout << Printable << '\n' << std::flush;
}

void StartProgressLine() {
  std::lock_guard<std::mutex> Lock(GOutputLock);
  // With fewer than three rows GProgressRows stays 0, and steps are then only printed as lines.
  // With 24 rows the scrolling region is rows 1 to 23.
  const int Rows = TerminalSize().ws_row;
  if (Rows < 3)
    return;
  GProgressRows = Rows;
  // A row of room below the cursor, the scrolling region above the last row (setting it moves
  // the cursor home: saved and restored), then back to where the output goes on.
  std::cout << "\n\x1b"
               "7\x1b[1;"
            << Rows - 1
            << "r\x1b"
               "8\x1b[1A"
            << std::flush;
}

void EndProgressLine() {
  std::lock_guard<std::mutex> Lock(GOutputLock);
  if (GProgressRows == 0)
    return;
  // Resetting the scrolling region moves the cursor home, so the save and restore must enclose it
  // as well as the clearing of the row.
  std::cout << "\x1b"
               "7\x1b["
            << GProgressRows
            << ";1H\x1b[2K\x1b[r\x1b"
               "8"
            << std::flush;
  GProgressRows = 0;
  GRunning.clear();
}

void HostStartStep(const TTaskContext* Task, const std::string& Line) {
  // Must come before the lock below: HostPrintLine takes GOutputLock itself, and one thread must
  // not lock a std::mutex twice.
  HostPrintLine(Line);
  std::lock_guard<std::mutex> Lock(GOutputLock);
  if (GProgressRows == 0)
    return;
  GRunning[Task] = {EscapeControls(Line), std::chrono::steady_clock::now()};
  DrawProgress();
}

void HostEndStep(const TTaskContext* Task, const std::string& Line) {
  HostPrintLine(Line);
  std::lock_guard<std::mutex> Lock(GOutputLock);
  if (GProgressRows != 0 && GRunning.erase(Task) != 0)
    DrawProgress();
}

void RefreshProgressLine() {
  std::lock_guard<std::mutex> Lock(GOutputLock);
  if (GProgressRows != 0 && ProgressText() != GShown)
    DrawProgress();
}

void* TakeHostMemory(int32_t Size, const std::string& Origin) {
  // A size of zero or less is recorded as a fault under the caller's origin, while a failed calloc
  // gives nullptr without a record.
  if (Size <= 0) {
    std::lock_guard<std::mutex> Lock(GMemoryLock);
    GMemoryFaults.push_back("a block of " + std::to_string(Size) + " bytes was asked for by " +
                            Origin);
    return nullptr;
  }
  void* P = std::calloc(1, static_cast<size_t>(Size));
  if (!P)
    return nullptr;
  std::lock_guard<std::mutex> Lock(GMemoryLock);
  GBlocks[P] = TBlock{Size, Origin};
  return P;
}

void GiveHostMemory(void* P, int32_t Size, const std::string& Origin) {
  if (!P)
    return;
  std::lock_guard<std::mutex> Lock(GMemoryLock);
  const auto It = GBlocks.find(P);
  if (It == GBlocks.end()) {
    // Not ours, or freed already: leave it alone rather than corrupt the heap.
    GMemoryFaults.push_back("a block unknown to kvhost (or freed already) was freed with size " +
                            std::to_string(Size) + " by " + Origin);
    return;
  }
  // A wrong size is only recorded, and the block is still freed. One taken with 64 bytes and freed
  // with 32 gives one fault and is not listed as never freed as well.
  if (It->second.Size != Size)
    GMemoryFaults.push_back("a block of " + std::to_string(It->second.Size) + " bytes taken by " +
                            It->second.Origin + " was freed with size " + std::to_string(Size) +
                            " by " + Origin);
  // Both steps stay under one lock: another thread may get the same address from calloc at once,
  // but TakeHostMemory can record it only after the old entry is gone.
  std::free(P);
  GBlocks.erase(It);
}

bool ReportHostMemory(std::ostream& Out) {
  std::lock_guard<std::mutex> Lock(GMemoryLock);
  for (const std::string& Fault : GMemoryFaults)
    Out << "memory: " << Fault << '\n';
  for (const auto& [P, Block] : GBlocks)
    Out << "memory: a block of " << Block.Size << " bytes taken by " << Block.Origin
        << " was never freed\n";
  // Nothing is cleared, and a block still in use counts as a leftover, so the owners must have
  // given their memory back before this runs.
  return GMemoryFaults.empty() && GBlocks.empty();
}

std::string EscapeLineBreaks(const std::string& Text) {
  std::string Result;
  for (char C : Text) {
    // Doubling the backslash keeps the result unambiguous: a backslash followed by the letter n
    // becomes \\n, while a real line break becomes \n.
    if (C == '\\')
      Result += "\\\\";
    else if (C == '\r')
      Result += "\\r";
    else if (C == '\n')
      Result += "\\n";
    else
      Result += C;
  }
  return Result;
}
