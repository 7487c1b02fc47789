#pragma once
// Small routines every deliverable uses: error texts, path helpers, the private temporary
// folder, unique file names, folder chains, random texts, the one-message pump. Paths follow
// this platform's rules: the separator is "/", there are no drive letters.
#include <string>

// The system's text for an error number; "Unknown error %d (%s)" (decimal, 8 upper-case hex
// digits) when the system has none.
std::string ErrorText(int Code);
// ErrorText of the calling thread's last system error.
std::string LastErrorText();

// Path with a trailing "/" (the empty path stays empty).
std::string IncludeSlash(const std::string& Path);
// Path without a trailing "/" (a path of one character stays as it is).
std::string ExcludeSlash(const std::string& Path);
// The user's private temporary folder with a trailing "/"; the same in every process of the
// user. Empty when it cannot be made private.
std::string TempFolder();
// The file name without folder and without its last extension.
std::string NameWithoutExt(const std::string& FileName);
bool IsFolder(const std::string& Path);
bool FileOrFolderExists(const std::string& Path);
// FileName, or the first free "%s%s(%d)%s" variant: folder/, name, (counter), .ext.
std::string UniqueFileName(const std::string& FileName);
// Creates every missing folder of Path; true when the whole chain exists afterwards.
bool ForceFolders(const std::string& Path);
// Count characters taken at random from Chars ("01234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ" when
// empty); Count <= 0 gives "".
std::string RandomText(int Count, const std::string& Chars);
std::string RemoveChar(const std::string& Text, char Ch);

// Dispatches one pending message of the calling thread (first letting the thread's other event
// loop, if any, process its pending events). False when there was none, or when a quit request
// was met: that request is posted again so the thread's own loop still sees it.
bool ProcessOneMessage();
// Dispatches pending messages until ProcessOneMessage returns false.
void ProcessMessages();
// Blocks until the thread's queue has work or TimeoutMs have passed, without using the
// processor; Qt events keep flowing on a thread that runs Qt.
void WaitForMessages(int TimeoutMs);
