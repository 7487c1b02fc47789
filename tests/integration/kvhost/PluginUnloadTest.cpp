// A host that frees a plug-in gets it unloaded, also after the plug-in's settings dialog ran on
// the host's own thread: the library must leave nothing per thread that keeps it in memory, or
// its records come back after the host's memory check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "uTaskCommands.h"
#include "uTempFolder.h"
#include "uXvfb.h"

namespace fs = std::filesystem;

namespace {

struct TCase {
  const char* Name;
  const char* Plugin;
  const char* Action;
  const char* Params; // what the dialog's OK needs, as the task file's "params" items
};

// "secret" enciphered under the shipped parameter key, as `kvhost encrypt` gives it.
constexpr const char* StoredPassword =
    "VkQ3/65UWh6/ZjUUaAYHbC0Cb1lQEzE9SxY4TVoHM2INQ2gAPDsFdH04UvAleLY=";

// Clicks OK of the next modal dialog as soon as it is up, as a user does.
void ClickOkOfNextDialog(bool& Clicked) {
  auto* Timer = new QTimer;
  QObject::connect(Timer, &QTimer::timeout, [Timer, &Clicked] {
    auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!Dialog)
      return;
    Timer->stop();
    Timer->deleteLater();
    auto* Ok = Dialog->findChild<QPushButton*>("bOk");
    Clicked = Ok != nullptr;
    if (Ok)
      Ok->click();
    if (Dialog->isVisible())
      Dialog->reject();
  });
  Timer->start(20);
}

class PluginUnload : public ::testing::TestWithParam<TCase> {};

TEST_P(PluginUnload, ConfigureWithOkLeavesTheLibraryUnloadedAndTheMemoryCheckClean) {
  const TCase& Case = GetParam();
  const std::string Plugin = std::string(KV_BIN_FOLDER) + "/" + Case.Plugin;
  const TTempFolder Own("kv-unload");
  ASSERT_FALSE(Own.Path().empty());
  const fs::path Folder = Own.Path();
  const fs::path Task = Folder / "step.task";
  {
    // A stored password makes the dialog decipher it on this thread, and OK encipher it again.
    std::ofstream Out(Task);
    Out << R"({"name": "unload", "steps": [{"plugin": ")" << Case.Plugin << R"(", "action": ")"
        << Case.Action << R"(", "params": [)" << Case.Params
        << R"(, "autologon=1", "user=me", "password=)" << StoredPassword << R"("]}]})";
  }
  TRunOptions Options;
  Options.Host.HostFolder = std::string(KV_BIN_FOLDER) + "/";

  bool Clicked = false;
  ClickOkOfNextDialog(Clicked);
  std::ostringstream Errors;
  std::streambuf* Before = std::cerr.rdbuf(Errors.rdbuf());
  const int ExitCode = ConfigureStep(Task.string(), 1, Options);
  std::cerr.rdbuf(Before);

  EXPECT_TRUE(Clicked) << "the dialog has no OK button";
  EXPECT_EQ(ExitCode, 0) << Errors.str();
  EXPECT_EQ(Errors.str().find("memory:"), std::string::npos) << Errors.str();
  void* Still = dlopen(Plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(Still, nullptr) << Case.Plugin << " is still loaded after the host freed it";
  if (Still)
    dlclose(Still);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, PluginUnload,
    ::testing::Values(
        TCase{"FillWebForm", "Webhelm.kvx", "A_CEF_WEBFORM", R"("address=about:blank", "form=f")"},
        TCase{"PageInfo", "Webhelm.kvx", "A_CEF_PAGEINFO", R"("address=about:blank")"},
        TCase{"ClickLink", "Webhelm.kvx", "A_CEF_CLICKLINK",
              R"("address=about:blank", "linkaddress=http://a/", "linktext=a")"},
        TCase{"Snapshot", "Webhelm.kvx", "A_CEF_SCREENSHOT",
              R"("address=about:blank", "filename=x.png")"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The dialogs need a screen the user would see: a private X server.
  TXvfb Screen;
  if (Screen.Display().empty()) {
    std::cerr << "Xvfb did not start\n";
    return 1;
  }
  qputenv("DISPLAY", Screen.Display().c_str());
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication App(argc, argv);
  return RUN_ALL_TESTS();
}
