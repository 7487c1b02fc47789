#pragma once
// What both ends of a browser session share: the window messages, the exchange file names,
// the answer texts and the split of a command into word and parameter text.
#include "../platform/uMessages.h"
#include <string>

constexpr uint32_t WM_CEF_ANSWER = 0x8100;   // Helmview to itself: wParam = answer code
constexpr uint32_t WM_CEF_EXCHANGE = 0x8101; // wParam 0 handshake, 1 command, 2 answer
constexpr uint32_t WM_CEF_LAUNCH = 0x8102;   // client to itself: start Helmview

// Helmview's argument after the client window: the folder of the exchange files, as the client
// uses it ("--exchange-folder=" + folder).
inline constexpr const char* EXCHANGE_FOLDER_SWITCH = "--exchange-folder=";

inline constexpr const char* CEF_READY = "CEFcmd>>>";
inline constexpr const char* CEF_OK = "OK";
inline constexpr const char* CEF_SCRIPT_ERROR = "ERROR|";
inline constexpr const char* CEF_HOST_ERROR = "ERROR| ";
// WAITFOR's answer when the page did not meet the condition within its limit (after the host
// error prefix); the client says which condition it was.
inline constexpr const char* CEF_WAIT_NOT_MET = "Not met";

// Folder (with trailing "/") + the window as 16 upper-case hex digits + ".cmd.exch"/".out.exch".
std::string CommandFileName(const std::string& Folder, HWND CEFWin);
std::string AnswerFileName(const std::string& Folder, HWND CEFWin);

// The command word is the text up to the first character of code 0..32 (leading ones skipped),
// upper-cased in ASCII; "Empty command" when there is none. The parameter text is everything
// after that one separating character, exactly as sent, so that an empty first item and blanks
// inside an address survive.
void SplitCommand(const std::string& Command, std::string& Word, std::string& Params);
