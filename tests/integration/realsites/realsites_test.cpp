// What real sites do that simple pages do not: referrer policies, failed loads, script-only
// clicks, pop-ups, frames within frames, link texts with white space and pages that react to
// their fields. The real client drives the real Helmview on the fixture site.
#include "uExchange.h"
#include "uFixtureServer.h"
#include "uSessionTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class RealSitesTest : public TSessionTest {
protected:
  static std::string Html(int Frame = -1) {
    std::string Text;
    EXPECT_TRUE(Session->GetHTML(Frame, Text)) << Session->LastError();
    return Text;
  }
  // The text of the element with this id in Html (tags inside it kept), or "<missing id>".
  static std::string ElementText(const std::string& Page, const std::string& Id) {
    const std::string Open = "id=\"" + Id + "\">";
    const size_t At = Page.find(Open);
    if (At == std::string::npos)
      return "<missing " + Id + ">";
    const size_t From = At + Open.size();
    return Page.substr(From, Page.find("</", From) - From);
  }
  static std::string Origin() { return Url("/"); }
  // Sends a command past the client's own waits and keeps the queue moving until an answer
  // satisfies Done; false when none did within TimeoutMs.
  template <typename F> static bool SendUntil(const std::string& Command, F Done, int TimeoutMs) {
    if (!RawCommand(*Session, Command, true, TimeoutMs))
      return Done();
    return WaitUntil(Done, TimeoutMs, PauseWithMessages);
  }
  static bool ResponseIs(const std::string& Text) { return Session->Response() == Text; }
};

// A port of 127.0.0.1 where nothing listens.
int ClosedPort() {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Size = sizeof Address;
  int Port = 0;
  if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 &&
      getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size) == 0)
    Port = ntohs(Address.sin_port);
  close(Socket);
  return Port;
}

// ---------------------------------------------------------------------------------------------
// Referrer policies: every request goes out (none is cancelled), with the referrer the page's
// policy allows.

struct TReferrerCase {
  const char* Policy;
  // What each target receives: 'P' the page's address, 'O' its origin, '-' no referrer.
  char SameLink, CrossLink, Form;
};

TEST_F(RealSitesTest, ReferrerPoliciesAreKeptAndNoRequestIsCancelled) {
  const TReferrerCase Cases[] = {
      {"none", 'P', 'O', 'P'},
      {"no-referrer", '-', '-', '-'},
      {"origin", 'O', 'O', 'O'},
      {"same-origin", 'P', '-', 'P'},
      {"strict-origin-when-cross-origin", 'P', 'O', 'P'},
      {"unsafe-url", 'P', 'P', 'P'},
  };
  for (const TReferrerCase& Case : Cases) {
    for (const char* Where : {"header", "meta"}) {
      const std::string Path = std::string("/policy/") + Case.Policy + "/" + Where;
      const std::string Page = Url(Path);
      auto Expected = [&](char Kind) {
        return Kind == 'P' ? Page : Kind == 'O' ? Origin() : std::string();
      };
      SCOPED_TRACE(Path);
      OpenPage(Path);
      // The page's own script is a request of the page too.
      EXPECT_EQ(ElementText(Html(), "script"), "script ran");

      ASSERT_TRUE(Session->LinkClick(-1, "", false, "Same origin", true, false, true))
          << Session->LastError();
      std::string Echo = Html();
      EXPECT_EQ(ElementText(Echo, "method"), "GET");
      EXPECT_EQ(ElementText(Echo, "referer"), Expected(Case.SameLink)) << "same-origin link";

      OpenPage(Path);
      ASSERT_TRUE(Session->LinkClick(-1, "", false, "Cross origin", true, false, true))
          << Session->LastError();
      Echo = Html();
      EXPECT_EQ(ElementText(Echo, "method"), "GET");
      EXPECT_EQ(ElementText(Echo, "referer"), Expected(Case.CrossLink)) << "cross-origin link";

      OpenPage(Path);
      ASSERT_TRUE(Session->SubmitForm(-1, "f", true)) << Session->LastError();
      Echo = Html();
      EXPECT_EQ(ElementText(Echo, "method"), "POST");
      EXPECT_EQ(ElementText(Echo, "referer"), Expected(Case.Form)) << "form";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Failed loads: a main-frame load that fails at the network level answers with the engine's
// error text instead of the ready answer; a page the server answered stays a page.

TEST_F(RealSitesTest, FailedLoadsAnswerTheEngineErrorAndServerErrorsStayPages) {
  const struct {
    std::string Address;
    const char* Answer; // the whole answer to OPEN
  } Opens[] = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",
       "ERROR| net::ERR_CONNECTION_REFUSED"},
      {"http://127.0.0.1:1/", "ERROR| net::ERR_UNSAFE_PORT"},
      {"file:///nonexistent-kv-fixture/missing.html", "ERROR| net::ERR_FILE_NOT_FOUND"},
      {Url("/status/404"), CEF_READY},
      {Url("/status/401"), CEF_READY},
      {Url("/status/500"), CEF_READY},
  };
  for (const auto& Case : Opens) {
    SCOPED_TRACE(Case.Address);
    OpenPage("/forms.html");
    // An answer that differs from any the OPEN may give, so that the OPEN's is seen.
    int Count = 0;
    ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
    EXPECT_TRUE(SendUntil(
        "OPEN " + Case.Address, [] { return Session->Response() != "OK"; }, 10000));
    EXPECT_EQ(Session->Response(), Case.Answer);
  }
  // A server's error page is read like any page.
  OpenPage("/status/404");
  EXPECT_EQ(ElementText(Html(), "status"), "Status 404");

  // A click into a failed load: "OK" for the click, then the error in place of the ready answer.
  const struct {
    const char* Link;
    const char* Answer;
  } Clicks[] = {
      {"Blocked port", "ERROR| net::ERR_UNSAFE_PORT"},
      {"Not found", CEF_READY},
  };
  for (const auto& Case : Clicks) {
    SCOPED_TRACE(Case.Link);
    OpenPage("/failed.html");
    ASSERT_TRUE(Session->LinkClick(-1, "", false, Case.Link, true, false, false))
        << Session->LastError();
    EXPECT_TRUE(WaitUntil([] { return Session->Response() != CEF_OK; }, 10000, PauseWithMessages));
    EXPECT_EQ(Session->Response(), Case.Answer);
  }
  // The session goes on as usual.
  OpenPage("/forms.html");
  EXPECT_NE(Html().find("name=\"main\""), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Clicks whose script starts no navigation succeed at once, waiting for a load or not; those
// that do start one still wait for it.

TEST_F(RealSitesTest, ClicksThatStartNoNavigationAreDoneAtOnce) {
  const struct {
    const char* Command; // LINKCLICK text or BUTTONCLICK field or SUBMITFORM form
    const char* Target;
    const char* Clicks; // the page's click counter afterwards
  } Cases[] = {
      {"LINKCLICK", "Hash link", "1 hash link"},
      {"LINKCLICK", "Script link", "1 script link"},
      {"LINKCLICK", "Bare link", "1 bare link"},
      {"BUTTONCLICK", "more", "1 button"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Target);
    OpenPage("/scriptonly.html");
    const std::string Command = Case.Command;
    if (Command == "LINKCLICK") {
      // A short wait of our own: the client's would take a minute to fail.
      ASSERT_TRUE(SendUntil(
          "LINKCLICK -1,,0," + std::string("\"") + Case.Target + "\",1,0,",
          [] { return ResponseIs(CEF_READY); }, 10000))
          << Session->Response();
    } else {
      ASSERT_TRUE(SendUntil(
          "BUTTONCLICK -1,tools," + std::string(Case.Target), [] { return ResponseIs(CEF_READY); },
          10000))
          << Session->Response();
    }
    EXPECT_EQ(ElementText(Html(), "clicks"), Case.Clicks);
  }
  // Through the client, waiting for the next page as a task step does.
  OpenPage("/scriptonly.html");
  ASSERT_TRUE(Session->ButtonClick(-1, "tools", "more", true)) << Session->LastError();
  ASSERT_TRUE(Session->LinkClick(-1, "", false, "Script link", true, false, true))
      << Session->LastError();
  EXPECT_EQ(ElementText(Html(), "clicks"), "2 script link");
  // One whose script asks the server first and goes elsewhere with the answer is done with the
  // page it goes to: a request in flight keeps the click from being done early.
  OpenPage("/scriptonly.html");
  ASSERT_TRUE(Session->LinkClick(-1, "", false, "Checked link", true, false, true))
      << Session->LastError();
  EXPECT_EQ(ElementText(Html(), "name"), "home");
  // Beside a frame of another origin that keeps requests in flight, asks for pop-ups and posts
  // answer-like messages, both clicks are still done, each with its own page.
  OpenPage("/modern/busy-host");
  ASSERT_TRUE(Session->LinkClick(-1, "", false, "Script link", true, false, true))
      << Session->LastError();
  EXPECT_EQ(ElementText(Html(), "clicks"), "1 script link");
  ASSERT_TRUE(Session->LinkClick(-1, "", false, "Checked link", true, false, true))
      << Session->LastError();
  EXPECT_EQ(ElementText(Html(), "name"), "home");
  // A link that loads a page is still waited for.
  OpenPage("/links.html");
  ASSERT_TRUE(Session->LinkClick(-1, Url("/page/home"), true, "", false, false, true))
      << Session->LastError();
  EXPECT_EQ(ElementText(Html(), "name"), "home");
}

// ---------------------------------------------------------------------------------------------
// Pop-ups that load nothing, turn into a download or close themselves give the window back to
// the page that opened them, alive and with its script interface.

TEST_F(RealSitesTest, PopupsGiveTheWindowBackToTheirOpener) {
  TTempFolder Downloads;
  ASSERT_TRUE(Session->SetDownloadDefs(Downloads.Path(), true)) << Session->LastError();
  const struct {
    const char* What;
    std::function<bool()> Click;
    bool Downloads;
  } Cases[] = {
      {"download behind target=_blank",
       [] {
         return Session->LinkClick(-1, "", false, "Download in new window", true, false, true);
       },
       true},
      {"window.open(download)", [] { return Session->ButtonClick(-1, "p", "dl", true); }, true},
      {"window.open() without address", [] { return Session->ButtonClick(-1, "p", "empty", true); },
       false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const std::string File = Downloads.File("report.txt");
    std::remove(File.c_str());
    OpenPage("/popups2.html");
    ASSERT_TRUE(Case.Click()) << Session->LastError();
    if (Case.Downloads) {
      EXPECT_TRUE(WaitUntil([&] { return FileExists(File); }, 10000, PauseWithMessages));
      // The download's own notice, when it comes after the click's answer, is not the page.
      WaitUntil([] { return ResponseIs("Download Completed"); }, 2000, PauseWithMessages);
    }
    // The opener answers the next command with its own page.
    std::string Text;
    ASSERT_TRUE(Session->GetText(-1, Text)) << Session->LastError();
    EXPECT_NE(Text.find("Opener page"), std::string::npos) << Text;
  }
  // The "add related item" window: filled, saved, it hands its value to the opener and closes,
  // as it loads or a moment later.
  for (const char* Button : {"add", "addlate"}) {
    SCOPED_TRACE(Button);
    OpenPage("/popups2.html");
    ASSERT_TRUE(Session->ButtonClick(-1, "p", Button, true)) << Session->LastError();
    ASSERT_TRUE(Session->SetFormElement(-1, "rel", "name", 0, fftEdit, "New author"))
        << Session->LastError();
    ASSERT_TRUE(Session->SubmitForm(-1, "rel", true)) << Session->LastError();
    const std::string Page = Html();
    EXPECT_EQ(ElementText(Page, "opener"), "Opener page");
    EXPECT_EQ(ElementText(Page, "related"), "New author");
  }
  // A pop-up that loads a page still shows it.
  OpenPage("/popups2.html");
  ASSERT_TRUE(Session->ButtonClick(-1, "p", "page", true)) << Session->LastError();
  EXPECT_EQ(ElementText(Html(), "name"), "window-open");
}

// ---------------------------------------------------------------------------------------------
// Frames at every depth: their loads are waited for until the last one ends, and the script
// interface works from inside them.

TEST_F(RealSitesTest, FramesWithinFramesAreTrackedAtEveryDepth) {
  // A link in the outer frame clicks the inner frame's link: the inner frame loads.
  OpenPage("/nested.html");
  ASSERT_TRUE(SendUntil(
      "LINKCLICK 0,,0,\"Inner next\",1,0,", [] { return ResponseIs(CEF_READY); }, 10000))
      << Session->Response();

  // Two frames load at once; the load ends with the slower one.
  OpenPage("/nested.html");
  ASSERT_TRUE(Session->LinkClick(-1, "", false, "Both frames", true, false, true))
      << Session->LastError();
  EXPECT_EQ(ElementText(Html(1), "name"), "slow-beside");

  // A page's own call of the old script interface, from a frame or from a frame within it,
  // reaches nothing: the click's own answer stands and the next read is the page's.
  for (const char* Link : {"Send", "Inner send"}) {
    SCOPED_TRACE(Link);
    OpenPage("/nested.html");
    ASSERT_TRUE(Session->LinkClick(0, "", false, Link, true, false, false)) << Session->LastError();
    std::string Text;
    ASSERT_TRUE(Session->GetText(0, Text)) << Session->LastError();
    EXPECT_EQ(Text.find("sent from"), std::string::npos) << Text;
    EXPECT_NE(Text.find("Outer frame"), std::string::npos) << Text;
  }
}

// ---------------------------------------------------------------------------------------------
// Link texts as they read on the screen.

TEST_F(RealSitesTest, LinkTextsAreMatchedAndListedAsTheyRead) {
  OpenPage("/spaces.html");
  std::string Links;
  ASSERT_TRUE(Session->GetLinks(-1, Links)) << Session->LastError();
  EXPECT_EQ(Links, Url("/page/spaced") + "|Edit record\r\n" + Url("/page/tabbed") + "|Log out\r\n" +
                       Url("/page/plain") + "|Plain\r\n");
  const struct {
    const char* Text;
    bool Exact;
    const char* Page;
  } Cases[] = {
      {"Edit record", true, "spaced"}, {"edit RECORD", true, "spaced"}, {"Log out", true, "tabbed"},
      {"t rec", false, "spaced"},      {"  Plain ", true, "plain"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    OpenPage("/spaces.html");
    ASSERT_TRUE(Session->LinkClick(-1, "", false, Case.Text, Case.Exact, false, true))
        << Session->LastError();
    EXPECT_EQ(ElementText(Html(), "name"), Case.Page);
  }
}

// ---------------------------------------------------------------------------------------------
// Fields set by a task are seen by the page's own scripts.

TEST_F(RealSitesTest, SettingAFieldFiresTheEventsOfAUsersInput) {
  const struct {
    const char* Field;
    TFormFieldType Type;
    const char* Value;
    const char* Id; // element showing what the page saw
    const char* Seen;
  } Cases[] = {
      {"title", fftEdit, "Report", "save", "enabled"},
      {"kind", fftSelectOne, "special", "kind", "special"},
      {"agree", fftCheckBox, "1", "agree", "true"},
      {"size", fftRadioBtn, "1", "size", "s"},
      {"memo", fftMemo, "a,b", "memo", "3"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Field);
    OpenPage("/widgets.html");
    ASSERT_TRUE(Session->SetFormElement(-1, "edit", Case.Field, 0, Case.Type, Case.Value))
        << Session->LastError();
    EXPECT_EQ(ElementText(Html(), Case.Id), Case.Seen);
  }
  // The two-box selector moves the chosen options; a check box is never toggled twice, and one
  // already in the wanted state is left alone.
  OpenPage("/widgets.html");
  ASSERT_TRUE(Session->SetFormElement(-1, "edit", "from", 0, fftMultiselect, "Alpha,Gamma"))
      << Session->LastError();
  std::string Options;
  ASSERT_TRUE(Session->GetSelectOptions(-1, "edit", "chosen", Options)) << Session->LastError();
  EXPECT_EQ(Options, "Alpha;Gamma");
  ASSERT_TRUE(Session->SetFormElement(-1, "edit", "agree", 0, fftCheckBox, "1"));
  ASSERT_TRUE(Session->SetFormElement(-1, "edit", "agree", 0, fftCheckBox, "1"));
  std::string Page = Html();
  EXPECT_EQ(ElementText(Page, "agree"), "true");
  EXPECT_EQ(ElementText(Page, "agreechanges"), "1");
  ASSERT_TRUE(Session->SetFormElement(-1, "edit", "agree", 0, fftCheckBox, "0"));
  Page = Html();
  EXPECT_EQ(ElementText(Page, "agree"), "false");
  EXPECT_EQ(ElementText(Page, "agreechanges"), "2");
}

} // namespace
