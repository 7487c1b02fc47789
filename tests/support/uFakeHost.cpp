/*
 * Gives a plug-in a table of host callbacks that record their arguments in one shared object,
 * FakeHost, and answer from values a test has put there. FakeAppInfo fills the table and opens a
 * message window, whose KV_HOSTQUERY messages AnswerQuery serves from the same object. A test sets
 * the answers, lets the plug-in run and then reads the records; Clear empties them for the next
 * test.
 */
#include "uFakeHost.h"

#include <cstdlib>
#include <cstring>

#include "uIniFile.h"
#include "uMessages.h"
#include "uWideText.h"

// Never destroyed: the plug-in component returns its records at exit.
TFakeHost& FakeHost = *new TFakeHost;

// Blocks is left out because the plug-in may still hold memory that FreeMemory has to recognise
// later.
void TFakeHost::Clear() {
  Lines.clear();
  MemoryFaults.clear();
  ExpandCalls.clear();
  ExpandResult.clear();
  PrivateCalls.clear();
  PrivateValues.clear();
  UserVars.clear();
  Errors.clear();
  SelectCalls.clear();
  SelectResult.clear();
  Abouts.clear();
  Scale = 100;
}

namespace {

// Sizes are in bytes and count the closing zero: "abc" needs (3 + 1) * 2 = 8. If the buffer is too
// small, nothing is copied and *Size becomes the size needed, so the caller can try again with
// enough room.
bool CopyOut(const std::string& Text, char16_t* Buf, int32_t* Size) {
  const std::u16string Wide = WideFromUtf8(Text);
  const auto Needed = static_cast<int32_t>((Wide.size() + 1) * 2);
  if (Needed > *Size) {
    *Size = Needed;
    return false;
  }
  std::memcpy(Buf, Wide.c_str(), static_cast<size_t>(Needed));
  return true;
}

void KV_STDCALL InfoOut(int32_t Kind, PWideChar Text) {
  FakeHost.Lines.emplace_back(Kind, Utf8FromWidePtr(Text));
}

void KV_STDCALL GetMemory(void** P, int32_t Size) {
  *P = std::calloc(1, static_cast<size_t>(Size));
  FakeHost.Blocks[*P] = Size;
}

void KV_STDCALL FreeMemory(void** P, int32_t Size) {
  // A pointer that is not on loan, or was already given back, is recorded and not passed to
  // std::free, where it would be undefined behaviour.
  const auto It = FakeHost.Blocks.find(*P);
  if (It == FakeHost.Blocks.end()) {
    FakeHost.MemoryFaults.push_back("unknown block");
    return;
  }
  // A wrong size is recorded, but the block is still freed and forgotten, so one mistake leaves
  // one record.
  if (It->second != Size)
    FakeHost.MemoryFaults.push_back("taken with " + std::to_string(It->second) + ", freed with " +
                                    std::to_string(Size));
  std::free(*P);
  FakeHost.Blocks.erase(It);
  *P = nullptr;
}

void KV_STDCALL ExpandText(PWideChar, char16_t* Buf, int32_t* BufSize, LongBool* Error) {
  // Recorded first, because CopyOut may overwrite *BufSize with the size needed.
  FakeHost.ExpandCalls.push_back(*BufSize);
  *Error = CopyOut(FakeHost.ExpandResult, Buf, BufSize) ? LongFalse : LongTrue;
}

LongBool KV_STDCALL SelectVar(char16_t* Buf, int32_t BufSize) {
  FakeHost.SelectCalls.push_back(BufSize);
  // The picker counts characters and CopyOut counts bytes: 260 characters are 520 bytes.
  int32_t Size = BufSize * 2;
  CopyOut(FakeHost.SelectResult, Buf, &Size);
  return LongTrue;
}

void KV_STDCALL SetUserVar(PWideChar Name, PWideChar Value) {
  FakeHost.UserVars.emplace_back(Utf8FromWidePtr(Name), Utf8FromWidePtr(Value));
}

void KV_STDCALL PluginAbout(HICON, PWideChar Title, PWideChar Addon) {
  FakeHost.Abouts.emplace_back(Utf8FromWidePtr(Title), Utf8FromWidePtr(Addon));
}

LongBool KV_STDCALL GetPrivate(uint32_t TaskID, PWideChar Name, char16_t* Buf, int32_t* Size) {
  FakeHost.PrivateCalls.push_back(*Size);
  // The lookup creates an empty entry for a name that was not set, so such a variable reads as an
  // empty text and needs 2 bytes.
  return CopyOut(FakeHost.PrivateValues[{TaskID, Utf8FromWidePtr(Name)}], Buf, Size) ? LongTrue
                                                                                     : LongFalse;
}

void KV_STDCALL SetPrivate(uint32_t TaskID, PWideChar Name, PWideChar Value) {
  FakeHost.PrivateValues[{TaskID, Utf8FromWidePtr(Name)}] = Utf8FromWidePtr(Value);
}

LRESULT AnswerQuery(WPARAM Query) {
  switch (Query) {
  case hqDialogScale:
    return LRESULT(FakeHost.Scale);
  // The answer points into FakeHost's own string, so it holds only until that string is changed.
  case hqHostFolder:
    return FakeHost.HostFolder.empty() ? 0 : reinterpret_cast<LRESULT>(FakeHost.HostFolder.c_str());
  case hqSettingsRoot:
    return FakeHost.SettingsKey.empty() ? 0 : LRESULT(HKEY_CURRENT_USER);
  case hqSettingsKey:
    return FakeHost.SettingsKey.empty() ? 0
                                        : reinterpret_cast<LRESULT>(FakeHost.SettingsKey.c_str());
  default:
    return 0;
  }
}

void KV_STDCALL SetLastError(uint32_t TaskID, int32_t Code, PWideChar Text) {
  FakeHost.Errors.emplace_back(TaskID, Code, Utf8FromWidePtr(Text));
}

} // namespace

TAFAppInfo FakeAppInfo(const char16_t* Ver) {
  // Made on the first call and reused by later ones; the window belongs to the thread of that
  // first call, which has to serve its messages.
  static HWND Window = CreateMessageWindow([](HWND, uint32_t Msg, WPARAM wParam, LPARAM) {
    return Msg == KV_HOSTQUERY ? AnswerQuery(wParam) : LRESULT(0);
  });
  TAFAppInfo Info{};
  Info.Ver = Ver;
  Info.WHandle = static_cast<uintptr_t>(Window);
  Info.InfoOut = InfoOut;
  Info.KVGetMemory = GetMemory;
  Info.KVFreeMemory = FreeMemory;
  Info.ExpandText = ExpandText;
  Info.SelectVar = SelectVar;
  Info.SetUserVar = SetUserVar;
  Info.PluginAbout = PluginAbout;
  Info.TaskManage.GetPrivateVariable = GetPrivate;
  Info.TaskManage.SetPrivateVariable = SetPrivate;
  Info.SetLastError = SetLastError;
  return Info;
}
