/*
 * Checks where the private temporary and runtime folders are placed, when an existing folder is
 * refused, and how module paths and system error texts are reported. The fixture points TMPDIR at
 * a fresh folder and removes XDG_RUNTIME_DIR, so each test starts from the same environment and
 * sets the runtime folder itself where it needs one. The folder tests then build a situation on
 * disk, call the function and compare path and permission bits. The environment belongs to the
 * whole process, so the old values are put back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "uSysError.h"
#include "uSysPaths.h"
#include "uTempFolder.h"

namespace fs = std::filesystem;

namespace {

// A unique test folder set as TMPDIR (and optionally XDG_RUNTIME_DIR) for one test.
class TSysPaths : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(FRoot.empty());
    SaveEnv("TMPDIR", FOldTmp);
    SaveEnv("XDG_RUNTIME_DIR", FOldRuntime);
    setenv("TMPDIR", FRoot.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    RestoreEnv("TMPDIR", FOldTmp);
    RestoreEnv("XDG_RUNTIME_DIR", FOldRuntime);
  }
  // The effective user id is part of the name, so user 1000 gets "webhelm-1000" below TMPDIR.
  std::string Expected() const { return FRoot + "/webhelm-" + std::to_string(geteuid()); }

  TTempFolder FFolder{"kvpaths"};
  // Refers into FFolder and therefore has to be declared after it, since members are initialised
  // in order of declaration.
  const std::string& FRoot = FFolder.Path();

private:
  // Set keeps a variable that was absent apart from one that was empty; restoring an absent one
  // must unset it.
  struct TSaved {
    bool Set = false;
    std::string Value;
  };
  TSaved FOldTmp, FOldRuntime;
  static void SaveEnv(const char* Name, TSaved& Saved) {
    const char* Value = getenv(Name);
    Saved.Set = Value != nullptr;
    Saved.Value = Value ? Value : "";
  }
  static void RestoreEnv(const char* Name, const TSaved& Saved) {
    if (Saved.Set)
      setenv(Name, Saved.Value.c_str(), 1);
    else
      unsetenv(Name);
  }
};

mode_t ModeOf(const std::string& Path) {
  struct stat Info {};
  // lstat looks at a symbolic link itself instead of its target. For a missing path Info stays
  // zeroed and the result is 0.
  lstat(Path.c_str(), &Info);
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  return Info.st_mode & 07777;
}

} // namespace

TEST_F(TSysPaths, TempFolderIsCreatedPrivateAndStable) {
  // Starts with old text to prove that success clears the message.
  std::string Error = "stale";
  std::string Folder = PrivateTempFolder(Error);
  EXPECT_EQ(Folder, Expected());
  EXPECT_EQ(Error, "");
  EXPECT_EQ(ModeOf(Folder), 0700u);
  EXPECT_EQ(PrivateTempFolder(Error), Folder) << "a second call finds the same folder";
  setenv("TMPDIR", (FRoot + "/").c_str(), 1);
  EXPECT_EQ(PrivateTempFolder(Error), Folder) << "a trailing separator makes no difference";
}

TEST_F(TSysPaths, TempFolderThatIsNotPrivateIsRefused) {
  const struct {
    const char* Name;
    // Giving a folder to another user takes root rights, so that case is skipped for ordinary
    // users.
    bool NeedsRoot;
    void (*Prepare)(const std::string& Folder, const std::string& Root);
  } Cases[] = {
      {"owned by another user", true,
       [](const std::string& Folder, const std::string&) {
         mkdir(Folder.c_str(), 0700);
         ASSERT_EQ(chown(Folder.c_str(), 65534, 65534), 0);
       }},
      {"open to the group", false,
       [](const std::string& Folder, const std::string&) {
         mkdir(Folder.c_str(), 0700);
         // Set by chmod because the mode given to mkdir is reduced by the umask: with 077, 0750
         // would become 0700 and the folder would be private after all.
         chmod(Folder.c_str(), 0750);
       }},
      {"open to everybody", false,
       [](const std::string& Folder, const std::string&) {
         mkdir(Folder.c_str(), 0700);
         chmod(Folder.c_str(), 0703);
       }},
      {"a symbolic link to a private folder", false,
       [](const std::string& Folder, const std::string& Root) {
         // The target is a private folder, so a check that followed the link would accept it; the
         // link itself has to be noticed.
         std::string Target = Root + "/elsewhere";
         mkdir(Target.c_str(), 0700);
         ASSERT_EQ(symlink(Target.c_str(), Folder.c_str()), 0);
       }},
      {"a file", false,
       [](const std::string& Folder, const std::string&) {
         FILE* File = fopen(Folder.c_str(), "w");
         fclose(File);
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.NeedsRoot && geteuid() != 0)
      continue;
    std::error_code Ignored;
    // All cases share one root, so what the last one left must go first. remove_all deletes a link
    // but not its target, hence the second call.
    fs::remove_all(Expected(), Ignored);
    fs::remove_all(FRoot + "/elsewhere", Ignored);
    Case.Prepare(Expected(), FRoot);
    mode_t Before = ModeOf(Expected());
    std::string Error;
    SetLastOSError(0);
    EXPECT_EQ(PrivateTempFolder(Error), "");
    EXPECT_NE(Error, "");
    // The message has to name the refused folder, so that a user can tell which one to look at.
    EXPECT_NE(Error.find(Expected()), std::string::npos) << Error;
    EXPECT_NE(GetLastOSError(), 0);
    EXPECT_EQ(ModeOf(Expected()), Before) << "a refused folder is left as it was";
  }
}

TEST_F(TSysPaths, TempFolderPrefersAPrivateRuntimeFolder) {
  const std::string Runtime = FRoot + "/run";
  mkdir(Runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
  std::string Error;
  const std::string Folder = PrivateTempFolder(Error);
  // Below the runtime folder the name carries no user id, unlike the one below TMPDIR.
  EXPECT_EQ(Folder, Runtime + "/webhelm") << Error;
  EXPECT_EQ(ModeOf(Folder), 0700u);
  EXPECT_FALSE(fs::exists(Expected())) << "nothing below the shared temporary folder";

  chmod(Runtime.c_str(), 0755); // not private: not used
  EXPECT_EQ(PrivateTempFolder(Error), Expected()) << Error;
}

TEST_F(TSysPaths, RuntimeFolderUsesOnlyAPrivateXdgFolder) {
  std::string Error;
  std::string Private = FRoot + "/run";
  mkdir(Private.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", Private.c_str(), 1);
  // Here the XDG folder itself is returned, without a subfolder.
  EXPECT_EQ(PrivateRuntimeFolder(Error), Private);

  chmod(Private.c_str(), 0755);
  std::string Fallback = PrivateRuntimeFolder(Error);
  // The fallback lies directly in /tmp although the fixture has set TMPDIR to another place.
  EXPECT_EQ(Fallback, "/tmp/kvrun-" + std::to_string(geteuid())) << Error;
  EXPECT_EQ(ModeOf(Fallback), 0700u);
}

TEST(SysPathsFiles, ModuleAndExecutableNames) {
  std::string Exe = ExecutableFileName();
  ASSERT_FALSE(Exe.empty());
  EXPECT_EQ(Exe.front(), '/');
  EXPECT_EQ(fs::path(Exe).filename(), "test_platform");
  // An address inside the test program leads to the program's own path, while getpid lies in the C
  // library and leads to that file.
  EXPECT_EQ(ModuleFileName(reinterpret_cast<const void*>(&ExecutableFileName)), Exe);
  std::string Libc = ModuleFileName(reinterpret_cast<const void*>(&getpid));
  EXPECT_NE(Libc.find("libc"), std::string::npos) << Libc;
  EXPECT_TRUE(fs::exists(Libc));
}

TEST(SysError, TextsForKnownAndUnknownNumbers) {
  EXPECT_EQ(SysErrorMessage(ENOENT), "No such file or directory");
  EXPECT_EQ(SysErrorMessage(987654), "");
  EXPECT_EQ(SysErrorMessage(-3), "");
  SetLastOSError(17);
  int Seen = 0;
  // The new thread has set no error and must see 0, not the 17 of this thread. join comes before
  // Seen is read, so the two threads never touch it at once.
  std::thread([&] { Seen = GetLastOSError(); }).join();
  EXPECT_EQ(Seen, 0) << "the last error belongs to its thread";
  EXPECT_EQ(GetLastOSError(), 17);
}
