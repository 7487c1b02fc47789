/*
 * Sweeps a folder for files whose names start with a window number and deletes those whose process
 * has ended. The number is parsed from the name alone, and its upper 32 bits are the process id
 * tested.
 */
#include "uSessionLitter.h"

#include "../platform/uProcess.h"
#include "../platform/uSysPaths.h"
#include "uDownloadJournal.h"

#include <filesystem>

namespace {

constexpr size_t HandleDigits = 16;

// The window a session file is named after, from its name; false for any other name.
bool SessionWindow(const std::string& Name, uint64_t& Window) {
  // The length test comes first so that the character after the digits exists; lower-case hex
  // digits are rejected below.
  if (Name.size() <= HandleDigits || Name[HandleDigits] != '.')
    return false;
  Window = 0;
  for (size_t I = 0; I < HandleDigits; ++I) {
    const char Ch = Name[I];
    int Digit;
    if (Ch >= '0' && Ch <= '9')
      Digit = Ch - '0';
    else if (Ch >= 'A' && Ch <= 'F')
      Digit = Ch - 'A' + 10;
    else
      return false;
    Window = Window << 4 | static_cast<uint64_t>(Digit);
  }
  return true;
}

} // namespace

void RemoveDeadSessionFiles(const std::string& Folder) {
  std::error_code Ec;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder, Ec)) {
    const std::string Name = Entry.path().filename().string();
    uint64_t Window = 0;
    // "0000001A00000005.cmd.exch" gives process id 0x1A, that is 26.
    if (!SessionWindow(Name, Window) || !ProcessGone(static_cast<uint32_t>(Window >> 32)))
      continue;
    const std::string Path = Entry.path().string();
    // The journal must be worked through before it is deleted, as it holds the list of partial
    // downloads.
    if (Path == DownloadJournalFileName(Folder, Window))
      RemoveJournaledDownloads(Path); // removes the journal too
    RemoveOwnFile(Path);
  }
}
