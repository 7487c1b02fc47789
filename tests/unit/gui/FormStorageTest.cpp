// A window's placement in its ini file: the window-placement record Helmview has always kept
// must load as its earlier releases wrote it, and be written as they read it.
#include "uFormStorage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Word for word what Helmview wrote before its placement went through TFormStorage.
std::string OldHelmviewFile(int ShowCmd, const char* NormPos, int PixelsPerInch = 96) {
  // NormPos holds left, top, right and bottom, not a width and height: "40,50,740,450" stands for
  // a window at 40,50 that is 740-40=700 wide and 450-50=400 high.
  return "[MainForm]\nFlags=0\nShowCmd=" + std::to_string(ShowCmd) +
         "\nMinMaxPos=-1,-1,-1,-1\nNormPos=" + NormPos +
         "\nPixelsPerInch=" + std::to_string(PixelsPerInch) + "\n\n";
}

class FormStorage : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so a test starts with an empty folder
  // and finds no file left by another.
  QTemporaryDir Folder;
  std::string File() const { return Folder.filePath("Helmview.ini").toStdString(); }
  // WriteOnly truncates, so each call replaces the whole file. A failed ASSERT_TRUE leaves only
  // this function; the calling test goes on.
  void Keep(const std::string& Text) const {
    QFile Out(QString::fromStdString(File()));
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(Text.data(), qint64(Text.size()));
  }
  std::string Kept() const {
    QFile In(QString::fromStdString(File()));
    return In.open(QIODevice::ReadOnly) ? In.readAll().toStdString() : std::string();
  }
  TFormStorage Storage() const {
    return TFormStorage(File(), "MainForm", TPlacementKeys::WindowPlacement);
  }
};

TEST_F(FormStorage, WindowPlacementKeptByEarlierReleasesIsRestored) {
  // Set on the window ahead of each restore, so a case that expects Before shows that the kept
  // record left the geometry alone.
  const QRect Before(5, 6, 300, 200);
  struct TCase {
    const char* Name;
    std::string Kept;
    // True when any part of the record was used: the empty rectangle 10,10,10,10 with ShowCmd 3
    // still maximizes and counts as restored, while with ShowCmd 1 nothing is left to apply.
    bool Restored;
    QRect Geometry;
    bool Maximized;
  } Cases[] = {
      {"normal", OldHelmviewFile(1, "40,50,740,450"), true, QRect(40, 50, 700, 400), false},
      {"maximized", OldHelmviewFile(3, "40,50,740,450"), true, QRect(40, 50, 700, 400), true},
      {"minimized comes back normal", OldHelmviewFile(2, "40,50,740,450"), true,
       QRect(40, 50, 700, 400), false},
      {"maximized, no size", OldHelmviewFile(3, "10,10,10,10"), true, Before, true},
      {"no size", OldHelmviewFile(1, "10,10,10,10"), false, Before, false},
      {"three numbers", OldHelmviewFile(1, "40,50,740"), false, Before, false},
      {"another section only", "[Other]\nNormPos=40,50,740,450\nShowCmd=3\n\n", false, Before,
       false},
  };
  for (const TCase& Case : Cases) {
    Keep(Case.Kept);
    QWidget Window;
    Window.setGeometry(Before);
    EXPECT_EQ(Storage().RestorePlacement(Window), Case.Restored) << Case.Name;
    EXPECT_EQ(Window.geometry(), Case.Geometry) << Case.Name;
    EXPECT_EQ(Window.isMaximized(), Case.Maximized) << Case.Name;
  }
}

TEST_F(FormStorage, WindowPlacementIsWrittenAsEarlierReleasesWroteIt) {
  QWidget Window;
  Window.setGeometry(40, 50, 700, 400);
  // Held in a variable because LastError must be asked of the same object that tried to save.
  TFormStorage Saving = Storage();
  ASSERT_TRUE(Saving.SavePlacement(Window)) << Saving.LastError();
  // The resolution comes from the window, since the screen running the test need not have the
  // default 96.
  EXPECT_EQ(Kept(), OldHelmviewFile(1, "40,50,740,450", Window.logicalDpiY()));
  QWidget Restored;
  // A new storage object reads the file again, so the geometry can't come from state kept by
  // Saving.
  ASSERT_TRUE(Storage().RestorePlacement(Restored));
  EXPECT_EQ(Restored.geometry(), QRect(40, 50, 700, 400));
}

TEST_F(FormStorage, UnwritableFileIsReportedWithItsName) {
  // Keep writes only to File(), so the blocking file is made there and then renamed.
  const std::string Blocked = Folder.filePath("file").toStdString();
  Keep("");
  ASSERT_TRUE(QFile::rename(QString::fromStdString(File()), QString::fromStdString(Blocked)));
  // A file where the folder should be: nothing can be written below it.
  TFormStorage Saving(Blocked + "/Helmview.ini", "MainForm", TPlacementKeys::WindowPlacement);
  QWidget Window;
  EXPECT_FALSE(Saving.SavePlacement(Window));
  EXPECT_NE(Saving.LastError().find(Blocked + "/Helmview.ini"), std::string::npos)
      << Saving.LastError();
}

} // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before any widget is created, so it precedes the tests.
  QApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
