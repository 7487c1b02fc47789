#pragma once
// Start-up of Helmview: the values read from CEFConfig.ini and the command line, the engine's
// environment (resources, helper process, flags), the check of the engine's required files and
// the browser profile whose data lives below the temporary folder.
#include "../common/uWindowPlace.h"
#include "../platform/uMessages.h"
#include <optional>
#include <string>
#include <vector>

class QWebEngineProfile;
class QObject;

struct TCEFGlobal {
  // ceftemp, no trailing "/"; a relative one made absolute against AppFolder
  std::string TempFolder;
  std::string AppFolder; // folder of the executable, no trailing "/"
  std::string CEFFolder; // ceffolder as read (relative values are kept relative)
  HWND ClientWindow = 0; // first argument as a decimal number; 0 when absent or not a number
  // Home of the exchange files when the client hands it over (--exchange-folder=); empty:
  // TempFolder. No trailing "/".
  std::string ExchangeFolder;
  // How pages' script dialogs are answered when no person is asked: OK (true) or Cancel.
  bool AcceptDialogs = true;
  // [cef] sandbox = 0 in CEFConfig.ini: the engine runs without its sandbox by the user's choice.
  bool SandboxOff = false;
  // Why the engine runs without its sandbox (SandboxOffReason); empty when it is sandboxed. Set
  // by PrepareEngineEnvironment.
  std::string Unsandboxed;
  // Where the window first appears instead of its kept placement (--window=), as a settings
  // dialog asks for its live page.
  std::optional<TWindowPlace> WindowPlace;
};

// The values of this run; filled by ReadCEFConfig.
TCEFGlobal& CEFGlobal();

// Reads CEFConfig.ini (webhelm/CEFConfig.ini in $XDG_CONFIG_HOME or ~/.config, else in /etc/xdg,
// else the one in AppFolder), section "cef" (keys ceffolder, default "cef"; ceftemp, default
// the user's private temporary folder), trimmed, and the client window from Args[1]. A missing
// file or key gives the default; a present but empty key gives the empty text; a relative
// ceftemp is taken relative to AppFolder, not to the current folder. Key "dialogs": "dismiss"
// (any letter case) answers pages' script dialogs with Cancel; anything else accepts them.
void ReadCEFConfig(const std::string& AppFolder, const std::vector<std::string>& Args,
                   TCEFGlobal& Global);

// CEFFolder made absolute against AppFolder; empty when it names no existing folder.
std::string EngineFolder(const TCEFGlobal& Global);

// Why the engine runs without its sandbox: it cannot sandbox as root or without unprivileged
// user namespaces, or the setting says so. Empty: it runs sandboxed.
std::string SandboxOffReason(const TCEFGlobal& Global);

// Sets the environment that the engine reads before the application object exists: its
// resources, locales and helper process from EngineFolder when there is one, the sandbox off
// only where SandboxOffReason says why, the offscreen platform when there is no display, and
// switches that keep the engine off the network unless a page asks for it.
void PrepareEngineEnvironment(TCEFGlobal& Global);

// The engine's required files that are missing (helper process, resources, locales); empty when
// all are present. Call after PrepareEngineEnvironment.
std::vector<std::string> MissingEngineFiles();

// The profile of this run, with its data and cookies in DataFolder and its cache in
// CacheFolder; session cookies are not kept.
QWebEngineProfile* CreateGlobalProfile(const std::string& DataFolder,
                                       const std::string& CacheFolder, QObject* Parent);
