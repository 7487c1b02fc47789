// What a session whose process is gone left behind, removed at the next start: only files of
// this user, named after a window of a process that no longer exists, and never through a link.
#include "uSessionLitter.h"

#include "uDownloadJournal.h"
#include "uTempFolder.h"
#include "uTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A process id that was just in use and is free now.
pid_t GonePid() {
  const pid_t Child = fork();
  if (Child == 0)
    _exit(0);
  waitpid(Child, nullptr, 0);
  return Child;
}

std::string WindowHex(pid_t Pid, unsigned Counter) {
  char Hex[17];
  std::snprintf(Hex, sizeof Hex, "%08X%08X", static_cast<unsigned>(Pid), Counter);
  return Hex;
}

TEST(SessionLitter, RemovesOnlyFilesOfProcessesThatAreGone) {
  TTempFolder Folder;
  const std::string Gone = WindowHex(GonePid(), 3);
  const std::string Alive = WindowHex(getpid(), 3);
  const std::string Outside = Folder.File("outside.txt");
  std::ofstream(Outside) << "target";
  const struct {
    std::string Name;
    bool Removed;
  } Cases[] = {
      {Gone + ".cmd.exch", true},   {Gone + ".7.out.exch", true}, // a numbered answer
      {Gone + ".out.7.exch", true}, // any file of the session, whatever follows its window
      {Alive + ".cmd.exch", false}, {Alive + ".7.out.exch", false},
      {"notours.exch", false},      {"cefdownloads", false},
  };
  for (const auto& Case : Cases)
    std::ofstream(Folder.File(Case.Name)) << "x";
  // A link named like litter is left, and so is what it points at; so is a folder.
  const std::string Link = Folder.File(Gone + ".link.exch");
  fs::create_symlink(Outside, Link);
  fs::create_directory(Folder.File(Gone + ".folder"));
  // The journal's partial download goes with it.
  const std::string Partial = Folder.File("report.pdf.download");
  std::ofstream(Partial) << "half";
  const std::string Journal =
      DownloadJournalFileName(Folder.Path(), std::stoull(Gone, nullptr, 16));
  std::string Error;
  ASSERT_TRUE(WriteDownloadJournal(Journal, {Partial}, Error)) << Error;

  RemoveDeadSessionFiles(Folder.Path());

  for (const auto& Case : Cases)
    EXPECT_EQ(fs::exists(Folder.File(Case.Name)), !Case.Removed) << Case.Name;
  EXPECT_TRUE(fs::is_symlink(Link));
  EXPECT_EQ(ReadWholeFile(Outside), "target");
  EXPECT_TRUE(fs::is_directory(Folder.File(Gone + ".folder")));
  EXPECT_FALSE(fs::exists(Journal));
  EXPECT_FALSE(fs::exists(Partial));
}

} // namespace
