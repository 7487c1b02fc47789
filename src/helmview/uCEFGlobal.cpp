/*
 * Gathers Helmview's start-up settings and turns them into the environment the web engine starts
 * with. ReadCEFConfig fills a TCEFGlobal from the ini file and the arguments,
 * PrepareEngineEnvironment turns it into environment variables, and MissingEngineFiles reads those
 * same variables back to find the files it checks, so the three belong in that order. The
 * variables have to be in place before the engine starts. CreateGlobalProfile stands apart: it
 * takes its folders from the caller and uses neither the struct nor the environment.
 */
#include "uCEFGlobal.h"

#include "../common/CoreApi.h"
#include "../common/uExchange.h"
#include "../common/uText.h"
#include "../platform/uIniFile.h"
#include "../platform/uSysPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebEngineProfile>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

// Builds the number digit by digit, "42" giving 4 and then 42. Empty text, a sign, a space or more
// than 20 characters gives 0, the same value as a missing argument.
HWND ReadWindowArgument(const std::string& Text) {
  if (Text.empty() || Text.size() > 20)
    return 0;
  HWND Value = 0;
  for (char Ch : Text) {
    if (Ch < '0' || Ch > '9')
      return 0;
    const HWND Next = Value * 10 + HWND(Ch - '0');
    if (Next / 10 != Value)
      return 0; // does not fit a handle
    Value = Next;
  }
  return Value;
}

// A variable that is set but empty counts as unset, so both cases give Default.
std::string EnvOr(const char* Name, const std::string& Default) {
  const char* Value = std::getenv(Name);
  return Value && *Value ? std::string(Value) : Default;
}

// Appends switches to the engine's switch variable, keeping what the caller put there.
void AddEngineSwitches(const std::string& Switches) {
  std::string Current = EnvOr("QTWEBENGINE_CHROMIUM_FLAGS", "");
  if (!Current.empty())
    Current += ' ';
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", (Current + Switches).c_str(), 1);
}

// The first number in a file of the kernel's settings; Default when it cannot be read.
long KernelSetting(const char* File, long Default) {
  std::ifstream In(File);
  long Value = Default;
  // A failed extraction can store 0 in Value, which SandboxOffReason would take for a disabled
  // feature, so Default is returned explicitly.
  return In >> Value ? Value : Default;
}

std::string QtPath(QLibraryInfo::LibraryPath Which) {
  return QLibraryInfo::path(Which).toStdString();
}

// The locales the engine ships; each must have its .pak file.
constexpr const char* EngineLocales =
    "am,ar,bg,bn,ca,cs,da,de,el,en-GB,en-US,es,es-419,et,fa,fi,fil,fr,gu,he,hi,hr,hu,id,it,ja,"
    "kn,ko,lt,lv,ml,mr,ms,nb,nl,pl,pt-BR,pt-PT,ro,ru,sk,sl,sr,sv,sw,ta,te,th,tr,uk,vi,zh-CN,"
    "zh-TW";

} // namespace

TCEFGlobal& CEFGlobal() {
  static TCEFGlobal Global;
  return Global;
}

void ReadCEFConfig(const std::string& AppFolder, const std::vector<std::string>& Args,
                   TCEFGlobal& Global) {
  std::string Error;
  // AppFolder is set first because both the search for the ini file and a relative ceftemp depend
  // on it. The two folders set next are the defaults handed to ReadString below.
  Global.AppFolder = ExcludeSlash(AppFolder);
  Global.TempFolder = ExcludeSlash(PrivateTempFolder(Error));
  Global.CEFFolder = "cef";
  const TIniFile Ini(ConfigFileName("webhelm", "CEFConfig.ini", Global.AppFolder));
  Global.CEFFolder = Trim(Ini.ReadString("cef", "ceffolder", Global.CEFFolder));
  Global.TempFolder = Trim(Ini.ReadString("cef", "ceftemp", Global.TempFolder));
  // A relative folder belongs to Helmview's folder, wherever Helmview was started from.
  if (!Global.TempFolder.empty() && QDir::isRelativePath(QString::fromStdString(Global.TempFolder)))
    Global.TempFolder = ExcludeSlash(
        QDir::cleanPath(QDir(QString::fromStdString(Global.AppFolder))
                            .absoluteFilePath(QString::fromStdString(Global.TempFolder)))
            .toStdString());
  Global.AcceptDialogs = !SameText(Trim(Ini.ReadString("cef", "dialogs", "accept")), "dismiss");
  Global.SandboxOff = Ini.ReadInteger("cef", "sandbox", 1) == 0;
  Global.ClientWindow = Args.size() > 1 ? ReadWindowArgument(Args[1]) : 0;
  TWindowPlace Place;
  // Switches are looked for from Args[2] on, since Args[1] is the window handle. A repeated switch
  // overrides the earlier one, and an unreadable window place leaves WindowPlace unchanged.
  for (size_t I = 2; I < Args.size(); ++I)
    if (Args[I].starts_with(EXCHANGE_FOLDER_SWITCH))
      Global.ExchangeFolder = ExcludeSlash(Args[I].substr(std::strlen(EXCHANGE_FOLDER_SWITCH)));
    else if (Args[I].starts_with(WINDOW_PLACE_SWITCH) &&
             ReadWindowPlace(Args[I].substr(std::strlen(WINDOW_PLACE_SWITCH)), Place))
      Global.WindowPlace = Place;
}

std::string EngineFolder(const TCEFGlobal& Global) {
  // Without this test an empty ceffolder would resolve to AppFolder itself, which exists, and the
  // engine would be pointed there.
  if (Global.CEFFolder.empty())
    return {};
  const QString Folder = QDir(QString::fromStdString(Global.AppFolder))
                             .absoluteFilePath(QString::fromStdString(Global.CEFFolder));
  if (!QFileInfo(Folder).isDir())
    return {};
  return ExcludeSlash(QDir::cleanPath(Folder).toStdString());
}

// The first reason that applies is returned. PrepareEngineEnvironment sets
// QTWEBENGINE_DISABLE_SANDBOX itself, so a call made after it as root names that variable instead
// of root; the original reason is kept in Global.Unsandboxed.
std::string SandboxOffReason(const TCEFGlobal& Global) {
  if (Global.SandboxOff)
    return "CEFConfig.ini turns it off (section cef, sandbox = 0)";
  if (!EnvOr("QTWEBENGINE_DISABLE_SANDBOX", "").empty())
    return "QTWEBENGINE_DISABLE_SANDBOX is set";
  if (geteuid() == 0)
    return "the engine cannot sandbox a program running as root";
  // Not every kernel has these files. The default of 1 makes an absent one count as permission,
  // and only a readable 0 turns the sandbox off.
  if (KernelSetting("/proc/sys/kernel/unprivileged_userns_clone", 1) == 0 ||
      KernelSetting("/proc/sys/user/max_user_namespaces", 1) == 0)
    return "the system allows no unprivileged user namespaces";
  return {};
}

void PrepareEngineEnvironment(TCEFGlobal& Global) {
  const std::string Folder = EngineFolder(Global);
  if (!Folder.empty()) {
    // These replace values inherited from the caller. Without an engine folder they are left
    // alone, so inherited values or Qt's own paths apply.
    setenv("QTWEBENGINE_RESOURCES_PATH", Folder.c_str(), 1);
    setenv("QTWEBENGINE_LOCALES_PATH", (Folder + "/locales").c_str(), 1);
    setenv("QTWEBENGINEPROCESS_PATH", (Folder + "/QtWebEngineProcess").c_str(), 1);
  }
  Global.Unsandboxed = SandboxOffReason(Global);
  const bool Sandboxed = Global.Unsandboxed.empty();
  if (!Sandboxed)
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // The final 0 keeps a platform the user has already chosen; offscreen is only the fallback when
  // neither display variable has a value.
  if (EnvOr("DISPLAY", "").empty() && EnvOr("WAYLAND_DISPLAY", "").empty())
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A closed network: nothing but the pages the tasks open.
  AddEngineSwitches(
      std::string(Sandboxed ? "" : "--no-sandbox ") +
      "--disable-background-networking --disable-component-update "
      "--disable-domain-reliability --disable-sync --no-pings --metrics-recording-only "
      "--disable-breakpad --no-default-browser-check --no-first-run");
}

std::vector<std::string> MissingEngineFiles() {
  // Each location falls back to Qt's built-in path when its variable is unset or empty, so the
  // check follows the paths set by PrepareEngineEnvironment.
  const std::string Process =
      EnvOr("QTWEBENGINEPROCESS_PATH",
            QtPath(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess");
  const std::string Resources =
      EnvOr("QTWEBENGINE_RESOURCES_PATH", QtPath(QLibraryInfo::DataPath) + "/resources");
  const std::string Locales = EnvOr(
      "QTWEBENGINE_LOCALES_PATH", QtPath(QLibraryInfo::TranslationsPath) + "/qtwebengine_locales");
  std::vector<std::string> Required = {Process};
  for (const char* Name : {"qtwebengine_resources.pak", "qtwebengine_resources_100p.pak",
                           "qtwebengine_resources_200p.pak", "qtwebengine_devtools_resources.pak"})
    Required.push_back(Resources + "/" + Name);
#ifdef KV_ENGINE_ICU_DATA
  // Only an engine built with its own ICU needs the data file; Debian's uses the system's.
  Required.push_back(Resources + "/icudtl.dat");
#endif
  // Each locale becomes one path, "de" giving Locales + "/de.pak".
  for (const QString& Locale : QString(EngineLocales).split(','))
    Required.push_back(Locales + "/" + Locale.toStdString() + ".pak");

  std::vector<std::string> Missing;
  for (const std::string& File : Required) {
    const QFileInfo Info(QString::fromStdString(File));
    // The helper process is started as a program, so for it alone being a regular file is not
    // enough.
    if (!Info.isFile() || (File == Process && !Info.isExecutable()))
      Missing.push_back(File);
  }
  return Missing;
}

QWebEngineProfile* CreateGlobalProfile(const std::string& DataFolder,
                                       const std::string& CacheFolder, QObject* Parent) {
  // A profile with a name keeps its data on disk, unlike an unnamed one. Parent owns it, and pages
  // using the profile must be deleted before it.
  auto* Profile = new QWebEngineProfile(QStringLiteral("Helmview"), Parent);
  Profile->setPersistentStoragePath(QString::fromStdString(DataFolder));
  Profile->setCachePath(QString::fromStdString(CacheFolder));
  Profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  Profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  return Profile;
}
