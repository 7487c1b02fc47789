// The journal of unfinished downloads: which names count as the engine's intermediate files, and
// that removing what a journal lists touches nothing else.
#include "uDownloadJournal.h"

#include "uTempFolder.h"
#include "uTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A name counts when it is the final name, then optionally one space and a number in parentheses,
// then ".download" at the very end. So "slow.bin (12).download" passes, while a missing space,
// empty or non-numeric parentheses, or a second number do not.
TEST(DownloadJournal, IntermediateNamesAreTheEnginesOnly) {
  const struct {
    const char* FileName;
    bool Intermediate;
  } Cases[] = {
      {"slow.bin.download", true},
      {"slow.bin (1).download", true},
      {"slow.bin (12).download", true},
      {"slow.bin(1).download", false},
      {"slow.bin (x).download", false},
      {"slow.bin ().download", false},
      {"slow.bin", false},
      {"slow.bin.download.txt", false},
      {"other.bin.download", false},
      {"slow.bin (1) (2).download", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IsIntermediateName(Case.FileName, "slow.bin"), Case.Intermediate) << Case.FileName;
  // An empty final name matches nothing, even though ".download" would fit the pattern.
  EXPECT_FALSE(IsIntermediateName(".download", ""));
}

TEST(DownloadJournal, RemovesOnlyListedIntermediateFiles) {
  TTempFolder Folder;
  const std::string Journal = Folder.File("0000000000000001.dl.exch");
  const std::string Listed = Folder.File("slow.bin.download");
  const std::string Unlisted = Folder.File("slow.bin (1).download"); // another session's
  const std::string Final = Folder.File("done.bin");                 // renamed meanwhile: not ours
  const std::string Target = Folder.File("target.bin");
  const std::string Link = Folder.File("link.bin.download");
  const std::string SubFolder = Folder.File("folder.bin.download");
  for (const std::string& File : {Listed, Unlisted, Final, Target})
    WriteWholeFile(File, "data");
  // The link's name looks like an intermediate file, so only the check of its file type can spare
  // it; the same goes for the folder below.
  fs::create_symlink(Target, Link);
  fs::create_directory(SubFolder);
  std::string Error;
  // Of these six entries only the first may be deleted. The others are a finished name, a link, a
  // folder, a file that does not exist and a path that is not absolute.
  ASSERT_TRUE(WriteDownloadJournal(
      Journal,
      {Listed, Final, Link, SubFolder, Folder.File("gone.bin.download"), "relative.download"},
      Error))
      << Error;
  // Writing does not filter: entries are stored as given, in order, one per line. The choice of
  // what may go is made on removal.
  EXPECT_EQ(ReadWholeFile(Journal), Listed + "\n" + Final + "\n" + Link + "\n" + SubFolder + "\n" +
                                        (Folder.File("gone.bin.download")) +
                                        "\nrelative.download\n");

  RemoveJournaledDownloads(Journal);
  EXPECT_FALSE(fs::exists(Listed));
  // The journal goes too, even though some of its entries were left in place.
  EXPECT_FALSE(fs::exists(Journal));
  for (const std::string& Kept : {Unlisted, Final, Target, SubFolder})
    EXPECT_TRUE(fs::exists(Kept)) << Kept;
  // symlink_status looks at the link itself, where exists would follow it to the target and miss a
  // deleted link.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Link)));
  EXPECT_EQ(ReadWholeFile(Target), "data");
}

TEST(DownloadJournal, AnEmptyListRemovesTheJournalAndNoJournalRemovesNothing) {
  TTempFolder Folder;
  const std::string Journal = Folder.File("0000000000000002.dl.exch");
  std::string Error;
  ASSERT_TRUE(WriteDownloadJournal(Journal, {Folder.File("a.download")}, Error)) << Error;
  // An empty list deletes the earlier journal instead of leaving an empty file behind.
  ASSERT_TRUE(WriteDownloadJournal(Journal, {}, Error)) << Error;
  EXPECT_FALSE(fs::exists(Journal));
  // Created only now, under the name the deleted journal had listed, to show that no memory of the
  // old list remains.
  WriteWholeFile(Folder.File("a.download"), "data");
  RemoveJournaledDownloads(Journal);
  EXPECT_TRUE(fs::exists(Folder.File("a.download")));
}

TEST(DownloadJournal, AJournalThatCannotBeWrittenSaysWhy) {
  TTempFolder Folder;
  std::string Error;
  // The parent folder is missing and is not created, so the write fails.
  EXPECT_FALSE(WriteDownloadJournal(Folder.File("missing/x.dl.exch"), {"/tmp/a.download"}, Error));
  // The message must name the journal's path, so that the user can see which file failed.
  EXPECT_NE(Error.find("missing/x.dl.exch"), std::string::npos) << Error;
}

} // namespace
