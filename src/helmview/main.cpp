// Helmview: the browser host program a Webhelm session starts with its window handle.
#include "../common/CoreApi.h"
#include "../common/uCipherKeys.h"
#include "../common/uExchange.h"
#include "../gui/uGuiApi.h"
#include "../gui/uQtMessageBridge.h"
#include "../platform/uSysPaths.h"
#include "uCEFGlobal.h"
#include "uEngineLog.h"
#include "uMainBrowser.h"
#include "uProfileCopy.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>

namespace {

// A start that fails says why on stderr, and where a screen exists also in an error box: a
// Helmview started by a task has nobody reading its stderr.
void ReportStartFailure(const std::string& Text) {
  std::fprintf(stderr, "Helmview: %s\n", Text.c_str());
  const char* Display = std::getenv("DISPLAY");
  const char* Wayland = std::getenv("WAYLAND_DISPLAY");
  if ((Display && *Display) || (Wayland && *Wayland)) {
    EnsureApplication();
    ShowErrorBox("Helmview: " + Text);
  }
}

// Waits, for a bounded time, until the cookie database was written after Changed. Its time
// stamp comes from a coarser clock than Changed: a little slack.
void AwaitCookiesWritten(const std::string& File, std::filesystem::file_time_type Changed) {
  using namespace std::chrono_literals;
  constexpr auto Limit = 3s;
  constexpr auto Slack = 20ms;
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  while (std::chrono::steady_clock::now() < Deadline) {
    std::error_code Ec;
    const auto Written = std::filesystem::last_write_time(File, Ec);
    if (!Ec && Written + Slack >= Changed)
      return;
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

} // namespace

int main(int argc, char* argv[]) {
  try {
    TCEFGlobal& Global = CEFGlobal();
    const std::string AppFolder =
        QFileInfo(QString::fromStdString(ExecutableFileName())).absolutePath().toStdString();
    ReadCEFConfig(AppFolder, std::vector<std::string>(argv, argv + argc), Global);
    LoadCipherKeys(Global.AppFolder);
    PrepareEngineEnvironment(Global);
    const std::vector<std::string> Missing = MissingEngineFiles();
    if (!Missing.empty()) {
      std::string Text = "the browser engine is incomplete, missing:";
      for (const std::string& File : Missing)
        Text += "\n  " + File;
      ReportStartFailure(Text);
      return 1;
    }

    TEngineLog::Install();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TProfileCopy ProfileCopy;
    int Result = 0;
    {
      QApplication App(argc, argv);
      App.setQuitOnLastWindowClosed(false);
      std::string Error;
      if (!ProfileCopy.Take(IncludeSlash(Global.TempFolder) + "cef", Error)) {
        ReportStartFailure(Error);
        return 1;
      }
      AttachMessageQueueToQt();
      QWebEngineProfile* Profile =
          CreateGlobalProfile(ProfileCopy.Folder(), ProfileCopy.CacheFolder(), &App);
      std::optional<std::filesystem::file_time_type> LastCookieChange;
      const auto CookieChanged = [&LastCookieChange] {
        LastCookieChange = std::filesystem::file_time_type::clock::now();
      };
      QObject::connect(Profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, CookieChanged);
      QObject::connect(Profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved,
                       CookieChanged);
      {
        TMainBrowser Form(Global, Profile);
        if (!Form.Handle()) {
          ReportStartFailure(LastErrorText());
          return 1;
        }
        if (Global.ClientWindow)
          PostMessage(Global.ClientWindow, WM_CEF_EXCHANGE, 0, LPARAM(Form.Handle()));
        QObject::connect(&Form, &TMainBrowser::BrowserClosed, &App, &QApplication::quit);
        Form.show();
        Result = App.exec();
      }
      // The profile ends before the application: only then does the engine write what it still
      // holds of the profile (cookies not yet written), on a thread of its own; the copy is
      // given back once the cookies changed in this session are on disk.
      delete Profile;
      if (LastCookieChange)
        AwaitCookiesWritten(ProfileCopy.CookiesFile(), *LastCookieChange);
      DetachMessageQueueFromQt();
    }
    // The engine has ended with the application: its data is on disk.
    std::string Report;
    if (!ProfileCopy.GiveBack(Report))
      std::fprintf(stderr, "Helmview: %s\n", Report.c_str());
    return Result;
  } catch (const std::exception& E) {
    std::printf("%s: %s\n", typeid(E).name(), E.what());
    return 1;
  }
}
