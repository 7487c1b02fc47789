/*
 * Checks how INI files are read, changed and saved through TIniFile, and how the names of settings
 * and configuration files are worked out. The fixture hands a test its own temporary folder; the
 * test fills a file through TIniFile or as raw text and reads it back, mostly through a fresh
 * object so that the answer comes from the disk. Changes stay in memory until UpdateFile writes
 * them. The last two tests set XDG_CONFIG_HOME, which the whole process shares, and put it back at
 * the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "uIniFile.h"
#include "uTempFolder.h"

namespace fs = std::filesystem;

namespace {

class TIniFiles : public ::testing::Test {
protected:
  // An empty root would turn the tests' paths into ones directly under "/", so the test body must
  // not run then.
  void SetUp() override { ASSERT_FALSE(FRoot.empty()); }
  TTempFolder FFolder{"kvini"};
  // Must stay declared after FFolder: members are initialised in order of declaration.
  const std::string& FRoot = FFolder.Path();
};

// Gives an empty string also for a file that can't be opened.
std::string FileText(const std::string& Name) {
  std::ifstream File(Name);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

} // namespace

TEST_F(TIniFiles, RoundTripIgnoresLetterCase) {
  std::string Name = FRoot + "/sub/folder/settings.ini"; // folders are made on writing
  {
    // The block ends this object before the name is opened again, so the later reads are answered
    // from the file.
    TIniFile Ini(Name);
    EXPECT_EQ(Ini.ReadString("Cef", "CefFolder", "none"), "none");
    Ini.WriteString("cef", "ceffolder", "/opt/engine dir");
    Ini.WriteInteger("Placement", "Left", -120);
    Ini.WriteString("Placement", "Empty", "");
    Ini.WriteString("Gone", "Key", "x");
    Ini.WriteString("CEF", "CEFFOLDER", "/opt/engine"); // replaces, does not add
    Ini.EraseSection("GONE");
    ASSERT_TRUE(Ini.UpdateFile());
  }
  TIniFile Ini(Name);
  EXPECT_EQ(Ini.ReadString("CEF", "CefFolder", ""), "/opt/engine");
  EXPECT_EQ(Ini.ReadInteger("placement", "LEFT", 0), -120);
  // A key that is present with an empty value counts as found, so the default is not used.
  EXPECT_EQ(Ini.ReadString("Placement", "Empty", "default"), "");
  EXPECT_EQ(Ini.ReadString("Gone", "Key", "erased"), "erased");
  // The spelling of the first write stays: "cef" is kept although "CEF" replaced the value later.
  EXPECT_EQ(FileText(Name), "[cef]\nceffolder=/opt/engine\n\n[Placement]\nLeft=-120\nEmpty=\n\n");
}

TEST_F(TIniFiles, ReadsHandWrittenFiles) {
  std::string Name = FRoot + "/CEFConfig.ini";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // TIniFile opens it.
  std::ofstream(Name) << "; a comment\r\n"
                         "stray=before any section\r\n"
                         "  [ cef ]  \r\n"
                         "  ceffolder =  /usr/lib/engine  \r\n"
                         "ceftemp=/var/tmp=odd\r\n"
                         "number=12x\r\n"
                         "big=99999999999\r\n"
                         "ceffolder=second is ignored\r\n";
  TIniFile Ini(Name);
  EXPECT_EQ(Ini.ReadString("cef", "ceffolder", ""), "/usr/lib/engine");
  // The value is split off at the first "=", so later ones belong to it.
  EXPECT_EQ(Ini.ReadString("cef", "ceftemp", ""), "/var/tmp=odd");
  EXPECT_EQ(Ini.ReadString("", "stray", "none"), "none");
  EXPECT_EQ(Ini.ReadInteger("cef", "number", 5), 5);
  // 99999999999 is beyond the 32-bit limit of 2147483647 and gives the default, not a clipped or
  // wrapped number.
  EXPECT_EQ(Ini.ReadInteger("cef", "big", 6), 6);
  EXPECT_EQ(TIniFile(FRoot + "/missing.ini").ReadString("a", "b", "dflt"), "dflt");
}

TEST_F(TIniFiles, IntegerWithBlanksReadsTheSameBeforeAndAfterTheFile) {
  std::string Name = FRoot + "/blanks.ini";
  TIniFile Ini(Name);
  Ini.WriteString("s", "n", " \t7 ");
  Ini.WriteString("s", "junk", " 7 x");
  EXPECT_EQ(Ini.ReadInteger("s", "n", 0), 7);
  EXPECT_EQ(Ini.ReadInteger("s", "junk", 0), 0);
  ASSERT_TRUE(Ini.UpdateFile());
  TIniFile Read(Name);
  EXPECT_EQ(Read.ReadInteger("s", "n", 0), 7);
  EXPECT_EQ(Read.ReadInteger("s", "junk", 0), 0);
}

TEST_F(TIniFiles, LineBreakInValueCannotForgeAKey) {
  std::string Name = FRoot + "/a.ini";
  TIniFile Ini(Name);
  // Written unchanged, the break would put "admin=1" on its own line as a second key of [s]; it
  // becomes a blank instead.
  Ini.WriteString("s", "name", "x\nadmin=1");
  ASSERT_TRUE(Ini.UpdateFile());
  TIniFile Back(Name);
  EXPECT_EQ(Back.ReadString("s", "admin", "absent"), "absent");
  EXPECT_EQ(Back.ReadString("s", "name", ""), "x admin=1");
}

TEST_F(TIniFiles, FailedUpdateKeepsTheOldFile) {
  std::string Name = FRoot + "/keep.ini";
  std::ofstream(Name) << "[s]\nk=old\n";
  // 0640 differs from the usual 0644 of a new file, so lost permissions would show.
  chmod(Name.c_str(), 0640);
  TIniFile Ini(Name);
  Ini.WriteString("s", "k", "new");
  ASSERT_TRUE(Ini.UpdateFile());
  struct stat Info {};
  stat(Name.c_str(), &Info);
  EXPECT_EQ(Info.st_mode & 0777, 0640u) << "the new file keeps the old one's permissions";

  // A parent "folder" that is a file: nothing can be written there.
  std::ofstream(FRoot + "/plainfile") << "x";
  TIniFile Bad(FRoot + "/plainfile/bad.ini");
  Bad.WriteString("s", "k", "v");
  EXPECT_FALSE(Bad.UpdateFile());
  EXPECT_EQ(FileText(FRoot + "/plainfile"), "x");
  EXPECT_EQ(TIniFile(Name).ReadString("s", "k", ""), "new");
  int Leftovers = 0;
  // Each entry adds 0 or 1, so the sum counts what is neither of the two expected files.
  for (auto& Entry : fs::directory_iterator(FRoot))
    Leftovers += Entry.path().filename() != "keep.ini" && Entry.path().filename() != "plainfile";
  EXPECT_EQ(Leftovers, 0) << "no temporary file is left behind";
}

TEST(SettingsFile, NamesFollowRootAndKey) {
  const char* Old = getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the text that getenv pointed to.
  std::string Saved = Old ? Old : "";
  setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
  // Backslashes part the folders and the last part gets ".ini". Empty and ".." parts are dropped,
  // so a key can't climb out of its folder, and a "/" inside a part becomes "_".
  const struct {
    uintptr_t Root;
    const char* Key;
    const char* File;
  } Cases[] = {
      {HKEY_CURRENT_USER, "Software\\Maker\\Webhelm", "/home/u/.cfg/Software/Maker/Webhelm.ini"},
      {HKEY_LOCAL_MACHINE, "Software\\Maker\\Webhelm", "/etc/xdg/Software/Maker/Webhelm.ini"},
      {0x80000000, "\\Software\\\\X\\", "/home/u/.cfg/Software/X.ini"},
      {HKEY_CURRENT_USER, "..\\..\\etc\\passwd", "/home/u/.cfg/etc/passwd.ini"},
      {HKEY_CURRENT_USER, "a/b\\c", "/home/u/.cfg/a_b/c.ini"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SettingsFileName(Case.Root, Case.Key), Case.File);
  // Old serves just as a flag here: a variable that was unset must be removed again, not set to
  // empty.
  if (Old)
    setenv("XDG_CONFIG_HOME", Saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// A program's configuration file: the user's configuration folder first, then the system's,
// then the one beside the program.
TEST_F(TIniFiles, ConfigFileIsTakenFromTheUsersFolderThenBesideTheProgram) {
  const char* Old = getenv("XDG_CONFIG_HOME");
  const std::string Saved = Old ? Old : "";
  const std::string User = FRoot + "/config";
  setenv("XDG_CONFIG_HOME", User.c_str(), 1);
  const std::string Beside = FRoot + "/program";
  // Unless this machine has one of its own in /etc/xdg, the file beside the program is taken.
  const bool SystemOne = fs::exists("/etc/xdg/kvtest/app.ini");
  if (!SystemOne) {
    // Nothing is created in the program's folder, so this last choice is returned without the file
    // having to exist.
    EXPECT_EQ(ConfigFileName("kvtest", "app.ini", Beside), Beside + "/app.ini");
    EXPECT_EQ(ConfigFileName("kvtest", "app.ini", Beside + "/"), Beside + "/app.ini");
  }
  // A folder of that name is no file.
  fs::create_directories(User + "/kvtest/app.ini");
  if (!SystemOne) {
    EXPECT_EQ(ConfigFileName("kvtest", "app.ini", Beside), Beside + "/app.ini");
  }
  // The folder has to go before a file can take its name.
  fs::remove(User + "/kvtest/app.ini");
  TIniFile Ini(User + "/kvtest/app.ini");
  Ini.WriteString("s", "k", "user");
  ASSERT_TRUE(Ini.UpdateFile());
  // Needs no check of SystemOne, since the user's file comes before the system's.
  EXPECT_EQ(ConfigFileName("kvtest", "app.ini", Beside), User + "/kvtest/app.ini");
  if (Old)
    setenv("XDG_CONFIG_HOME", Saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}
