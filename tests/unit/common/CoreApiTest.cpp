/*
 * Exercises the helpers for paths, names, folders, random text and error texts, then the message
 * pump, then the reading of version strings from files. Tests that create files do so below a
 * TTempFolder object of their own, so their fixed names cannot meet. The pump tests share one
 * pattern: a window's handler records what reaches it, messages are posted, and the pump is
 * stepped by hand. Because queue and pump belong to a thread, each such test body runs through
 * OnOwnThread and destroys its window before the thread ends.
 */
#include "CoreApi.h"
#include "uFileVersion.h"

#include "../../../src/platform/uMessages.h"

#include "uTempFolder.h"
#include "uTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

TEST(CoreApi, SlashHelpers) {
  const std::pair<const char*, const char*> Include[] = {
      {"", ""}, {"/", "/"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"a", "a/"}};
  for (const auto& [Path, Result] : Include)
    EXPECT_EQ(IncludeSlash(Path), Result) << Path;
  // Only one slash comes off, so "/a//" becomes "/a/" and not "/a". A lone "/" stays, since
  // without it the root would turn into an empty path.
  const std::pair<const char*, const char*> Exclude[] = {
      {"", ""}, {"/", "/"}, {"/tmp/", "/tmp"}, {"/tmp", "/tmp"}, {"a/", "a"}, {"/a//", "/a/"}};
  for (const auto& [Path, Result] : Exclude)
    EXPECT_EQ(ExcludeSlash(Path), Result) << Path;
}

TEST(CoreApi, NameWithoutExt) {
  // The extension starts at the last dot of the last path part. In "/a.b/noext" the dot belongs to
  // the folder and does not count, and in ".hidden" the only dot comes first, which leaves nothing
  // in front of it.
  const std::pair<const char*, const char*> Cases[] = {{"archive.tar.gz", "archive.tar"},
                                                       {"/home/u/report.txt", "report"},
                                                       {"/a.b/noext", "noext"},
                                                       {".hidden", ""},
                                                       {"/tmp/dir/", ""},
                                                       {"name.", "name"}};
  for (const auto& [FileName, Name] : Cases)
    EXPECT_EQ(NameWithoutExt(FileName), Name) << FileName;
}

TEST(CoreApi, UniqueFileNameCountsPastTakenNames) {
  TTempFolder Temp;
  const std::string Report = Temp.File("report.txt");
  EXPECT_EQ(UniqueFileName(Report), Report);
  WriteWholeFile(Report, "x");
  WriteWholeFile(Temp.File("report(1).txt"), "x");
  // The counter goes in front of the extension and rises until a name is free: the plain name and
  // "(1)" are taken, so "(2)" is the answer.
  EXPECT_EQ(UniqueFileName(Report), Temp.File("report(2).txt"));
  fs::create_directory(Temp.File("report(2).txt")); // a folder takes the name as well
  EXPECT_EQ(UniqueFileName(Report), Temp.File("report(3).txt"));
  fs::create_directory(Temp.File("data"));
  // Without an extension the counter simply goes at the end.
  EXPECT_EQ(UniqueFileName(Temp.File("data")), Temp.File("data(1)"));
}

TEST(CoreApi, ForceFoldersMakesTheWholeChain) {
  TTempFolder Temp;
  EXPECT_TRUE(ForceFolders(""));
  EXPECT_TRUE(ForceFolders("/"));
  EXPECT_TRUE(ForceFolders(Temp.File("a/b/c/")));
  EXPECT_TRUE(IsFolder(Temp.File("a/b/c")));
  EXPECT_TRUE(ForceFolders(Temp.File("a/b/c"))); // already there
  WriteWholeFile(Temp.File("file"), "x");
  // A plain file in the middle of the chain stops it, and nothing is created below that file.
  EXPECT_FALSE(ForceFolders(Temp.File("file/sub/deeper")));
  EXPECT_FALSE(FileOrFolderExists(Temp.File("file/sub")));
  EXPECT_FALSE(IsFolder(Temp.File("file")));
  EXPECT_TRUE(FileOrFolderExists(Temp.File("file")));
  EXPECT_FALSE(IsFolder(""));
}

TEST(CoreApi, RandomTextAndRemoveChar) {
  EXPECT_EQ(RandomText(0, ""), "");
  // A negative count is treated like zero.
  EXPECT_EQ(RandomText(-3, "ab"), "");
  const std::string Default = RandomText(2000, "");
  ASSERT_EQ(Default.size(), 2000u);
  EXPECT_EQ(Default.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  // With even draws from 36 characters, the chance that one is missing after 2000 draws is about 1
  // in 10^22, so this does not fail by bad luck.
  EXPECT_EQ(std::set<char>(Default.begin(), Default.end()).size(), 36u);
  const std::string Ab = RandomText(200, "ab");
  EXPECT_EQ(Ab.find_first_not_of("ab"), std::string::npos);
  EXPECT_NE(Ab.find('a'), std::string::npos);
  EXPECT_NE(Ab.find('b'), std::string::npos);
  EXPECT_NE(RandomText(16, ""), RandomText(16, "")); // two calls in one clock tick differ
  EXPECT_EQ(RemoveChar("a-b--c-", '-'), "abc");
  EXPECT_EQ(RemoveChar("", '-'), "");
}

TEST(CoreApi, ErrorTexts) {
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
  // The number follows once more as eight hex digits: 1234567 is 0x12D687, padded to 0012D687. A
  // negative code shows its 32-bit two's complement, so -2 gives FFFFFFFE.
  EXPECT_EQ(ErrorText(1234567), "Unknown error 1234567 (0012D687)");
  EXPECT_EQ(ErrorText(-2), "Unknown error -2 (FFFFFFFE)");
}

TEST(CoreApi, TempFolderIsPrivateAndStable) {
  const std::string Folder = TempFolder();
  ASSERT_FALSE(Folder.empty());
  EXPECT_EQ(Folder.back(), '/');
  EXPECT_TRUE(IsFolder(Folder));
  EXPECT_EQ(TempFolder(), Folder);
  // Exactly mode 0700: the owner has full access, group and others have none.
  EXPECT_EQ(fs::status(Folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Each case runs on a thread of its own, so its queue and pump start empty.
template <typename F> void OnOwnThread(F Body) {
  // Joining before the return keeps the locals that a body captures by reference alive while the
  // thread uses them. A failed ASSERT leaves only the body, not the calling test.
  std::thread(Body).join();
}

TEST(MessagePump, QuitRequestEndsDrainingAndStaysQueued) {
  OnOwnThread([] {
    std::vector<uint32_t> Seen;
    const HWND Wnd = CreateMessageWindow([&](HWND, uint32_t Msg, WPARAM, LPARAM) {
      Seen.push_back(Msg);
      return LRESULT{0};
    });
    ASSERT_NE(Wnd, 0u);
    ASSERT_TRUE(PostMessage(Wnd, WM_USER + 1, 0, 0));
    // Posted after the ordinary message, so draining serves that one first and then stops at the
    // request.
    PostQuitMessage(7);
    ProcessMessages();
    // The quit request itself never reaches the window's handler; only the posted message does.
    EXPECT_EQ(Seen, std::vector<uint32_t>{WM_USER + 1});
    // Draining again meets the same request and keeps it.
    EXPECT_FALSE(ProcessOneMessage());
    EXPECT_FALSE(ProcessOneMessage());
    TMsg Msg;
    ASSERT_TRUE(PeekMessage(Msg));
    EXPECT_EQ(Msg.message, WM_QUIT);
    // The exit code given to PostQuitMessage travels in wParam.
    EXPECT_EQ(Msg.wParam, 7u);
    EXPECT_FALSE(ProcessOneMessage()); // now the queue is empty
    DestroyWindow(Wnd);
  });
}

TEST(MessagePump, PendingQuitRequestDoesNotTurnWaitsIntoSpins) {
  OnOwnThread([] {
    bool Seen = false;
    const HWND Wnd = CreateMessageWindow([&](HWND, uint32_t, WPARAM, LPARAM) {
      Seen = true;
      return LRESULT{0};
    });
    ASSERT_NE(Wnd, 0u);
    PostQuitMessage(5);
    // This step makes the pump meet the request; the zero-length wait below relies on that having
    // happened.
    EXPECT_FALSE(ProcessOneMessage());
    // The request stays for the thread's loop, but a wait for messages blocks again instead of
    // returning at once on every pass.
    EXPECT_FALSE(WaitMessage(0)) << "a quit request already met wakes the wait";
    ASSERT_TRUE(PostMessage(Wnd, WM_USER + 2, 0, 0));
    EXPECT_TRUE(WaitMessage(0)) << "a new message still wakes it";
    // The new message stands behind the quit request, so draining has to get past the request to
    // serve it, and still leave it for the PeekMessage below.
    ProcessMessages();
    EXPECT_TRUE(Seen) << "messages that come after the request are still served";
    TMsg Msg;
    ASSERT_TRUE(PeekMessage(Msg));
    EXPECT_EQ(Msg.message, WM_QUIT);
    EXPECT_EQ(Msg.wParam, 5u);
    DestroyWindow(Wnd);
  });
}

TEST(MessagePump, OtherEventLoopIsServedFirstAndGetsTheWaits) {
  OnOwnThread([] {
    int Pending = 0;
    std::vector<int> Waits;
    // The first callback serves the other loop's pending events, the second takes over waiting and
    // receives the limit in milliseconds.
    SetThreadPump({[&] { ++Pending; }, [&](int TimeoutMs) { Waits.push_back(TimeoutMs); }});
    int Dispatched = 0;
    const HWND Wnd = CreateMessageWindow([&](HWND, uint32_t, WPARAM, LPARAM) {
      ++Dispatched;
      return LRESULT{0};
    });
    ASSERT_TRUE(PostMessage(Wnd, WM_USER, 0, 0));
    EXPECT_TRUE(ProcessOneMessage());
    EXPECT_EQ(Pending, 1);
    EXPECT_EQ(Dispatched, 1);
    EXPECT_FALSE(ProcessOneMessage());
    EXPECT_EQ(Pending, 2); // served even when the queue is empty
    WaitForMessages(20);
    // The limit arrives unchanged, and the wait is handed over once.
    EXPECT_EQ(Waits, std::vector<int>{20});
    // An empty pump brings back the thread's own waiting. The callbacks refer to locals of this
    // body, so they must not stay installed after it.
    SetThreadPump({});
    ASSERT_TRUE(PostMessage(Wnd, WM_USER, 0, 0));
    // The message is waiting: the wait ends at once, not when its limit runs out.
    const auto Start = std::chrono::steady_clock::now();
    WaitForMessages(10000);
    // Half of the 10000 ms limit leaves a slow machine plenty of room, yet a wait that ran to its
    // end would still fail.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(5000));
    EXPECT_TRUE(ProcessOneMessage());
    DestroyWindow(Wnd);
  });
}

TEST(VersionInfo, ReadsTheUsEnglishStringsInOrder) {
  // The stale entry shows that the list is replaced, not appended to.
  std::vector<std::string> List = {"stale=1"};
  ASSERT_TRUE(ReadVersionInfo(VERSIONED_FILE, List));
  EXPECT_EQ(List, (std::vector<std::string>{
                      "CompanyName=Kvane Tools", "FileDescription=Versioned fixture",
                      "FileVersion=7.5.0.10", "ProductName=Webhelm", "Author=The team"}));
  EXPECT_EQ(VersionValue(List, "ProductName"), "Webhelm");
  EXPECT_EQ(VersionValue(List, "Comments"), "");
  // A name must match as a whole: "Product" is only the beginning of "ProductName" and finds
  // nothing.
  EXPECT_EQ(VersionValue(List, "Product"), "");

  List = {"stale=1"};
  // Version information without strings in the wanted language still counts as success, just with
  // an empty list. Callers tell it from a file without any by the return value.
  EXPECT_TRUE(ReadVersionInfo(OTHER_LANGUAGE_FILE, List));
  EXPECT_TRUE(List.empty());

  for (const char* File : {UNVERSIONED_FILE, "/no/such/file"}) {
    List = {"stale=1"};
    EXPECT_FALSE(ReadVersionInfo(File, List)) << File;
    EXPECT_TRUE(List.empty()) << File;
  }
}
