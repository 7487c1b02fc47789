/*
 * Names, writes and clears up the list of unfinished download files. The writer replaces the whole
 * list at each change, and RemoveJournaledDownloads later works through it line by line. Both
 * sides rely on the same suffix, which is checked again before a file is deleted.
 */
#include "uDownloadJournal.h"

#include "CoreApi.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* IntermediateSuffix = ".download";

bool IsDigits(const std::string& Text) {
  return !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::string DownloadJournalFileName(const std::string& Folder, HWND CEFWin) {
  char Hex[17];
  std::snprintf(Hex, sizeof Hex, "%016llX", static_cast<unsigned long long>(CEFWin));
  return IncludeSlash(Folder) + Hex + ".dl.exch";
}

bool IsIntermediateName(const std::string& FileName, const std::string& Name) {
  const std::string Suffix = IntermediateSuffix;
  // The length test keeps name and suffix from overlapping: "x.download" is not an intermediate
  // name of "x.download".
  if (Name.empty() || FileName.size() < Name.size() + Suffix.size() ||
      !FileName.starts_with(Name) || !FileName.ends_with(Suffix))
    return false;
  // For "a.pdf (2).download" and the name "a.pdf" the middle is " (2)", whose digits are "2". An
  // empty " ()" is refused.
  const std::string Middle =
      FileName.substr(Name.size(), FileName.size() - Name.size() - Suffix.size());
  // The engine's counter of a taken name: " (n)".
  return Middle.empty() || (Middle.size() > 3 && Middle.starts_with(" (") &&
                            Middle.ends_with(")") && IsDigits(Middle.substr(2, Middle.size() - 3)));
}

bool WriteDownloadJournal(const std::string& Journal, const std::vector<std::string>& Paths,
                          std::string& Error) {
  std::error_code Ec;
  if (Paths.empty()) {
    // Removing a journal that does not exist sets no error, so it counts as success.
    fs::remove(Journal, Ec);
    if (Ec)
      Error = "Can't remove \"" + Journal + "\": " + Ec.message();
    return !Ec;
  }
  const std::string Temporary = Journal + ".new";
  {
    std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
    for (const std::string& Path : Paths)
      Out << Path << '\n';
    // Forces buffered data out, so that a full disk shows in the stream's state before the old
    // journal is replaced.
    Out.flush();
    if (!Out) {
      Error = "Can't write \"" + Temporary + "\"";
      Out.close();
      fs::remove(Temporary, Ec);
      return false;
    }
  }
  fs::rename(Temporary, Journal, Ec);
  if (Ec) {
    // The message is built first because the next remove overwrites Ec.
    Error = "Can't write \"" + Journal + "\": " + Ec.message();
    fs::remove(Temporary, Ec);
    return false;
  }
  return true;
}

void RemoveJournaledDownloads(const std::string& Journal) {
  std::ifstream In(Journal, std::ios::binary);
  if (!In)
    return;
  std::string Line;
  std::error_code Ec;
  while (std::getline(In, Line)) {
    const fs::path Path(Line);
    if (!Path.is_absolute() || !Path.filename().string().ends_with(IntermediateSuffix))
      continue;
    if (fs::is_regular_file(fs::symlink_status(Path, Ec)))
      fs::remove(Path, Ec);
  }
  In.close();
  fs::remove(Journal, Ec);
}
