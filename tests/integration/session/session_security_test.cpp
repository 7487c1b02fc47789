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
  };
  TTempFolder Temp;
  const std::string Folder = Temp.File("a/b/downloads");
  fs::create_directories(Folder); // so that anything new below Temp is written by a download
  ASSERT_TRUE(Session->SetDownloadDefs(Folder, false)) << Session->LastError();
  std::set<std::string> Expected;
  for (const TCase& C : Cases) {
    const std::set<std::string> Before = Tree(Temp.Path());
    OpenPage("/security/link?href=" + Percent(C.Address));
    ASSERT_TRUE(Session->LinkClick(-1, "", false, "Get", true, true, false))
        << C.Address << ": " << Session->LastError();
    ASSERT_TRUE(WaitUntil([] { return Session->Response() == "Download Completed"; }, 15000))
        << C.Address << ": last answer " << Session->Response();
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
