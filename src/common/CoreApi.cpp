/*
 * Gives the other units error texts, path handling, folder creation, random texts and a message
 * pump. The path routines work on plain strings and touch the disk only to test or create, using
 * the non-throwing filesystem calls, so a disk error shows as false. The pump serves two event
 * sources on one thread: the hooks in ThreadPump, where set, and the thread's own message queue.
 */
#include "CoreApi.h"

#include "../platform/uMessages.h"
#include "../platform/uSysError.h"
#include "../platform/uSysPaths.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

std::string ErrorText(int Code) {
  std::string Text = SysErrorMessage(Code);
  if (Text.empty()) {
    char Buffer[64];
    // Code -1 gives "Unknown error -1 (FFFFFFFF)".
    std::snprintf(Buffer, sizeof Buffer, "Unknown error %d (%08X)", Code,
                  static_cast<unsigned>(Code));
    Text = Buffer;
  }
  return Text;
}

std::string LastErrorText() {
  // Call this right after the failed call, since a later system call may replace the thread's last
  // error.
  return ErrorText(GetLastOSError());
}

std::string IncludeSlash(const std::string& Path) {
  if (Path.empty() || Path.back() == '/')
    return Path;
  return Path + '/';
}

std::string ExcludeSlash(const std::string& Path) {
  if (Path.size() > 1 && Path.back() == '/')
    return Path.substr(0, Path.size() - 1);
  return Path;
}

std::string TempFolder() {
  std::string Error;
  // The reason for a failure is dropped. IncludeSlash keeps the empty path empty, so a failure
  // cannot turn into the root "/".
  return IncludeSlash(PrivateTempFolder(Error));
}

std::string NameWithoutExt(const std::string& FileName) {
  const size_t Slash = FileName.rfind('/');
  std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  // The dot is searched after the folder is cut off, so "/a.d/file" gives "file". "b.tar.gz" gives
  // "b.tar", and ".profile" gives "".
  const size_t Dot = Name.rfind('.');
  if (Dot != std::string::npos)
    Name.resize(Dot);
  return Name;
}

bool IsFolder(const std::string& Path) {
  std::error_code Error;
  return !Path.empty() && fs::is_directory(Path, Error);
}

bool FileOrFolderExists(const std::string& Path) {
  std::error_code Error;
  // The status of a link itself is taken, so a link whose target is gone still occupies its name.
  return !Path.empty() && fs::exists(fs::symlink_status(Path, Error));
}

std::string UniqueFileName(const std::string& FileName) {
  const size_t Slash = FileName.rfind('/');
  const std::string Folder = Slash == std::string::npos ? "" : FileName.substr(0, Slash + 1);
  const std::string Name = FileName.substr(Folder.size());
  const size_t Dot = Name.rfind('.');
  const std::string Ext = Dot == std::string::npos ? "" : Name.substr(Dot);
  std::string Candidate = FileName;
  // With "/d/a.txt" taken, "/d/a(1).txt" is tried, then "/d/a(2).txt". The name is only looked up,
  // not reserved.
  for (int Counter = 1; FileOrFolderExists(Candidate); ++Counter)
    Candidate = Folder + NameWithoutExt(FileName) + "(" + std::to_string(Counter) + ")" + Ext;
  return Candidate;
}

bool ForceFolders(const std::string& Path) {
  if (Path.empty())
    return true;
  const std::string Folder = ExcludeSlash(Path);
  if (IsFolder(Folder))
    return true;
  // The recursion climbs until it meets an existing folder: "/a/b" asks for "/a", then "/". A
  // relative "a" has the empty parent, which counts as present.
  const size_t Slash = Folder.rfind('/');
  const std::string Parent = Slash == std::string::npos ? ""
                             : Slash == 0               ? "/"
                                                        : Folder.substr(0, Slash);
  if (Parent == Folder)
    return true;
  if (!ForceFolders(Parent))
    return false;
  std::error_code Error;
  fs::create_directory(Folder, Error);
  // Another process may have made it meanwhile; what counts is that it exists now.
  return IsFolder(Folder);
}

std::string RandomText(int Count, const std::string& Chars) {
  const std::string& Pool =
      Chars.empty() ? std::string("01234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ") : Chars;
  if (Count <= 0)
    return {};
  // Seeded once per thread: reseeding from the clock would repeat texts within one tick.
  thread_local std::mt19937 Generator(std::random_device{}());
  // Both bounds are inclusive, hence the size less one.
  std::uniform_int_distribution<size_t> Position(0, Pool.size() - 1);
  std::string Text(static_cast<size_t>(Count), ' ');
  for (char& Ch : Text)
    Ch = Pool[Position(Generator)];
  return Text;
}

std::string RemoveChar(const std::string& Text, char Ch) {
  std::string Result;
  Result.reserve(Text.size());
  for (const char C : Text)
    if (C != Ch)
      Result += C;
  return Result;
}

bool ProcessOneMessage() {
  const TThreadPump& Pump = ThreadPump();
  if (Pump.ProcessPendingEvents)
    Pump.ProcessPendingEvents();
  TMsg Msg;
  if (!PeekMessage(Msg))
    return false;
  if (Msg.message == WM_QUIT) {
    // Returning false as well ends the loop in ProcessMessages, which would otherwise fetch the
    // kept quit request again and again.
    KeepQuitMessage(static_cast<int>(Msg.wParam));
    return false;
  }
  DispatchMessage(Msg);
  return true;
}

void ProcessMessages() {
  while (ProcessOneMessage()) {
  }
}

void WaitForMessages(int TimeoutMs) {
  // A thread with a WaitForEvents hook waits there instead of in WaitMessage.
  const TThreadPump& Pump = ThreadPump();
  if (Pump.WaitForEvents)
    Pump.WaitForEvents(TimeoutMs);
  else
    WaitMessage(TimeoutMs);
}
