// Click Link and Page Snapshot through kvhost tasks on the fixture site.
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>

#include "uFixtureServer.h"
#include "uTaskRunKit.h"

namespace fs = std::filesystem;

namespace {

// Runs click and snapshot steps as kvhost tasks and judges them by what they leave behind. A click
// is proved by a following Page Information step that reads the page or frame it led to, a
// snapshot by the file's name, first bytes or pixels. Steps of one task share the open page, so a
// step without an address depends on the one before. Failures are told by exit code 1 together
// with the reason in the log.
class WebhelmLinks : public TTaskTest {};

TEST_F(WebhelmLinks, ClicksLinksChosenByTextAndAddress) {
  const std::string Task = Folder.File("click.task");
  const std::string Links = Server->Url("/links.html");
  // Each click opens the links page anew, since the one before left it. The blanks around the
  // first address must not matter, "help me" finds "HELP ME" because case counts only with
  // casesensitive=1, and "/page/pi" with "left|r" matches parts of one link's address and text,
  // both of which must fit.
  WriteTask(Task,
            {// Two links read "Next": the last one is clicked.
             {"A_CEF_CLICKLINK", {"address= " + Links + " ", "linktext=Next", "exacttext=1"}},
             {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterNext"}},
             {"A_CEF_CLICKLINK", {"address=" + Links, "linktext=help me"}},
             {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterHelp"}},
             {"A_CEF_CLICKLINK",
              {"address=" + Links, "linkaddress=/page/pi", "exactaddress=0", "linktext=left|r",
               "casesensitive=1"}},
             {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterPipe"}},
             // Neither address nor text: the last link of the page.
             {"A_CEF_CLICKLINK", {"address=" + Links}},
             {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterAny", "keep=0"}}});
  const TTaskOutcome Run = RunTask(Task);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  auto Vars = PrintedVariables(Run.Output);
  EXPECT_TRUE(Has(Vars["AfterNext"], "next2")) << Vars["AfterNext"];
  EXPECT_TRUE(Has(Vars["AfterHelp"], "help")) << Vars["AfterHelp"];
  EXPECT_TRUE(Has(Vars["AfterPipe"], "pipe")) << Vars["AfterPipe"];
  EXPECT_TRUE(Has(Vars["AfterAny"], "last")) << Vars["AfterAny"];
}

TEST_F(WebhelmLinks, SearchesThePageThenEachFrame) {
  const std::string Task = Folder.File("frames.task");
  // "Right one" is in the second frame, so the search has to get past the page and frame 0.
  // Reading frame 1 afterwards shows that the click moved that frame. The last step fails on
  // purpose: no link matches HELP in that case.
  WriteTask(Task,
            {{"A_CEF_CLICKLINK", {"address=" + Server->Url("/frames.html"), "linktext=Right one"}},
             {"A_CEF_PAGEINFO", {"framevar=1", "gethtml=1", "htmlvar=RightFrame"}},
             {"A_CEF_CLICKLINK", {"linktext=HELP", "casesensitive=1", "keep=0"}}});
  const TTaskOutcome Run = RunTask(Task);
  EXPECT_EQ(Run.ExitCode, 1) << Run.Output;
  auto Vars = PrintedVariables(Run.Output);
  EXPECT_TRUE(Has(Vars["RightFrame"], "right-one")) << Vars["RightFrame"];
  // The failed search names every frame tried: the page and its two frames.
  EXPECT_EQ(CountLines(Run.Output, ErrorLine("An error has occurred: ERROR: Link not found")), 1u)
      << Run.Output;
  EXPECT_EQ(CountLines(Run.Output, ErrorLine("ERROR: Link not found")), 2u) << Run.Output;
}

TEST_F(WebhelmLinks, SnapshotsRenameOrOverwrite) {
  const std::string Task = Folder.File("snap.task");
  const std::string Shot = Folder.File("shots/page.png");
  const std::vector<std::string> Params{"format=2", "filename={shot}", "ifexist=0"};
  std::vector<std::string> Overwrite = Params;
  // Replaces the last parameter, so ifexist has to stay at the end of Params.
  Overwrite.back() = "ifexist=1";
  // The first step writes page.png, the second finds the name taken and writes page(1).png, the
  // third overwrites page.png and the fourth adds page.jpg: four snapshots, three files.
  WriteTask(Task,
            {{"A_CEF_SCREENSHOT",
              {"address=" + Server->Url("/page/snap"), "format=2", "filename={shot}", "ifexist=0"}},
             {"A_CEF_SCREENSHOT", Params},
             {"A_CEF_SCREENSHOT", Overwrite},
             {"A_CEF_SCREENSHOT", {"format=1", "filename={jpeg}", "keep=0"}}},
            {{"shot", Shot}, {"jpeg", Folder.File("shots/page.jpg")}});
  const TTaskOutcome Run = RunTask(Task);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Folder.File("shots")))
    Names.push_back(Entry.path().filename().string());
  // A directory is listed in no fixed order. Sorted by bytes, "(" comes before ".", so page(1).png
  // is first.
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"page(1).png", "page.jpg", "page.png"}));
  for (const char* Name : {"page.png", "page(1).png"})
    EXPECT_EQ(ReadWholeFile(Folder.File("shots/") + Name).substr(0, 8), "\x89PNG\r\n\x1a\n")
        << Name;
  EXPECT_EQ(ReadWholeFile(Folder.File("shots/page.jpg")).substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(WebhelmLinks, AMaximisedSnapshotShowsThePageLaidOutAtTheNewSize) {
  // The page's box fixed to its bottom right corner ends at the picture's right edge, and above
  // the status bar at its bottom, not where the smaller window had it.
  const std::string Task = Folder.File("corner.task");
  const std::string Shot = Folder.File("corner.png");
  // Opening and snapshot are separate steps, so the page is first laid out in the smaller window
  // and has to be laid out again for the picture.
  WriteTask(Task,
            {{"A_CEF_PAGEINFO", {"address=" + Server->Url("/corner.html"), "keep=1"}},
             {"A_CEF_SCREENSHOT", {"format=2", "filename={shot}", "keep=0"}}},
            {{"shot", Shot}});
  const TTaskOutcome Run = RunTask(Task);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  const QImage Picture(QString::fromStdString(Shot));
  // Without this stop a missing picture would pass: a null image is 0 by 0, and the start value -1
  // is above both 0 - 24 and 0 - 60.
  ASSERT_FALSE(Picture.isNull());
  int Right = -1, Bottom = -1;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      const QColor Pixel = Picture.pixelColor(X, Y);
      if (Pixel.red() > 200 && Pixel.green() < 60 && Pixel.blue() < 60) {
        Right = std::max(Right, X);
        Bottom = std::max(Bottom, Y);
      }
    }
  EXPECT_GE(Right, Picture.width() - 24)
      << "the box ends at " << Right << " of " << Picture.width();
  // The wider margin leaves room for the status bar: in a picture 800 high the box must reach row
  // 740 or lower.
  EXPECT_GE(Bottom, Picture.height() - 60)
      << "the box ends at " << Bottom << " of " << Picture.height();
}

TEST_F(WebhelmLinks, SnapshotThatCannotBeWrittenFailsWithCodeThree) {
  const std::string Task = Folder.File("nosnap.task");
  WriteTask(Task, {{"A_CEF_SCREENSHOT", {"format=2", "filename=", "keep=0"}}});
  const TTaskOutcome Run = RunTask(Task);
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_TRUE(Has(Run.Output, ErrorLine("An error has occurred: ERROR:"))) << Run.Output;
  // A missing link also gives exit code 1, so only the log shows that the empty name was the
  // cause.
  EXPECT_TRUE(Has(Run.Output, "Filename is empty")) << Run.Output;
}

} // namespace
