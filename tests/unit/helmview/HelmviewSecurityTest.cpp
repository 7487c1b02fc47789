// The rules that keep pages and servers inside what the user allowed, on their own: the bare
// download name, and which logon requests the stored credentials answer.
#include "uAuthentication.h"
#include "uCipherKeys.h"
#include "uDownloads.h"
#include "uSimpleCrypt.h"

#include <QApplication>
#include <QAuthenticator>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

std::string Repeat(const std::string& Text, int Count) {
  std::string Result;
  for (int I = 0; I < Count; ++I)
    Result += Text;
  return Result;
}

TEST(DownloadName, IsABareSafeName) {
  const std::string E = "\xC3\xA9";             // two bytes in UTF-8
  const std::string Smile = "\xF0\x9F\x98\x80"; // a surrogate pair in UTF-16, four bytes
  const struct {
    std::string Suggested, Expected;
  } Cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../up.txt", "up.txt"},
      {"/abs/x/y.txt", "y.txt"},
      {"a\\b\\c.txt", "c.txt"},
      {"folder/", "folder"},
      {"./", "DownloadedFile"},
      {"..", "DownloadedFile"},
      {"...", "DownloadedFile"},
      {"", "DownloadedFile"},
      {"qwe_download", "DownloadedFile"},
      {" .hidden ", "hidden"},
      {". .x", "x"},
      {"tab\there\x7f.txt", "tab_here_.txt"},
      {"evil\xE2\x80\xAEtxt.exe", "evil_txt.exe"}, // a right-to-left override
      {Repeat(E, 150) + ".pdf", Repeat(E, 98) + ".pdf"},
      {Repeat(Smile, 100) + ".txt", Repeat(Smile, 49) + ".txt"},
      {Repeat("a", 250) + "." + Repeat("x", 30), Repeat("a", 200)}, // no short extension to keep
  };
  for (const auto& C : Cases)
    EXPECT_EQ(DownloadName(C.Suggested), C.Expected) << C.Suggested;
}

class Logons : public ::testing::Test {
protected:
  TAuthentication Authentication{nullptr};
  std::string Credentials;
  void SetUp() override {
    ASSERT_TRUE(EncryptText("kvuser,kvpass", Credentials, LogonKey()));
    // Set before any address is open: they belong to the first one opened.
    Authentication.SetAuthParam(true, Credentials, QUrl());
  }
  // The user name the request for Url is answered with; "<failed: message>" when it is cancelled
  // as one nobody can answer, "<cancelled>" when it is cancelled otherwise.
  std::string Ask(const QString& Url, const QString& Realm = "R") {
    QSignalSpy Failed(&Authentication, &TAuthentication::LogonFailed);
    QAuthenticator Auth;
    Auth.setRealm(Realm);
    Authentication.AuthenticationRequired(QUrl(Url), &Auth);
    if (!Failed.isEmpty())
      return "<failed: " + Failed.first().first().toString().toStdString() + ">";
    return Auth.isNull() ? "<cancelled>" : Auth.user().toStdString();
  }
};

TEST_F(Logons, StoredCredentialsAnswerOnlyTheOpenedOrigin) {
  EXPECT_EQ(Ask("http://127.0.0.1:8080/x"),
            "<failed: Host 127.0.0.1:8080 asks for a logon (realm \"R\") that cannot be answered: "
            "no address has been opened, and there is no screen to ask the user>");
  Authentication.Opening(QUrl("http://127.0.0.1:8080/start"));
  const struct {
    const char* Url;
    bool Answered;
  } Cases[] = {
      {"http://127.0.0.1:8080/other/page", true}, {"http://127.0.0.1:8081/start", false},
      {"http://localhost:8080/start", false},     {"https://127.0.0.1:8080/start", false},
      {"http://127.0.0.2:8080/start", false},
  };
  for (const auto& C : Cases) {
    const std::string Answer = Ask(C.Url);
    if (C.Answered)
      EXPECT_EQ(Answer, "kvuser") << C.Url;
    else
      EXPECT_EQ(Answer.rfind("<failed: Host ", 0), 0u) << C.Url << ": " << Answer;
  }
  EXPECT_EQ(Ask("http://localhost:8080/x", "Line\nbreak"),
            "<failed: Host localhost:8080 asks for a logon (realm \"Line break\") that cannot be "
            "answered: the stored credentials are only for http://127.0.0.1:8080, and there is no "
            "screen to ask the user>");
  // The scheme's own port is the same port, written or not.
  Authentication.SetAuthParam(true, Credentials, QUrl("http://example.test/a"));
  Authentication.Opening(QUrl("http://example.test/a"));
  EXPECT_EQ(Ask("http://example.test:80/b"), "kvuser");
  // The proxy gets them whatever the address.
  QAuthenticator Auth;
  Authentication.ProxyAuthenticationRequired(QUrl("http://elsewhere.test/"), &Auth, "proxy.test");
  EXPECT_EQ(Auth.user(), "kvuser");
  // Opening another origin forgets them: they never follow the task there, nor back.
  Authentication.Opening(QUrl("http://other.test/"));
  for (const char* Url : {"http://other.test/x", "http://example.test/b"})
    EXPECT_EQ(Ask(Url).rfind("<failed: Host ", 0), 0u) << Url;
  const std::string Forgotten = Ask("http://example.test/b");
  EXPECT_NE(Forgotten.find("autologon is off"), std::string::npos) << Forgotten;
}

TEST_F(Logons, RefusedCredentialsAreOfferedThreeTimesPerChallenge) {
  Authentication.Opening(QUrl("http://127.0.0.1:8080/"));
  for (const char* Realm : {"A", "B", "C", "D"})
    for (int Try = 1; Try <= 3; ++Try)
      EXPECT_EQ(Ask("http://127.0.0.1:8080/x", Realm), "kvuser") << Realm << " " << Try;
  EXPECT_EQ(Ask("http://127.0.0.1:8080/x", "A"), "<cancelled>");
  Authentication.LoadEnded();
  EXPECT_EQ(Ask("http://127.0.0.1:8080/x", "A"), "kvuser");
}

TEST_F(Logons, WithoutCredentialsAndWithoutAScreenTheLogonFails) {
  Authentication.Opening(QUrl("http://127.0.0.1:8080/"));
  Authentication.SetAuthParam(false, "", QUrl("http://127.0.0.1:8080/"));
  EXPECT_EQ(Ask("http://127.0.0.1:8080/x"),
            "<failed: Host 127.0.0.1:8080 asks for a logon (realm \"R\") that cannot be answered: "
            "autologon is off, and there is no screen to ask the user>");
  Authentication.SetAuthParam(true, "not a cipher text", QUrl("http://127.0.0.1:8080/"));
  EXPECT_EQ(Ask("http://127.0.0.1:8080/x"),
            "<failed: Host 127.0.0.1:8080 asks for a logon (realm \"R\") that cannot be answered: "
            "no user name is stored, and there is no screen to ask the user>");
}

} // namespace
