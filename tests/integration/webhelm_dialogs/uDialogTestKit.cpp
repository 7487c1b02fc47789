#include "uDialogTestKit.h"

#include <QMessageBox>
#include <map>

#include "uIniFile.h"
#include "uMessages.h"
#include "uWebhelmDM.h"
#include "uWebhelmDialogs.h"
#include "uWideText.h"

int HostScale = 100;

namespace {
PAFPluginInfo Info = nullptr;
}

PAFPluginInfo WebhelmInfo() {
  return Info;
}

namespace {

std::map<void*, int32_t> Blocks;
int BadFrees = 0;

void KV_STDCALL GetMemory(void** P, int32_t Size) {
  *P = ::operator new(size_t(Size));
  Blocks[*P] = Size;
}

void KV_STDCALL FreeMemory(void** P, int32_t Size) {
  auto It = Blocks.find(*P);
  if (It == Blocks.end() || It->second != Size) {
    ++BadFrees;
    return;
  }
  Blocks.erase(It);
  ::operator delete(*P);
  *P = nullptr;
}

void KV_STDCALL InfoOut(int32_t, PWideChar) {}

LongBool KV_STDCALL SelectVar(char16_t* Buf, int32_t) {
  const std::u16string Picked = u"{picked}";
  std::copy(Picked.begin(), Picked.end(), Buf);
  Buf[Picked.size()] = 0;
  return LongTrue;
}

} // namespace

std::string BuildBinFolder() {
  return KV_BIN_FOLDER;
}

int WrongFrees() {
  return BadFrees;
}

bool LoadWebhelm() {
  static const bool Loaded = [] {
    static const std::u16string Ver = u"7.5";
    static const std::u16string Folder = WideFromUtf8(BuildBinFolder() + "/");
    static const std::u16string Key = u"Software\\KvDialogTests";
    static TAFAppInfo App{};
    App.Ver = Ver.c_str();
    App.InfoOut = InfoOut;
    App.KVGetMemory = GetMemory;
    App.KVFreeMemory = FreeMemory;
    App.SelectVar = SelectVar;
    App.WHandle = CreateMessageWindow([](HWND, uint32_t Msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (Msg != KV_HOSTQUERY)
        return 0;
      switch (wParam) {
      case hqHostFolder:
        return reinterpret_cast<LRESULT>(Folder.c_str());
      case hqSettingsRoot:
        return LRESULT(HKEY_CURRENT_USER);
      case hqSettingsKey:
        return reinterpret_cast<LRESULT>(Key.c_str());
      case hqDialogScale:
        return HostScale;
      default:
        return 0;
      }
    });
    InstallWebhelmDialogs();
    Info = InitKVPluginWith(
        &App, []() -> std::unique_ptr<TAFDataModule> { return std::make_unique<TWebhelmDM>(); });
    return Info != nullptr;
  }();
  return Loaded && WebhelmDM();
}

TStoredParams::TStoredParams() {
  EXPECT_TRUE(LoadWebhelm());
}

TStoredParams::TStoredParams(const std::string& Text) {
  EXPECT_TRUE(LoadWebhelm());
  TParamList List;
  List.SetText(Text);
  List.SaveToBlock(Params);
}

TStoredParams::~TStoredParams() {
  if (Params.PPtr)
    FreeMemory(&Params.PPtr, Params.Size);
}

std::string TStoredParams::Text() const {
  return Params.PPtr ? Utf8FromWidePtr(static_cast<const char16_t*>(Params.PPtr)) : "";
}

std::string MessageOf(const std::function<void()>& Trigger) {
  std::string Text;
  OnNextModal<QMessageBox>([&](QMessageBox& Box) { Text = Box.text().toStdString(); });
  Trigger();
  return Text;
}
