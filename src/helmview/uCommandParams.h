#pragma once
// The parameters of Helmview's commands that do not run in the page, read as the client writes
// them: comma text (uStringLists.h), numbers in decimal, a switch on when its number is not 0.
// A missing or unreadable item takes its default. Needs no engine.
#include <string>

// WINDOWLOCK, CONSOLEMSG (clear the console text after reading it), DOWNLOADSTATUS (add the
// report lines): the whole parameter text is the switch; off unless it is a non-zero number.
bool ParseSwitchParam(const std::string& Params);

struct TDownloadDefs {
  std::string Folder;     // exactly as it arrives; empty: the current folder
  bool Overwrite = false; // an existing file is replaced
};
// DOWNLOADDEFS folder,overwrite
TDownloadDefs ParseDownloadDefs(const std::string& Params);

struct TAuthParams {
  bool AutoLogin = false;  // answer logons with the stored credentials
  std::string Credentials; // enciphered "user,password", as the client sent it
};
// SETAUTHPARAM autologin,credentials
TAuthParams ParseAuthParams(const std::string& Params);

struct TSnapshotParams {
  std::string FileName;
  int Format = 0; // 0 BMP, 1 JPEG, 2 PNG, 3 GIF; any other number is read as 0
  bool Maximize = true;
  bool Overwrite = false; // false: a file of that name makes the new one a numbered name
};
// SNAPSHOT filename,format,maximize,overwrite. False with Error the answer Helmview gives
// ("Filename is empty").
bool ParseSnapshotParams(const std::string& Params, TSnapshotParams& Snapshot, std::string& Error);

// What WAITFOR waits for.
enum TWaitKind { wkText = 1, wkElement = 2, wkAddress = 3 };
struct TWaitForParams {
  TWaitKind Kind = wkText;
  std::string Value; // the text, the CSS selector, or a part of the address
  int LimitMs = 0;   // how long the page has to meet the condition
};
// WAITFOR kind,value,seconds with kind 1 text, 2 element, 3 address and seconds 1 to 300.
// False with Error the answer Helmview gives for a kind, value or limit it cannot use.
bool ParseWaitForParams(const std::string& Params, TWaitForParams& Wait, std::string& Error);
