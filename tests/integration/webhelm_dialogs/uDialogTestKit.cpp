/*
 * Brings the plug-in up once for the whole test program and keeps the entry data it returned.
 * Parameter blocks depend on that: their constructors load the plug-in before any text is stored,
 * and the destructor hands the block back to the host with its size.
 */
#include "uDialogTestKit.h"

#include <QMessageBox>

#include "uFakeHost.h"
#include "uWebhelmDM.h"
#include "uWebhelmDialogs.h"
#include "uWideText.h"

namespace {
PAFPluginInfo Info = nullptr;
}

PAFPluginInfo WebhelmInfo() {
  return Info;
}

std::string BuildBinFolder() {
  return KV_BIN_FOLDER;
}

int WrongFrees() {
  return static_cast<int>(FakeHost.MemoryFaults.size());
}

bool LoadWebhelm() {
  // The static keeps the first outcome, so a failed load is not tried again.
  static const bool Loaded = [] {
    FakeHost.HostFolder = WideFromUtf8(BuildBinFolder() + "/");
    FakeHost.SettingsKey = u"Software\\KvDialogTests";
    FakeHost.SelectResult = "{picked}";
    static TAFAppInfo App = FakeAppInfo(u"7.5");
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
  // A configure routine may have replaced the block, so pointer and size are read only now.
  if (Params.PPtr)
    HostFreeMem(Params.PPtr, Params.Size);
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
