// The real Helmview driven through the command exchange against the fixture site.
#include "CoreApi.h"
#include "uCipherKeys.h"
#include "uExchange.h"
#include "uFixtureServer.h"
#include "uHelmviewClient.h"
#include "uSimpleCrypt.h"
#include "uStringLists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// What a folder holds, for a failure's message.
std::string Listing(const fs::path& Folder) {
  std::string Text = Folder.string() + " holds:";
  std::error_code Error;
  for (const auto& Entry : fs::directory_iterator(Folder, Error))
    Text += " \"" + Entry.path().filename().string() + "\"";
  return Text;
}

bool Contains(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// Width and height read from the file's own header, whatever its name says.
struct TImageInfo {
  std::string Kind;
  int Width = 0, Height = 0, Bits = 0;
};

uint32_t LE(const std::string& D, size_t At, int Bytes) {
  uint32_t V = 0;
  for (int I = Bytes - 1; I >= 0; --I)
    V = V << 8 | uint8_t(D[At + I]);
  return V;
}
uint32_t BE(const std::string& D, size_t At, int Bytes) {
  uint32_t V = 0;
  for (int I = 0; I < Bytes; ++I)
    V = V << 8 | uint8_t(D[At + I]);
  return V;
}

TImageInfo ImageInfo(const fs::path& Path) {
  const std::string D = ReadFile(Path);
  TImageInfo Info;
  if (D.size() > 30 && D.compare(0, 2, "BM") == 0) {
    Info = {"BMP", int(LE(D, 18, 4)), int(LE(D, 22, 4)), int(LE(D, 28, 2))};
  } else if (D.size() > 24 && D.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    Info = {"PNG", int(BE(D, 16, 4)), int(BE(D, 20, 4)), 0};
  } else if (D.size() > 10 && (D.compare(0, 6, "GIF89a") == 0 || D.compare(0, 6, "GIF87a") == 0)) {
    Info = {"GIF", int(LE(D, 6, 2)), int(LE(D, 8, 2)), 0};
  } else if (D.size() > 4 && uint8_t(D[0]) == 0xFF && uint8_t(D[1]) == 0xD8) {
    Info.Kind = "JPEG";
    for (size_t I = 2; I + 9 < D.size();) { // walk the segments up to the frame header
      if (uint8_t(D[I]) != 0xFF)
        break;
      const uint8_t Marker = uint8_t(D[I + 1]);
      if (Marker == 0xC0 || Marker == 0xC1 || Marker == 0xC2) {
        Info.Height = int(BE(D, I + 5, 2));
        Info.Width = int(BE(D, I + 7, 2));
        break;
      }
      I += 2 + BE(D, I + 2, 2);
    }
  }
  return Info;
}

class HelmviewExchange : public ::testing::Test {
protected:
  static inline TFixtureServer* Server = nullptr;
  static inline THelmviewClient* Client = nullptr;
  static inline fs::path Work;

  static void SetUpTestSuite() {
    Work = fs::path(TempFolder()) / "work";
    fs::create_directories(Work);
    Server = new TFixtureServer;
    ASSERT_TRUE(Server->Start()) << Server->LastError();
    Client = new THelmviewClient;
    ASSERT_TRUE(Client->Start(KV_HELMVIEW)) << Client->LastError();
  }
  static void TearDownTestSuite() {
    delete Client;
    delete Server;
  }
  void SetUp() override { ASSERT_NE(Client->CEFWin(), 0u); }

  static std::string Ask(const std::string& Command) { return Client->Ask(Command); }
  // A command whose load ends with the ready answer.
  static void Load(const std::string& Command, const std::string& Expected = "") {
    if (!Expected.empty()) {
      ASSERT_EQ(Ask(Command), Expected) << Command;
      ASSERT_TRUE(Client->WaitFor(CEF_READY)) << Command << ": no ready answer";
    } else {
      ASSERT_EQ(Ask(Command), CEF_READY) << Command;
    }
  }
  static std::string Url(const std::string& Path) { return Server->Url(Path); }
  // The download status, past the notices and answers before it (their texts are added to
  // Skipped). The exchange has one answer file, so a notice written just after another answer is
  // also read in that answer's place: a status hidden that way is asked for again.
  static std::string DownloadStatus(int WaitMs, std::string* Skipped = nullptr) {
    for (int Try = 0; Try < 5; ++Try) {
      if (!Client->Send("DOWNLOADSTATUS"))
        return "<not sent: " + Client->LastError() + ">";
      std::string Answer;
      while (Client->NextAnswer(Answer, WaitMs)) {
        if (Answer == "0" || Answer == "-1")
          return Answer;
        if (Skipped)
          *Skipped += " \"" + Answer + "\"";
      }
    }
    return "<no status>";
  }
};

TEST_F(HelmviewExchange, CommandWordsAndUnreadableCommands) {
  EXPECT_EQ(Ask("bogus 1,2"), "ERROR| Unknown command \"BOGUS\"");
  EXPECT_EQ(Ask("windowlock 0"), CEF_READY); // any letter case
  ASSERT_TRUE(Client->SendRaw("not a cipher text"));
  std::string Answer;
  ASSERT_TRUE(Client->NextAnswer(Answer)) << Client->LastError();
  EXPECT_EQ(Answer, "ERROR| Unknown command \"Empty command\"");
  EXPECT_EQ(Client->LastAnswerSeq(), Client->LastCommand());
  // A command announced again, or under another number than its own, is not run twice.
  ASSERT_TRUE(Client->Send("FRAMECOUNT"));
  ASSERT_TRUE(PostMessage(Client->CEFWin(), WM_CEF_EXCHANGE, 1, LPARAM(Client->LastCommand())));
  ASSERT_TRUE(PostMessage(Client->CEFWin(), WM_CEF_EXCHANGE, 1, 0));
  ASSERT_TRUE(Client->NextAnswer(Answer)) << Client->LastError();
  EXPECT_EQ(Answer, "0");
  EXPECT_EQ(Ask("CONSOLEMSG 1").find("Helmview dropped a command") != std::string::npos, true);
}

TEST_F(HelmviewExchange, OpenAnswersReadyAndScriptsAnswer) {
  Load("OPEN " + Url("/forms.html"));
  EXPECT_EQ(Ask("FRAMECOUNT"), "0");
  EXPECT_EQ(Ask("GETHTML 5"), "ERROR|Frame is not found\r\n");
  const std::string Html = Ask("GETHTML -1");
  EXPECT_TRUE(Contains(Html, "name=\"fruits\"")) << Html.substr(0, 200);
  // A value with a backslash, quotes and a comma arrives unchanged.
  const std::string Value = "a \\ \"quoted\", value";
  EXPECT_EQ(Ask("SETFORMELEMENT " + CommaTextJoin({"-1", "main", "user", "0", "0", Value})), "OK");
  EXPECT_TRUE(Contains(Ask("GETFORMS -1"), "0|main|0|user|INPUT|text|" + Value + "\r\n\f\r\n"));
}

// Nothing the page runs can answer: the interface the commands' scripts use lives in
// Helmview's own world, and what the page calls by that name reaches nothing.
TEST_F(HelmviewExchange, PageScriptsCannotAnswer) {
  Load("OPEN data:text/html,<p>x</p><script>"
       "window.forge = function () { try { myextension.sendresulttobrowser('forged', "
       "'framecount'); } catch (e) {} "
       "try { window.postMessage({ helmviewbridge: ['r', 'forged', 'framecount'] }, '*'); } "
       "catch (e) {} };"
       "forge(); setInterval(forge, 5);</script>");
  for (int I = 0; I < 20; ++I)
    ASSERT_EQ(Ask("FRAMECOUNT"), "0");
  // A page that defines the name itself changes nothing either.
  Load("OPEN data:text/html,<script>window.myextension = null;</script>");
  EXPECT_EQ(Ask("FRAMECOUNT"), "0");
  // Every answer named the command it answered.
  EXPECT_EQ(Client->LastAnswerSeq(), Client->LastCommand());
}

TEST_F(HelmviewExchange, LinkClickedInsideAFrameEndsWithReady) {
  Load("OPEN " + Url("/frames.html"));
  EXPECT_EQ(Ask("FRAMECOUNT"), "2");
  Load("LINKCLICK 0,,0,Next in frame,1,1,", "OK");
  EXPECT_TRUE(Contains(Ask("GETHTML 0"), "Left frame, second page"));
}

TEST_F(HelmviewExchange, PopupsAndTargetedPostsLoadInTheOneBrowser) {
  Load("OPEN " + Url("/popup.html"));
  Load("LINKCLICK -1,blank-target,0,,0,0,", "OK");
  EXPECT_TRUE(Contains(Ask("GETHTML -1"), "<h1 id=\"name\">blank-target</h1>"));
  Load("OPEN " + Url("/popup.html"));
  Load("SUBMITFORM -1,targeted", "OK");
  const std::string Echo = Ask("GETHTML -1");
  EXPECT_TRUE(Contains(Echo, "<p id=\"method\">POST</p>")) << Echo;
  EXPECT_TRUE(Contains(Echo, "<li>field=posted</li>")) << Echo;
}

TEST_F(HelmviewExchange, RequestsCarryTheReferrer) {
  Load("OPEN " + Url("/forms.html"));
  Load("SUBMITFORM -1,main", "OK");
  EXPECT_TRUE(Contains(Ask("GETHTML -1"), "<p id=\"referer\">" + Url("/forms.html") + "</p>"));
}

TEST_F(HelmviewExchange, ConsoleMessagesAreCollectedUntilCleared) {
  Load("OPEN " + Url("/throws.html"));
  const std::string First = Ask("CONSOLEMSG 0");
  EXPECT_TRUE(Contains(First, "fixture page failure")) << First;
  EXPECT_TRUE(Contains(First, "\r\nsource: " + Url("/throws.html") + "; \nline: ")) << First;
  EXPECT_EQ(Ask("CONSOLEMSG 1"), First);
  EXPECT_EQ(Ask("CONSOLEMSG 0"), "");
}

TEST_F(HelmviewExchange, DownloadsFollowTheNamingRules) {
  const fs::path Folder = Work / "downloads" / "deep";
  // Each download ends before the next begins, and a second copy of its notice is not taken
  // for the next one's.
  auto Download = [&](const std::string& Link) {
    ASSERT_TRUE(Client->Send("LINKCLICK -1," + Link + ",0,,0,0,"));
    ASSERT_TRUE(Client->WaitFor("Download Completed")) << Link << ": " << Client->LastError();
    EXPECT_EQ(DownloadStatus(5000), "0") << Link;
  };
  EXPECT_EQ(Ask("DOWNLOADDEFS " + CommaTextJoin({Folder.string(), "0"})), CEF_READY);
  Load("OPEN " + Url("/downloads.html"));
  Download("/download/named");
  Download("/download/named");
  EXPECT_EQ(ReadFile(Folder / "report.txt"), "named download\n") << Listing(Folder);
  EXPECT_EQ(ReadFile(Folder / "report(1).txt"), "named download\n") << Listing(Folder);
  Download("/download/unnamed");
  EXPECT_TRUE(fs::exists(Folder / "unnamed")) << Listing(Folder); // named after the address
  EXPECT_EQ(Ask("DOWNLOADDEFS " + CommaTextJoin({Folder.string(), "1"})), CEF_READY);
  Download("/download/named");
  EXPECT_FALSE(fs::exists(Folder / "report(2).txt")) << Listing(Folder);
  // A download that takes a while reports "-1" while it runs.
  ASSERT_TRUE(Client->Send("LINKCLICK -1,/download/slow,0,,0,0,"));
  bool SawRunning = false;
  std::string Skipped;
  for (int I = 0; I < 200 && !SawRunning; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SawRunning = DownloadStatus(1000, &Skipped) == "-1";
  }
  EXPECT_TRUE(SawRunning) << "answers besides the status:" << Skipped << "; " << Listing(Folder);
  ASSERT_TRUE(Client->WaitFor("Download Completed", 30000));
  EXPECT_EQ(fs::file_size(Folder / "slow.bin"), 262144u);
  EXPECT_EQ(DownloadStatus(5000), "0");
  // A report asked for when nothing was lost is the status alone.
  EXPECT_EQ(Ask("DOWNLOADSTATUS 1"), "0");
}

TEST_F(HelmviewExchange, LogonWithStoredCredentials) {
  std::string Credentials;
  ASSERT_TRUE(EncryptText("kvuser,kvpass", Credentials, LogonKey()));
  EXPECT_EQ(Ask("SETAUTHPARAM 1," + Credentials), CEF_READY);
  Load("OPEN " + Url("/auth/one"));
  EXPECT_TRUE(Contains(Ask("GETHTML -1"), "Welcome, kvuser"));
  // Credentials the server refuses end the load with its refusal instead of asking forever.
  // (Another origin, so that the engine has no accepted credentials of its own to send.)
  ASSERT_TRUE(EncryptText("kvuser,wrong", Credentials, LogonKey()));
  const std::string Two = "http://localhost:" + std::to_string(Server->Port()) + "/auth/two";
  EXPECT_EQ(Ask("SETAUTHPARAM 1," + Credentials + "," + Two), CEF_READY);
  Load("OPEN " + Two);
  const std::string Refused = Ask("GETHTML -1");
  EXPECT_TRUE(Contains(Refused, "<title>Denied</title>")) << Refused;
  EXPECT_FALSE(Contains(Refused, "Welcome")) << Refused;
}

TEST_F(HelmviewExchange, SnapshotsInEveryFormat) {
  Load("OPEN " + Url("/forms.html"));
  struct TCase {
    const char* Name;
    int Format;
    const char* Kind;
  };
  const TCase Cases[] = {{"shot.bmp", 0, "BMP"},
                         {"shot.jpg", 1, "JPEG"},
                         {"shot.png", 2, "PNG"},
                         {"shot.gif", 3, "GIF"},
                         {"seven.png", 7, "BMP"}};
  const fs::path Folder = Work / "shots" / "a" / "b"; // created on the way
  for (const TCase& C : Cases) {
    const fs::path File = Folder / C.Name;
    ASSERT_EQ(Ask("SNAPSHOT " + CommaTextJoin({File.string(), std::to_string(C.Format), "0", "0"})),
              "OK")
        << C.Name;
    const TImageInfo Info = ImageInfo(File);
    EXPECT_EQ(Info.Kind, C.Kind) << C.Name;
    EXPECT_EQ(Info.Width, 647) << C.Name;
    EXPECT_EQ(Info.Height, 358) << C.Name;
    if (Info.Kind == "BMP") {
      EXPECT_EQ(Info.Bits, 24) << C.Name;
    }
  }
  // Taken names get a counter unless overwriting is asked for.
  const std::string Png = (Folder / "shot.png").string();
  EXPECT_EQ(Ask("SNAPSHOT " + CommaTextJoin({Png, "2", "0", "0"})), "OK");
  EXPECT_TRUE(fs::exists(Folder / "shot(1).png"));
  EXPECT_EQ(Ask("SNAPSHOT " + CommaTextJoin({Png, "2", "0", "1"})), "OK");
  EXPECT_FALSE(fs::exists(Folder / "shot(2).png"));
  // Maximised for the capture: the whole offscreen screen.
  EXPECT_EQ(Ask("SNAPSHOT " + CommaTextJoin({(Folder / "max.png").string(), "2", "1", "0"})), "OK");
  EXPECT_GT(ImageInfo(Folder / "max.png").Width, 647);
  EXPECT_EQ(Ask("SNAPSHOT ,2,0,0"), "ERROR| Filename is empty");
  const fs::path Blocker = Work / "blocker";
  std::ofstream(Blocker) << "a file, not a folder";
  EXPECT_EQ(Ask("SNAPSHOT " + (Blocker / "sub" / "x.png").string() + ",2,0,0"),
            "ERROR| Can't create folder \"" + (Blocker / "sub").string() + "\"");
}

// Last: the session ends.
TEST_F(HelmviewExchange, ZExitAnswersReadyAndEnds) {
  EXPECT_EQ(Ask("EXIT"), CEF_READY);
  uint32_t Code = 0;
  EXPECT_TRUE(Client->WaitForExit(Code, 20000));
  EXPECT_EQ(Code, 0u);
  EXPECT_TRUE(fs::exists(fs::path(TempFolder()) / "Helmview.ini"));
}

// After the shared session has ended: a Helmview whose client is gone without ending the session
// (the host died) closes itself, locked window or not.
TEST(HelmviewOrphan, EndsWhenItsClientWindowIsGone) {
  THelmviewClient Orphaned;
  ASSERT_TRUE(Orphaned.Start(KV_HELMVIEW)) << Orphaned.LastError();
  ASSERT_EQ(Orphaned.Ask("WINDOWLOCK 1"), CEF_READY);
  Orphaned.DropWindow();
  uint32_t Code = 1;
  EXPECT_TRUE(Orphaned.WaitForExit(Code, 15000));
  EXPECT_EQ(Code, 0u);
}

} // namespace

int main(int argc, char** argv) {
  // A temporary folder of its own, shared with the Helmview it starts, so parallel runs never
  // meet in exchange files, engine profile or window placement.
  char Template[] = "/tmp/kvhelmview.XXXXXX";
  if (!mkdtemp(Template))
    return 2;
  setenv("TMPDIR", Template, 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int Result = RUN_ALL_TESTS();
  std::error_code Ignored;
  fs::remove_all(Template, Ignored);
  return Result;
}
