// Files that Helmview writes for the client: downloads with their naming rules and status,
// snapshots in the four formats, and logons answered from the client's credentials.
#include "CoreApi.h"
#include "uCipherKeys.h"
#include "uExchange.h"
#include "uFixtureServer.h"
#include "uSessionTestKit.h"
#include "uSimpleCrypt.h"
#include "uStringLists.h"
#include "uTaskSessions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

class FilesTest : public TSessionTest {
protected:
  // Clicks a download link of /downloads.html and waits, as a task step does, for the click's
  // load (which the engine turns into the download) and then until no download runs: its
  // notices may come before or after the load's end.
  static void Download(const std::string& LinkText) {
    OpenPage("/downloads.html");
    ASSERT_TRUE(Session->LinkClick(-1, "", false, LinkText, true, true, true))
        << Session->LastError();
    bool Running = true;
    ASSERT_TRUE(WaitUntil([&] { return Session->DownloadStatus(Running) && !Running; }, 60000,
                          PauseWithMessages))
        << LinkText << ": " << Session->LastError();
  }
  static std::set<std::string> Names(const std::string& Folder) {
    std::set<std::string> Result;
    std::error_code Ec;
    for (const auto& Entry : fs::directory_iterator(Folder, Ec))
      Result.insert(Entry.path().filename().string());
    return Result;
  }
};

const std::string NamedContent = "named download\n";
// Helmview's stall limit, as docs/actions.md states it.
constexpr int DownloadStallSecondsForTests = 30;

TEST_F(FilesTest, DownloadsFollowTheNamingRules) {
  TTempFolder Temp;
  const std::string Folder = Temp.File("a/b/downloads"); // a missing folder chain
  ASSERT_TRUE(Session->SetDownloadDefs(Folder, false)) << Session->LastError();
  Download("Named");
  Download("Named");
  // Without a suggested name the engine names the file after the address ("unnamed").
  Download("Unnamed");
  Download("Unnamed");
  EXPECT_EQ(Names(Folder),
            (std::set<std::string>{"report.txt", "report(1).txt", "unnamed", "unnamed(1)"}));
  EXPECT_EQ(ReadWholeFile(Folder + "/report(1).txt"), NamedContent);
  EXPECT_EQ(ReadWholeFile(Folder + "/unnamed(1)").size(), 19u);

  // With overwrite the name stays and the file is replaced.
  std::ofstream(Folder + "/report.txt", std::ios::trunc) << "old";
  ASSERT_TRUE(Session->SetDownloadDefs(Folder, true)) << Session->LastError();
  Download("Named");
  EXPECT_EQ(ReadWholeFile(Folder + "/report.txt"), NamedContent);
  EXPECT_FALSE(FileExists(Folder + "/report(2).txt"));
}

TEST_F(FilesTest, DefaultFolderIsBelowTheTemporaryFolder) {
  // The shipped default: "cefdownloads" below the private temporary folder.
  ASSERT_TRUE(Session->SetDownloadDefs(TempFolder() + "cefdownloads", false))
      << Session->LastError();
  const std::string Folder = TempFolder() + "cefdownloads";
  auto Before = Names(Folder);
  Download("Named");
  std::vector<std::string> New;
  for (const auto& Name : Names(Folder))
    if (!Before.count(Name) && Name.rfind("report", 0) == 0)
      New.push_back(Name);
  ASSERT_EQ(New.size(), 1u);
  EXPECT_EQ(ReadWholeFile(Folder + "/" + New[0]), NamedContent);
  fs::remove(Folder + "/" + New[0]);
}

TEST_F(FilesTest, DownloadStatusWhileASlowDownloadRuns) {
  TTempFolder Temp;
  ASSERT_TRUE(Session->SetDownloadDefs(Temp.Path(), false));
  bool Running = true;
  ASSERT_TRUE(Session->DownloadStatus(Running)) << Session->LastError();
  EXPECT_FALSE(Running);
  ASSERT_TRUE(Session->Open(Server->Url("/downloads.html")));
  ASSERT_TRUE(Session->LinkClick(-1, "", false, "Slow", true, true, false)) << Session->LastError();
  // Notices arrive unasked and may be read as a status answer: ask until it says "running".
  EXPECT_TRUE(WaitUntil(
      [] {
        bool Status = false;
        return Session->DownloadStatus(Status) && Status;
      },
      4000, PauseWithMessages));
  WaitForDownloads(Session);
  EXPECT_TRUE(
      WaitUntil([&] { return FileExists(Temp.File("slow.bin")); }, 5000, PauseWithMessages));
  EXPECT_EQ(fs::file_size(Temp.File("slow.bin")), 262144u);
  ASSERT_TRUE(Session->DownloadStatus(Running));
  EXPECT_FALSE(Running);
  // The report asked for with the status is the status alone when nothing was lost.
  EXPECT_EQ(Session->Response(), "0");
}

TEST_F(FilesTest, StalledDownloadIsGivenUpAndNamed) {
  TTempFolder Temp;
  ASSERT_TRUE(Session->SetDownloadDefs(Temp.Path(), false));
  OpenPage("/security/link?href=/download/stall");
  ASSERT_TRUE(Session->LinkClick(-1, "", false, "Get", true, true, false)) << Session->LastError();
  // Under way: asked, as the notice may be read together with a later answer.
  ASSERT_TRUE(WaitUntil(
      [] {
        bool Running = false;
        return Session->DownloadStatus(Running) && Running;
      },
      10000, PauseWithMessages));
  // Given up within the stall limit and a little more, not when the server gives up (120 s).
  bool Running = true;
  EXPECT_TRUE(WaitUntil([&] { return Session->DownloadStatus(Running) && !Running; },
                        (DownloadStallSecondsForTests + 10) * 1000, PauseWithMessages));
  const std::vector<std::string> Lost = Session->TakeLostDownloads();
  ASSERT_EQ(Lost.size(), 1u);
  EXPECT_EQ(Lost[0], "The download of \"" + Temp.File("stalled.bin") +
                         "\" was given up and is not saved: no data arrived for " +
                         std::to_string(DownloadStallSecondsForTests) + " s");
  EXPECT_TRUE(Session->TakeLostDownloads().empty()) << "reported once";
  EXPECT_FALSE(FileExists(Temp.File("stalled.bin")));
}

// A download the last page began just before the session ends is saved whole: the client waits
// for it after EXIT, and a client that does not wait leaves Helmview to finish it alone.
TEST(SessionDownloads, DownloadBegunJustBeforeExitIsSavedWhole) {
  TFixtureServer Server;
  ASSERT_TRUE(Server.Start());
  for (const bool ClientWaits : {true, false}) {
    SCOPED_TRACE(ClientWaits ? "CloseCEF" : "destroyed at once");
    TTempFolder Temp;
    std::string Error;
    TCEFObject* Session = CreateSession(HelmviewFolder(), Error);
    ASSERT_NE(Session, nullptr) << Error;
    ASSERT_TRUE(Session->SetDownloadDefs(Temp.Path(), false));
    ASSERT_TRUE(Session->Open(Server.Url("/downloads.html"))) << Session->LastError();
    ASSERT_TRUE(Session->LinkClick(-1, "", false, "Slow", true, true, false));
    ASSERT_TRUE(WaitUntil(
        [&] {
          bool Running = false;
          return Session->DownloadStatus(Running) && Running;
        },
        10000, PauseWithMessages));
    const uint32_t Pid = Session->ProcessId();
    if (ClientWaits) {
      ASSERT_TRUE(Session->CloseCEF());
      EXPECT_TRUE(FileExists(Temp.File("slow.bin")));
      EXPECT_TRUE(Session->TakeLostDownloads().empty());
    }
    delete Session;
    ASSERT_TRUE(WaitUntil([&] { return !ProcessAlive(Pid); }, 30000, PauseWithMessages));
    ASSERT_TRUE(FileExists(Temp.File("slow.bin")));
    EXPECT_EQ(fs::file_size(Temp.File("slow.bin")), 262144u);
  }
}

TEST_F(FilesTest, SnapshotsInTheFourFormats) {
  OpenPage("/forms.html");
  TTempFolder Temp;
  struct TCase {
    std::string Name;
    int Format;
    std::string Kind;
  } Cases[] = {{"shot.bmp", SNAPSHOT_BMP, "BMP"},
               {"shot.jpg", SNAPSHOT_JPEG, "JPEG"},
               {"shot.png", SNAPSHOT_PNG, "PNG"},
               {"shot.gif", SNAPSHOT_GIF, "GIF"},
               {"other.png", 7, "BMP"}}; // any other format is BMP; the name is kept
  int Width = 0, Height = 0;
  for (const auto& C : Cases) {
    ASSERT_TRUE(Session->Snapshot(Temp.File(C.Name), C.Format, false, false))
        << C.Name << ": " << Session->LastError();
    TImageInfo Info = ReadImageInfo(Temp.File(C.Name));
    EXPECT_EQ(Info.Format, C.Kind) << C.Name;
    if (C.Kind == "BMP") {
      EXPECT_EQ(Info.BitsPerPixel, 24) << C.Name;
    }
    if (Width == 0) {
      Width = Info.Width;
      Height = Info.Height;
      EXPECT_GT(Width, 100);
      EXPECT_GT(Height, 100);
    }
    EXPECT_EQ(Info.Width, Width) << C.Name;
    EXPECT_EQ(Info.Height, Height) << C.Name;
  }
  // Maximised for the capture: the whole (larger) offscreen screen.
  ASSERT_TRUE(Session->Snapshot(Temp.File("max.png"), SNAPSHOT_PNG, true, false))
      << Session->LastError();
  TImageInfo Max = ReadImageInfo(Temp.File("max.png"));
  EXPECT_GT(Max.Width, Width);
  EXPECT_GT(Max.Height, Height);
}

TEST_F(FilesTest, SnapshotNamesFoldersAndErrors) {
  TTempFolder Temp;
  const std::string Shot = Temp.File("x/y/z/shot.png"); // the chain does not exist yet
  ASSERT_TRUE(Session->Snapshot(Shot, SNAPSHOT_PNG, false, false)) << Session->LastError();
  ASSERT_TRUE(Session->Snapshot(Shot, SNAPSHOT_PNG, false, false)) << Session->LastError();
  EXPECT_EQ(ReadImageInfo(Temp.File("x/y/z/shot(1).png")).Format, "PNG");
  auto FirstSize = fs::file_size(Shot);
  ASSERT_TRUE(Session->Snapshot(Shot, SNAPSHOT_BMP, false, true)) << Session->LastError();
  EXPECT_EQ(ReadImageInfo(Shot).Format, "BMP") << "overwrite replaces the file";
  EXPECT_NE(fs::file_size(Shot), FirstSize);
  EXPECT_FALSE(FileExists(Temp.File("x/y/z/shot(2).png")));

  EXPECT_FALSE(Session->Snapshot("", SNAPSHOT_PNG, false, false));
  EXPECT_EQ(Session->LastError(), "ERROR:  Filename is empty");

  // A folder below a regular file cannot be created.
  std::ofstream(Temp.File("plainfile")) << "x";
  EXPECT_FALSE(Session->Snapshot(Temp.File("plainfile/sub/shot.png"), SNAPSHOT_PNG, false, false));
  EXPECT_EQ(Session->LastError(),
            "ERROR:  Can't create folder \"" + Temp.File("plainfile/sub") + "\"");
}

TEST_F(FilesTest, CredentialsTravelWholeAndEnciphered) {
  const std::string User = "a user, \"quoted\"", Password = "p,w d\"";
  ASSERT_TRUE(Session->SetAuthParam(false, User, Password)) << Session->LastError();
  const std::string Command = SentCommand(*Session);
  ASSERT_EQ(Command.rfind("SETAUTHPARAM 0,", 0), 0u) << Command;
  EXPECT_EQ(Command.find(Password), std::string::npos) << "the password travels in the clear";
  std::string Plain;
  ASSERT_TRUE(DecryptText(Command.substr(15), Plain, LogonKey()));
  EXPECT_EQ(CommaTextSplit(Plain), (std::vector<std::string>{User, Password}));
}

TEST_F(FilesTest, BasicAuthenticationWithAutologon) {
  ASSERT_TRUE(Session->SetAuthParam(true, "kvuser", "kvpass")) << Session->LastError();
  OpenPage("/auth/area");
  std::string Html;
  ASSERT_TRUE(Session->GetHTML(-1, Html)) << Session->LastError();
  EXPECT_NE(Html.find("Welcome, kvuser"), std::string::npos) << Html;
}

} // namespace
