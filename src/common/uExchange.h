#pragma once
// The exchange between the client (Webhelm) and Helmview, as both ends speak it: the window
// messages, the file names, the numbering of commands and answers, each command's text, the
// answer codes, the fixed answer texts, the download notices and the download report lines.
// docs/exchange.md describes it as a whole.
#include "../platform/uMessages.h"
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t WM_CEF_ANSWER = 0x8100;   // Helmview to itself: wParam = answer code
constexpr uint32_t WM_CEF_EXCHANGE = 0x8101; // wParam 0 handshake, 1 command, 2 answer
constexpr uint32_t WM_CEF_LAUNCH = 0x8102;   // client to itself: start Helmview

// What WM_CEF_EXCHANGE's wParam announces; lParam is Helmview's window (handshake), the
// command's number (command) or the answer's number (answer).
constexpr WPARAM EXCHANGE_HANDSHAKE = 0;
constexpr WPARAM EXCHANGE_COMMAND = 1;
constexpr WPARAM EXCHANGE_ANSWER = 2;

// Helmview's argument after the client window: the folder of the exchange files, as the client
// uses it ("--exchange-folder=" + folder).
inline constexpr const char* EXCHANGE_FOLDER_SWITCH = "--exchange-folder=";

// Fixed answer texts.
inline constexpr const char* CEF_READY = "CEFcmd>>>";
inline constexpr const char* CEF_OK = "OK";
inline constexpr const char* CEF_SCRIPT_ERROR = "ERROR|";
inline constexpr const char* CEF_HOST_ERROR = "ERROR| ";
// WAITFOR's answer when the page did not meet the condition within its limit (after the host
// error prefix); the client says which condition it was.
inline constexpr const char* CEF_WAIT_NOT_MET = "Not met";

// The download notices, each sent once, numbered 0 (they answer no command).
inline constexpr const char* NOTICE_DOWNLOAD_BEGUN = "Begin download";
inline constexpr const char* NOTICE_DOWNLOAD_COMPLETED = "Download Completed";
inline constexpr const char* NOTICE_DOWNLOAD_CANCELLED = "Download Cancelled";
bool IsDownloadNotice(const std::string& Text);

// Where an answer came from inside Helmview (the answer message's wParam).
enum TAnswerCode {
  acHtml = 0, // GETHTML result and the download notices
  acText = 1,
  acLinks = 2, // also host errors, DOWNLOADSTATUS, SNAPSHOT
  acForms = 3,
  acSetElement = 4,
  acSubmit = 5,
  acButtonClick = 6,
  acReady = 7, // the ready answer
  acFrameCount = 8,
  acLinkClick = 9,
  acConsole = 10,
  acSelectOptions = 11,
};

// The kind of a form field; travels as its ordinal in SETFORMELEMENT.
enum TFormFieldType : int32_t {
  fftEdit = 0,
  fftMemo = 1,
  fftSelectOne = 2,
  fftMultiselect = 3,
  fftCheckBox = 4,
  fftRadioBtn = 5,
  fftHidden = 6,
  fftPassword = 7,
  fftButton = 8
};

// SNAPSHOT's format item; any other value writes a BMP.
enum TSnapshotFormat { sfBmp = 0, sfJpeg = 1, sfPng = 2, sfGif = 3 };

// ---------------------------------------------------------------------------------------------
// Files and numbering

// Folder (with trailing "/") + the window as 16 upper-case hex digits + ".cmd.exch".
std::string CommandFileName(const std::string& Folder, HWND CEFWin);
// Each answer has a file of its own, named by the answer's number (1, 2, ... in the order
// Helmview writes them): Folder + hex window + "." + number + ".out.exch". The client removes
// each file once read.
std::string AnswerFileName(const std::string& Folder, HWND CEFWin, uint32_t Number);
// The start of every answer file name of CEFWin, to find those nobody read.
std::string AnswerFilePrefix(const std::string& Folder, HWND CEFWin);

// A command travels as "<number>\n<text>"; numbers start at 1 and grow by one per command of a
// session, so that every answer names the command it answers.
std::string EncodeCommand(uint32_t Seq, const std::string& Text);
// False for anything but a number from 1 up, a line break and the text.
bool DecodeCommand(const std::string& Data, uint32_t& Seq, std::string& Text);

// What an answer is: the answer to a command (its text, or a load's ready answer or error for
// the command that started the load), word that Helmview is producing a large answer to a
// command (the client's wait then measures liveness, not size), or a notice that answers no
// command (Seq 0).
enum TAnswerKind { akAnswer, akWorking, akNotice };
struct TExchangeAnswer {
  TAnswerKind Kind = akAnswer;
  uint32_t Seq = 0;
  std::string Text;
};
// "A<number>\n<text>", "W<number>\n" or "N0\n<text>".
std::string EncodeAnswer(const TExchangeAnswer& Answer);
bool DecodeAnswer(const std::string& Data, TExchangeAnswer& Answer);

// The command word is the text up to the first character of code 0..32 (leading ones skipped),
// upper-cased in ASCII; "Empty command" when there is none. The parameter text is everything
// after that one separating character, exactly as sent, so that an empty first item and blanks
// inside an address survive.
void SplitCommand(const std::string& Command, std::string& Word, std::string& Params);

// ---------------------------------------------------------------------------------------------
// Commands as the client writes them. Items are comma text (uStringLists.h), numbers decimal,
// switches "1"/"0" (LINKCLICK's "-1"/"0"). Frame < 0 is the top-level window.

std::string OpenCommand(const std::string& Address);
// GETHTML, GETTEXT, GETLINKS, GETFORMS.
std::string FrameCommand(const std::string& Word, int Frame);
std::string SelectOptionsCommand(int Frame, const std::string& Form, const std::string& Field);
std::string SetFormElementCommand(int Frame, const std::string& Form, const std::string& Field,
                                  int FieldNum, TFormFieldType FieldType, const std::string& Value);
std::string SubmitFormCommand(int Frame, const std::string& Form);
std::string ButtonClickCommand(int Frame, const std::string& Form, const std::string& Field);
std::string LinkClickCommand(int Frame, const std::string& Link, bool LinkExact,
                             const std::string& Text, bool TextExact, bool CaseSensitive);
// WINDOWLOCK, CONSOLEMSG (clear the console text after reading it), DOWNLOADSTATUS (add the
// report lines).
std::string SwitchCommand(const std::string& Word, bool On);
std::string DownloadDefsCommand(const std::string& Folder, bool Overwrite);
// Credentials: "user,password" already enciphered with the logon key; Address: the address the
// step opens (the credentials' origin), empty for the page shown.
std::string AuthParamCommand(bool AutoLogon, const std::string& Credentials,
                             const std::string& Address);
std::string SnapshotCommand(const std::string& FileName, int Format, bool Maximize, bool Overwrite);
// Kind: a TWaitKind; Seconds 1 to 300.
std::string WaitForCommand(int Kind, const std::string& Value, int Seconds);

// ---------------------------------------------------------------------------------------------
// The parameters of the commands that do not run in the page, read as the client writes them.
// A missing or unreadable item takes its default.

// The whole parameter text is the switch; off unless it is a non-zero number.
bool ParseSwitchParam(const std::string& Params);

struct TDownloadDefs {
  std::string Folder;     // exactly as it arrives; empty: the current folder
  bool Overwrite = false; // an existing file is replaced
};
TDownloadDefs ParseDownloadDefs(const std::string& Params);

struct TAuthParams {
  bool AutoLogin = false;  // answer logons with the stored credentials
  std::string Credentials; // enciphered "user,password", as the client sent it
  std::string Address;     // the address the step opens; empty: the page shown
};
// SETAUTHPARAM autologin,credentials[,address]
TAuthParams ParseAuthParams(const std::string& Params);

struct TSnapshotParams {
  std::string FileName;
  int Format = 0; // a TSnapshotFormat; any other number is read as sfBmp
  bool Maximize = true;
  bool Overwrite = false; // false: a file of that name makes the new one a numbered name
};
// False with Error the answer Helmview gives ("Filename is empty", or a name that holds control
// or direction characters).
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

// ---------------------------------------------------------------------------------------------
// DOWNLOADSTATUS's answer: "-1" while a download runs, "0" otherwise, then (when asked for)
// one line per download that ended without its file: "<kind>|<reason>|<path>", the path last
// whatever it holds.

enum TLostKind { lkGivenUp, lkFailed };
struct TLostDownload {
  TLostKind Kind = lkFailed;
  std::string Reason;
  std::string Path;
};
std::string EncodeLostDownload(const TLostDownload& Lost);
bool DecodeLostDownload(const std::string& Line, TLostDownload& Lost);
std::string EncodeDownloadStatus(bool Running, const std::vector<std::string>& ReportLines);
// False when the first line is no number.
bool DecodeDownloadStatus(const std::string& Answer, bool& Running,
                          std::vector<TLostDownload>& Lost);
