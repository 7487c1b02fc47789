// What a page or a server controls must not reach beyond what the user allowed: download names
// stay bare names inside the download folder, stored credentials go only to the origin the task
// opened, and a logon nobody can answer fails the load at once.
#include "CoreApi.h"
#include "uSessionTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Text as one query parameter: everything but letters, digits and "-._~" percent-encoded.
std::string Percent(const std::string& Text) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Result;
  for (unsigned char C : Text) {
    if (isalnum(C) || C == '-' || C == '.' || C == '_' || C == '~') {
      Result += char(C);
    } else {
      Result += '%';
      Result += Hex[C >> 4];
      Result += Hex[C & 15];
    }
  }
  return Result;
}

class SecurityTest : public TSessionTest {
protected:
  // OPEN through the raw exchange: the first answer, the ready answer or an error answer.
  static std::string OpenAnswer(const std::string& Address) {
    int Count = 0;
    EXPECT_TRUE(Session->GetFrameCount(Count)); // the answer before is a number, never this one
    if (!RawCommand(*Session, "OPEN " + Address, true, 30000))
      return "<no answer>";
    return Session->Response();
  }
  // The guarded requests the server saw since the last call: "host path authorization" lines.
  static std::string Seen() {
    OpenPage("/security/seen");
    std::string Text;
    EXPECT_TRUE(Session->GetText(-1, Text)) << Session->LastError();
    return Text;
  }
  static std::string Origin(const std::string& Host) {
    return "http://" + Host + ":" + std::to_string(Server->Port());
  }
};

// Every regular file and folder below Root, relative to it.
std::set<std::string> Tree(const std::string& Root) {
  std::set<std::string> Result;
  for (const auto& Entry : fs::recursive_directory_iterator(Root))
    Result.insert(fs::relative(Entry.path(), Root).string());
  return Result;
}

TEST_F(SecurityTest, HostileDownloadNamesStayInsideTheFolder) {
  const std::string Long(300, 'n');
  struct TCase {
    std::string Address; // below the fixture server
    std::string Expected;
  } Cases[] = {
      {"/security/named?cd=" + Percent("attachment; filename=\"../../up2.txt\""), "up2.txt"},
      {"/security/named?cd=" + Percent("attachment; filename=\"../up1.txt\""), "up1.txt"},
      {"/security/named?cd=" + Percent("attachment; filename*=UTF-8''..%2F..%2Fencoded.txt"),
       "encoded.txt"},
      {"/security/named?cd=" + Percent("attachment; filename=\"..%2Fplain.txt\""), "plain.txt"},
      {"/security/named?cd=" + Percent("attachment; filename=\"/abs/x/absolute.txt\""),
       "absolute.txt"},
      {"/security/named?cd=" + Percent("attachment; filename=\"a/b/sub.txt\""), "sub.txt"},
      {"/security/named?cd=" + Percent("attachment; filename*=UTF-8''a%5Cb%5Cback.txt"),
       "back.txt"},
      {"/security/named?cd=" + Percent("attachment; filename=\".\""), "DownloadedFile"},
      {"/security/named?cd=" + Percent("attachment; filename=\"..\""), "DownloadedFile(1)"},
      {"/security/named?cd=" + Percent("attachment; filename=\"\""), "named"},
      {"/security/named?cd=" + Percent("attachment; filename=\".bashrc\""), "bashrc"},
      {"/security/named?cd=" + Percent("attachment; filename=\"" + Long + ".txt\""),
       std::string(196, 'n') + ".txt"},
      {"/security/named?cd=" + Percent("attachment; filename=\"ctl\x01name.txt\""), "ctl_name.txt"},
      // No name from the server: the engine takes the address's last part.
      {"/security/bare/..%2F..%2Faddress.txt", "address.txt"},
      {"/security/bare/%2Eprofile", "profile"},
      // The page names the download itself.
      {"/security/bare/plain&download=" + Percent("../../attribute.txt"), "attribute.txt"},
  };
  TTempFolder Temp;
  const std::string Folder = Temp.File("a/b/downloads");
  fs::create_directories(Folder); // so that anything new below Temp is written by a download
  ASSERT_TRUE(Session->SetDownloadDefs(Folder, false)) << Session->LastError();
  std::set<std::string> Expected;
  for (const TCase& C : Cases) {
    const std::set<std::string> Before = Tree(Temp.Path());
    const size_t Attribute = C.Address.find("&download=");
    OpenPage("/security/link?href=" + Percent(C.Address.substr(0, Attribute)) +
             (Attribute == std::string::npos ? "" : C.Address.substr(Attribute)));
    // As a task step waits: for the click's load, then until no download runs (its notices may
    // come before or after the load's end).
    ASSERT_TRUE(Session->LinkClick(-1, "", false, "Get", true, true, true))
        << C.Address << ": " << Session->LastError();
    bool Running = true;
    ASSERT_TRUE(WaitUntil([&] { return Session->DownloadStatus(Running) && !Running; }, 60000,
                          PauseWithMessages))
        << C.Address << ": " << Session->LastError();
    std::set<std::string> New;
    for (const std::string& Path : Tree(Temp.Path()))
      if (!Before.count(Path))
        New.insert(Path);
    ASSERT_EQ(New.size(), 1u) << C.Address << ": " << ::testing::PrintToString(New);
    const fs::path Written = fs::path(Temp.Path()) / *New.begin();
    EXPECT_EQ(Written.parent_path().string(), Folder) << C.Address;
    const std::string Name = Written.filename().string();
    EXPECT_EQ(ReadWholeFile(Written.string()), "hostile download\n") << C.Address;
    EXPECT_EQ(Name, C.Expected) << C.Address;
  }
}

} // namespace

namespace {

const std::string Authorized = "Basic a3Z1c2VyOmt2cGFzcw=="; // kvuser:kvpass

// The lines of Seen about Host.
std::vector<std::string> LinesOf(const std::string& Seen, const std::string& Host) {
  std::vector<std::string> Lines;
  size_t At = 0;
  while (At < Seen.size()) {
    size_t End = Seen.find('\n', At);
    if (End == std::string::npos)
      End = Seen.size();
    std::string Line = Seen.substr(At, End - At);
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.rfind(Host + " ", 0) == 0)
      Lines.push_back(Line);
    At = End + 1;
  }
  return Lines;
}

TEST_F(SecurityTest, StoredCredentialsGoOnlyToTheOpenedOrigin) {
  ASSERT_TRUE(Session->SetAuthParam(true, "kvuser", "kvpass")) << Session->LastError();
  Seen();
  const std::string Port = std::to_string(Server->Port());
  // A page of the opened origin frames a page of another origin; both ask for a logon.
  const std::string Answer =
      OpenAnswer(Origin("127.0.0.1") + "/security/guarded/First/page?frame=" +
                 Percent(Origin("localhost") + "/security/guarded/Second/inner"));
  EXPECT_EQ(Answer, "ERROR| Host localhost:" + Port +
                        " asks for a logon (realm \"Second\") that cannot be answered: the stored "
                        "credentials are only for http://127.0.0.1:" +
                        Port + ", and there is no screen to ask the user");
  const std::string Log = Seen();
  const auto First = LinesOf(Log, "127.0.0.1:" + Port);
  const auto Second = LinesOf(Log, "localhost:" + Port);
  ASSERT_FALSE(First.empty()) << Log;
  EXPECT_EQ(First.back(), "127.0.0.1:" + Port + " /security/guarded/First/page " + Authorized)
      << Log;
  ASSERT_FALSE(Second.empty()) << "the framed page was never asked for\n" << Log;
  for (const std::string& Line : Second)
    EXPECT_EQ(Line, "localhost:" + Port + " /security/guarded/Second/inner -") << Log;

  // A redirect within the opened origin keeps the credentials.
  OpenPage("/redirect?to=/security/guarded/Redirected/page");
  std::string Html;
  ASSERT_TRUE(Session->GetHTML(-1, Html)) << Session->LastError();
  EXPECT_NE(Html.find("Welcome to Redirected"), std::string::npos) << Html;
}

TEST_F(SecurityTest, HeadlessLogonWithoutCredentialsFailsAtOnce) {
  const std::string Port = std::to_string(Server->Port());
  struct TCase {
    bool AutoLogon;
    std::string User, Realm, Why;
  } Cases[] = {
      {false, "kvuser", "Manual", "autologon is off"},
      {true, "", "Nobody", "no user name is stored"},
  };
  for (const TCase& C : Cases) {
    ASSERT_TRUE(Session->SetAuthParam(C.AutoLogon, C.User, "kvpass")) << Session->LastError();
    Seen();
    EXPECT_EQ(OpenAnswer(Origin("127.0.0.1") + "/security/guarded/" + C.Realm + "/page"),
              "ERROR| Host 127.0.0.1:" + Port + " asks for a logon (realm \"" + C.Realm +
                  "\") that cannot be answered: " + C.Why +
                  ", and there is no screen to ask the user");
    // No credentials went out, and the session goes on.
    for (const std::string& Line : LinesOf(Seen(), "127.0.0.1:" + Port))
      EXPECT_EQ(Line, "127.0.0.1:" + Port + " /security/guarded/" + C.Realm + "/page -");
  }
}

TEST_F(SecurityTest, RetryLimitCountsPerChallenge) {
  ASSERT_TRUE(Session->SetAuthParam(true, "kvuser", "kvpass")) << Session->LastError();
  Seen();
  // Four protected frames, four challenges, each answered once.
  std::string Page = "/security/frames?src=/security/guarded/R1/a";
  for (const char* Realm : {"R2", "R3", "R4"})
    Page += "&src=" + Percent(Origin("127.0.0.1") + "/security/guarded/" + Realm + "/a");
  OpenPage(Page);
  for (int Frame = 0; Frame < 4; ++Frame) {
    std::string Text;
    ASSERT_TRUE(Session->GetText(Frame, Text)) << Session->LastError();
    EXPECT_NE(Text.find("Welcome to R" + std::to_string(Frame + 1)), std::string::npos)
        << "frame " << Frame << ": " << Text;
  }
  // Refused credentials are still offered only a few times before the load ends.
  ASSERT_TRUE(Session->SetAuthParam(true, "kvuser", "wrong")) << Session->LastError();
  Seen();
  OpenPage("/security/guarded/Wrong/page");
  const auto Lines = LinesOf(Seen(), "127.0.0.1:" + std::to_string(Server->Port()));
  EXPECT_GE(Lines.size(), 2u);
  EXPECT_LE(Lines.size(), 4u);
}

// The commands' scripts answer through an interface of Helmview's own world: a page that calls
// that interface by its name, posts what looks like its messages, or takes the name for itself
// reaches nothing, and the commands keep their own answers.
TEST_F(SecurityTest, APageThatForgesAnswersOrTakesTheBridgeNameCannotAnswer) {
  const std::string Forger =
      "data:text/html,<p>x</p><script>"
      "window.forge = function () { try { myextension.sendresulttobrowser('forged', "
      "'framecount'); } catch (e) {} "
      "try { window.postMessage({ helmviewbridge: ['r', 'forged', 'framecount'] }, '*'); } "
      "catch (e) {} };"
      "forge(); setInterval(forge, 5);</script>";
  const std::string Taker = "data:text/html,<script>window.myextension = null;</script>";
  for (const std::string& Page : {Forger, Taker}) {
    ASSERT_TRUE(Session->Open(Page)) << Session->LastError();
    for (int I = 0; I < 20; ++I) {
      int Count = -1;
      ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
      ASSERT_EQ(Session->Response(), "0") << Page;
    }
    std::string Html;
    ASSERT_TRUE(Session->GetHTML(-1, Html)) << Session->LastError();
    EXPECT_NE(Html, "forged");
    EXPECT_NE(Html.find("<script>"), std::string::npos) << Html;
  }
}

TEST_F(SecurityTest, RefusedPopUpsAreNotedInTheConsole) {
  // The advertisement frame of the other origin opens a page three times without a click.
  OpenPage("/hostile/login");
  PauseWithMessages(1500);
  int Count = 0;
  ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 0", true, 10000));
  const std::string Console = Session->Response();
  const std::string Note = "Refused a pop-up asked for on " + Url("/hostile/login") +
                           ": no action of the task opened it";
  size_t Notes = 0;
  for (size_t At = Console.find(Note); At != std::string::npos; At = Console.find(Note, At + 1))
    ++Notes;
  EXPECT_EQ(Notes, 3u) << Console;
  // The window still shows the page the task opened.
  std::string Text;
  ASSERT_TRUE(Session->GetText(-1, Text)) << Session->LastError();
  EXPECT_EQ(Text.find("Please log on again"), std::string::npos) << Text;

  // A frame that asks for pop-up after pop-up gets some asked for while the task clicks: they
  // are refused all the same, as another origin asked for them.
  OpenPage("/hostile/login?frame=racer");
  ASSERT_TRUE(Session->ButtonClick(-1, "tools", "nothing", false)) << Session->LastError();
  PauseWithMessages(2000);
  ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 1", true, 10000));
  const std::string Raced = Session->Response();
  EXPECT_NE(Raced.find("it was asked for by http://localhost:" + std::to_string(Server->Port()) +
                       ", not by the window's page (http://127.0.0.1:" +
                       std::to_string(Server->Port()) + ")"),
            std::string::npos)
      << Raced.substr(0, 3000);
  ASSERT_TRUE(Session->GetText(-1, Text)) << Session->LastError();
  EXPECT_EQ(Text.find("Please log on again"), std::string::npos) << Text;
}

} // namespace
