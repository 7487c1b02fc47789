// The real client against the real Helmview on the fixture site: the handshake, OPEN, the data
// commands, filling and submitting forms, clicks, pop-ups, the referrer and the console.
#include "CoreApi.h"
#include "uExchange.h"
#include "uFixtureForms.h"
#include "uFixtureServer.h"
#include "uSessionTestKit.h"
#include "uSimpleCrypt.h"
#include "uStringLists.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// Session is reached from static helpers, so it belongs to no single test object and the browser's
// state can carry over from one test to the next. Tests that depend on a page therefore open it
// first, and the console tests empty the message store before they measure anything.
class PagesTest : public TSessionTest {
protected:
  // Frame -1 is the top-level page; 0 and up are its frames. A failure is recorded with EXPECT
  // because ASSERT returns without a value and cannot be used here, so the caller goes on with
  // whatever text GetHTML left.
  static std::string Html(int Frame = -1) {
    std::string Text;
    EXPECT_TRUE(Session->GetHTML(Frame, Text)) << Session->LastError();
    return Text;
  }
  // "form|element" -> value, from the GETFORMS records of the top-level page.
  static std::map<std::string, std::string> FormValues() {
    std::string Forms;
    EXPECT_TRUE(Session->GetForms(-1, Forms)) << Session->LastError();
    std::map<std::string, std::string> Values;
    // Every record is closed by this five-character mark, the last one too. Text after the final
    // mark is not taken as a record.
    const std::string End = "\r\n\f\r\n";
    for (size_t At = 0, Next; (Next = Forms.find(End, At)) != std::string::npos;
         At = Next + End.size()) {
      std::string Record = Forms.substr(At, Next - At);
      std::vector<std::string> Parts;
      size_t From = 0;
      // The first six bars separate the fixed items, and what follows the sixth is the value. The
      // value is not split further, so it may itself contain bars. A record must have those six
      // bars.
      for (int i = 0; i < 6; ++i) {
        size_t Bar = Record.find('|', From);
        Parts.push_back(Record.substr(From, Bar - From));
        From = Bar + 1;
      }
      // The key is form name, element name, then element index, although the index comes before
      // the name in the record. The index keeps fields of one name apart: the three "dup" fields
      // become main|dup|11, main|dup|12 and main|dup|13.
      Values[Parts[1] + "|" + Parts[3] + "|" + Parts[2]] = Record.substr(From);
    }
    return Values;
  }
};

// Opens no page and sends no command of its own, because it checks the state that setting up the
// session leaves behind.
TEST_F(PagesTest, HandshakeLeavesAReadySessionWithItsExchangeFiles) {
  EXPECT_EQ(Session->RunResult(), rrRunning);
  EXPECT_NE(Session->CEFWin(), 0u);
  // The last answer was the ready answer of WINDOWLOCK, written under Helmview's handle.
  EXPECT_EQ(Session->Response(), CEF_READY);
  // Each answer's file is read once and removed.
  EXPECT_TRUE(AnswerFilesLeft(Session->CEFWin()).empty());
  // Unlike an answer file, the command file stays after its command has been carried out. Other
  // tests rely on this to read back what was sent last.
  EXPECT_TRUE(FileExists(CommandFileName(TempFolder(), Session->CEFWin())));
}

TEST_F(PagesTest, OpenWaitsForThePageAndEmptyAddressSendsNothing) {
  OpenPage("/forms.html");
  EXPECT_EQ(Session->Response(), CEF_READY);
  std::string Before = Html();
  EXPECT_NE(Before.find("name=\"main\""), std::string::npos);
  // No line feed without its carriage return: the answer's line breaks are normalised.
  for (size_t i = 0; i < Before.size(); ++i) {
    if (Before[i] == '\n') {
      // The test for i > 0 keeps a line feed at the very start from reading before the string.
      // ASSERT stops at the first lone one, so a page with many does not flood the report.
      ASSERT_TRUE(i > 0 && Before[i - 1] == '\r') << "lone LF at " << i;
    }
  }
  std::string CmdFile = CommandFileName(TempFolder(), Session->CEFWin());
  // Read after Html(), so the file holds that GETHTML command. If Open("") sent anything, the
  // bytes would differ below, even though they are enciphered.
  std::string LastCommand = ReadWholeFile(CmdFile);
  EXPECT_TRUE(Session->Open(""));
  EXPECT_EQ(ReadWholeFile(CmdFile), LastCommand);
  EXPECT_EQ(Html(), Before);
}

// The count covers the frames inside the page and not the page itself. With a count of 2 the valid
// numbers are 0 and 1, so GetLinks(2) below tests the first number past the end.
TEST_F(PagesTest, FrameCountAndTheFrameError) {
  OpenPage("/frames.html");
  int Count = -1;
  ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
  EXPECT_EQ(Count, 2);
  EXPECT_NE(Html(0).find("name=\"search\""), std::string::npos);
  EXPECT_NE(Html(1).find("name=\"order\""), std::string::npos);

  // Filled beforehand to prove that a failed GetHTML empties the caller's string and does not
  // leave old text that could be taken for the page.
  std::string Text = "stale";
  EXPECT_FALSE(Session->GetHTML(5, Text));
  EXPECT_EQ(Text, "");
  // The HTML command's error ends with a line break and the links command's does not, so the two
  // texts must be compared separately.
  EXPECT_EQ(Session->LastError(), "ERROR: Frame is not found\r\n");
  EXPECT_FALSE(Session->GetLinks(2, Text));
  EXPECT_EQ(Session->LastError(), "ERROR: Frame is not found");

  OpenPage("/forms.html");
  ASSERT_TRUE(Session->GetFrameCount(Count));
  // The raw answer is checked as well as the number, because an error answer would also read as 0.
  // Count still held 2 from the frames page, so the 0 is newly written.
  EXPECT_EQ(Session->Response(), "0");
  EXPECT_EQ(Count, 0);
}

TEST_F(PagesTest, TextIsTheRenderedTextWithoutScriptsAndStyles) {
  OpenPage("/text.html");
  std::string Text;
  ASSERT_TRUE(Session->GetText(-1, Text)) << Session->LastError();
  for (const char* Piece : {"Heading\r\n", "First bold line\r\n", "Nested span\r\n", "Last\r\n"})
    EXPECT_NE(Text.find(Piece), std::string::npos) << Piece << " in " << Text;
  for (const char* Hidden : {"script text", "color", "hidden-rule"})
    EXPECT_EQ(Text.find(Hidden), std::string::npos) << Hidden << " in " << Text;
  // A missing piece would give npos, the largest value, and could satisfy a "less than" on its
  // right side. The loop above has already reported any missing piece.
  EXPECT_LT(Text.find("Heading"), Text.find("Nested span"));
  EXPECT_LT(Text.find("Nested span"), Text.find("Last"));
  // Three breaks in a row would mean two empty lines together; a single empty line is allowed.
  EXPECT_EQ(Text.find("\r\n\r\n\r\n"), std::string::npos) << "a blank node gave a line";
  // Must be fatal: with fewer than two characters, size() - 2 would wrap round and substr would
  // throw.
  ASSERT_GE(Text.size(), 2u);
  EXPECT_EQ(Text.substr(Text.size() - 2), "\r\n");
}

TEST_F(PagesTest, LinksInDocumentOrderWithTheAreaUndefined) {
  OpenPage("/links.html");
  std::string Links;
  ASSERT_TRUE(Session->GetLinks(-1, Links)) << Session->LastError();
  std::string Expected;
  // Each line is the full address, a bar and the link's text. The text is not escaped, so
  // "left|right" adds a second bar and a reader must split at the first one. Links with equal text
  // are both listed, and an area, which has no text, gives the word "undefined".
  for (auto [Path, Text] :
       std::vector<std::pair<std::string, std::string>>{{"/page/home", "Home"},
                                                        {"/page/help", "HELP ME"},
                                                        {"/page/pipe", "left|right"},
                                                        {"/page/next1", "Next"},
                                                        {"/page/next2", "Next"},
                                                        {"/page/area", "undefined"},
                                                        {"/page/last", "Last link"}})
    Expected += Url(Path) + "|" + Text + "\r\n";
  // Comparing the whole string catches a wrong order, a missing link and an extra one alike.
  EXPECT_EQ(Links, Expected);
}

TEST_F(PagesTest, FormsRecordsOfEveryForm) {
  OpenPage("/forms.html");
  std::string Forms;
  ASSERT_TRUE(Session->GetForms(-1, Forms)) << Session->LastError();
  std::string Expected;
  for (const std::string& Record : FormsPageRecords())
    Expected += Record + "\r\n\f\r\n";
  EXPECT_EQ(Forms, Expected);
}

TEST_F(PagesTest, SelectOptionsAndTheirErrors) {
  OpenPage("/forms.html");
  std::string Options;
  ASSERT_TRUE(Session->GetSelectOptions(-1, "main", "color", Options)) << Session->LastError();
  EXPECT_EQ(Options, "Red;Green;Dark Blue");
  // Form and field can also be given by position, counted from 0. Field 4 of form 0 is the list
  // "fruits", the same one that the records key as main|fruits|4.
  ASSERT_TRUE(Session->GetSelectOptions(-1, "0", "4", Options)) << Session->LastError();
  EXPECT_EQ(Options, "Apple;Banana;Cherry;Date");

  struct TCase {
    std::string Form, Field, Error;
  } Cases[] = {{"main", "user", "ERROR: Element is not SELECT"},
               {"nosuchform", "color", "ERROR: Form is not found"},
               {"main", "nosuchfield", "ERROR: Form element is not found"}};
  for (const auto& C : Cases) {
    EXPECT_FALSE(Session->GetSelectOptions(-1, C.Form, C.Field, Options)) << C.Field;
    EXPECT_EQ(Session->LastError(), C.Error);
  }
}

TEST_F(PagesTest, SetFormElementForEveryFieldType) {
  OpenPage("/forms.html");
  // A raw string, so the \n at its end is a backslash and the letter n, not a line break. The
  // value combines quotes, a comma and backslashes, which must all survive the quoting of the
  // command and the way into the page.
  const std::string Tricky = R"(back\slash "quoted", comma and \n)";
  // The cases run in order on one page and build on each other. "no such option" expects "Dark
  // Blue" because the case before it chose that and an unknown option changes nothing. The check
  // box cases likewise alternate, so that each result differs from the state before it.
  struct TCase {
    // A name or a position: "9" addresses the second "size" button directly, which its name alone
    // would not single out.
    std::string Field;
    // Counts from 0 among the fields that share the name. The three "dup" fields have indexes 11
    // to 13, so occurrence 1 is index 12.
    int Occurrence;
    TFormFieldType Type;
    // Its meaning depends on the type. A memo takes its lines and a multiple list its options as
    // comma text, and an empty value clears either. List options match without regard to case, and
    // "blue" is enough to find "Dark Blue". For a check box "1" and "2" check it, while "0", "-1"
    // and "yes" clear it.
    std::string Value;
    std::string Key;      // form|name|index of the record to check
    std::string Expected; // its value afterwards
  } Cases[] = {
      {"user", 0, fftEdit, Tricky, "main|user|0", Tricky},
      {"pass", 0, fftPassword, "p w,\"d\"", "main|pass|1", "p w,\"d\""},
      {"memo", 0, fftMemo, CommaTextJoin({"line one", "line, \"two\""}), "main|memo|2",
       "line one\nline, \"two\""},
      {"memo", 0, fftMemo, "", "main|memo|2", ""},
      {"color", 0, fftSelectOne, "blue", "main|color|3", "Dark Blue"},
      {"color", 0, fftSelectOne, "no such option", "main|color|3", "Dark Blue"},
      {"fruits", 0, fftMultiselect, CommaTextJoin({"banana", "DATE"}), "main|fruits|4",
       "Banana;Date;"},
      {"fruits", 0, fftMultiselect, "", "main|fruits|4", ""},
      {"agree", 0, fftCheckBox, "1", "main|agree|5", "1"},
      {"agree", 0, fftCheckBox, "0", "main|agree|5", "0"},
      {"agree", 0, fftCheckBox, "2", "main|agree|5", "1"},
      {"agree", 0, fftCheckBox, "-1", "main|agree|5", "0"},
      {"agree", 0, fftCheckBox, "1", "main|agree|5", "1"},
      {"agree", 0, fftCheckBox, "yes", "main|agree|5", "0"},
      {"9", 0, fftRadioBtn, "1", "main|size|9", "1"},
      {"token", 0, fftHidden, "x,y z", "main|token|10", "x,y z"},
      {"dup", 1, fftEdit, "second of three", "main|dup|12", "second of three"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Field + " = " + C.Value);
    ASSERT_TRUE(Session->SetFormElement(-1, "main", C.Field, C.Occurrence, C.Type, C.Value))
        << Session->LastError();
    // Read back from the page after each change, so the check concerns what the browser holds and
    // not what the client sent.
    auto Values = FormValues();
    std::string Got = Values[C.Key];
    // A textarea reports its lines with LF alone, whatever was set.
    for (size_t At; (At = Got.find("\r\n")) != std::string::npos;)
      Got.erase(At, 1);
    EXPECT_EQ(Got, C.Expected);
  }
  // Looks at the neighbours of the fields that were set: only the second "dup" may have changed,
  // and choosing one radio button must clear the other of its group.
  auto Values = FormValues();
  EXPECT_EQ(Values["main|size|8"], "0") << "checking l clears m";
  EXPECT_EQ(Values["main|dup|11"], "d0");
  EXPECT_EQ(Values["main|dup|13"], "d2");

  // The type given by the caller is checked against the real element: treating the edit field
  // "user" as a list is refused, with a different text for the single and the multiple kind.
  struct TBad {
    std::string Form, Field;
    TFormFieldType Type;
    std::string Error;
  } Bad[] = {{"main", "nosuch", fftEdit, "ERROR: Form element is not found"},
             {"nosuch", "user", fftEdit, "ERROR: Form is not found"},
             {"main", "user", fftSelectOne, "ERROR: Field is not SELECT"},
             {"main", "user", fftMultiselect, "ERROR: Field is not MULTISELECT"}};
  for (const auto& B : Bad) {
    EXPECT_FALSE(Session->SetFormElement(-1, B.Form, B.Field, 0, B.Type, "x")) << B.Field;
    EXPECT_EQ(Session->LastError(), B.Error);
  }
}

TEST_F(PagesTest, SubmitAndButtonClickLoadTheNextPage) {
  OpenPage("/forms.html");
  ASSERT_TRUE(Session->SetFormElement(-1, "main", "user", 0, fftEdit, "Zed & co"));
  ASSERT_TRUE(Session->SubmitForm(-1, "main", true)) << Session->LastError();
  // The last argument of SubmitForm was true, so the call returned after the load and this reads
  // the next page, not the form.
  std::string Page = Html();
  EXPECT_NE(Page.find("<p id=\"method\">GET</p>"), std::string::npos) << Page;
  // The ampersand is looked for as &amp; because the answer is HTML source, where the character is
  // escaped.
  EXPECT_NE(Page.find("user=Zed &amp; co"), std::string::npos) << Page;
  EXPECT_EQ(Page.find("handler ran"), std::string::npos);

  OpenPage("/forms.html");
  ASSERT_TRUE(Session->SetFormElement(-1, "post", "q", 0, fftEdit, "posted text"));
  ASSERT_TRUE(Session->ButtonClick(-1, "post", "send", true)) << Session->LastError();
  Page = Html();
  EXPECT_NE(Page.find("<p id=\"method\">POST</p>"), std::string::npos) << Page;
  EXPECT_NE(Page.find("q=posted text"), std::string::npos) << Page;

  // A button that loads nothing.
  OpenPage("/forms.html");
  // This click starts no load, so the last argument is false and there is no load to wait for. The
  // changed text is then read from the same page.
  ASSERT_TRUE(Session->ButtonClick(-1, "main", "press", false)) << Session->LastError();
  EXPECT_NE(Html().find(">pressed<"), std::string::npos);

  // Asked to wait for a load that will never start: the error answer must end the wait and be
  // reported as the reason.
  EXPECT_FALSE(Session->SubmitForm(-1, "nosuch", true));
  EXPECT_EQ(Session->LastError(), "ERROR: Form is not found");
  EXPECT_FALSE(Session->ButtonClick(-1, "main", "nosuch", true));
  EXPECT_EQ(Session->LastError(), "ERROR: Form element is not found");
}

TEST_F(PagesTest, LinkClickMatchingRules) {
  // A link must meet both the address and the text condition, and an empty condition matches every
  // link. When several match, the last in the document is clicked: "/page/next" with "Next" fits
  // next1 and next2 and lands on next2, and two empty conditions land on the last link of the
  // page.
  struct TCase {
    // Unless exact, part of the address is enough. Its case counts even when CaseSensitive is
    // false, so "/PAGE/home" finds nothing.
    std::string Link;
    bool LinkExact;
    // Unless exact, part of the text is enough: "Help" finds "HELP ME" when case is ignored. An
    // exact "Nex" does not find "Next", while an exact "next" does, because case is still ignored
    // there.
    std::string Text;
    bool TextExact, CaseSensitive;
    std::string Lands; // page name, or "" when no link matches
  } Cases[] = {
      {"", false, "", false, false, "last"},
      {"", false, "Help", false, false, "help"},
      {"", false, "Help", false, true, ""},
      {"", false, "HELP", false, true, "help"},
      {"/page/next", false, "Next", false, false, "next2"},
      {"/page/next1", false, "", false, false, "next1"},
      {"", false, "next", true, false, "next2"},
      {"", false, "Nex", true, false, ""},
      {"/PAGE/home", false, "", false, false, ""},
      {"", false, "left|right", false, false, "pipe"},
      {"/page/area", false, "", false, false, "area"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Link + " / " + C.Text);
    // Opened anew for each case, since a successful click has left the links page.
    OpenPage("/links.html");
    bool Clicked =
        Session->LinkClick(-1, C.Link, C.LinkExact, C.Text, C.TextExact, C.CaseSensitive, true);
    if (C.Lands.empty()) {
      EXPECT_FALSE(Clicked);
      EXPECT_EQ(Session->LastError(), "ERROR: Link not found");
    } else {
      ASSERT_TRUE(Clicked) << Session->LastError();
      EXPECT_NE(Html().find("<h1 id=\"name\">" + C.Lands + "</h1>"), std::string::npos);
    }
  }
  // The exact address is the full one the page reports.
  OpenPage("/links.html");
  ASSERT_TRUE(Session->LinkClick(-1, Url("/page/home"), true, "", false, false, true))
      << Session->LastError();
  EXPECT_NE(Html().find("<h1 id=\"name\">home</h1>"), std::string::npos);
}

TEST_F(PagesTest, LinkClickWithoutLoadWaitGetsTheReadyAnswerUnasked) {
  OpenPage("/links.html");
  // The last argument is false, so the call does not wait for the load. The loop below must pause
  // with message handling, or the later answer would stay in the queue and never reach Response().
  ASSERT_TRUE(Session->LinkClick(-1, "/page/help", false, "", false, false, false))
      << Session->LastError();
  // The ready answer of the load arrives later through the thread's own queue.
  EXPECT_TRUE(WaitUntil([] { return Session->Response() == CEF_READY; }, 10000, PauseWithMessages))
      << Session->Response();
  EXPECT_NE(Html().find("<h1 id=\"name\">help</h1>"), std::string::npos);
}

TEST_F(PagesTest, LinkClickInsideAFrameEndsWithAReadyAnswer) {
  OpenPage("/frames.html");
  // Only the frame loads here, not the top-level page, and that load too must end the wait.
  ASSERT_TRUE(Session->LinkClick(0, "/frame1b.html", false, "", false, false, true))
      << Session->LastError();
  EXPECT_NE(Html(0).find("Left frame, second page"), std::string::npos);
  // The top-level page stayed.
  int Count = 0;
  // Had the link replaced the whole page, the count would be that of the new page and no longer 2.
  ASSERT_TRUE(Session->GetFrameCount(Count));
  EXPECT_EQ(Count, 2);
}

TEST_F(PagesTest, PopUpsLoadInTheOneBrowser) {
  OpenPage("/popup.html");
  ASSERT_TRUE(Session->LinkClick(-1, "/page/blank-target", false, "", false, false, true))
      << Session->LastError();
  EXPECT_NE(Html().find("<h1 id=\"name\">blank-target</h1>"), std::string::npos);

  OpenPage("/popup.html");
  // A targeted form must keep its method and its fields when it is brought into the one browser.
  // Opening just its address again would arrive as a GET without the posted field.
  ASSERT_TRUE(Session->SubmitForm(-1, "targeted", true)) << Session->LastError();
  std::string Page = Html();
  EXPECT_NE(Page.find("<p id=\"method\">POST</p>"), std::string::npos) << Page;
  EXPECT_NE(Page.find("field=posted"), std::string::npos) << Page;
}

TEST_F(PagesTest, ReferrerSeenByTheServer) {
  // OPEN clears the referrer: an address opened directly carries none.
  OpenPage("/referer");
  EXPECT_NE(Html().find("<p id=\"referer\"></p>"), std::string::npos) << Html();
  // A request of the page carries the page's full address (same origin).
  OpenPage("/forms.html");
  ASSERT_TRUE(Session->SubmitForm(-1, "main", true)) << Session->LastError();
  EXPECT_NE(Html().find("<p id=\"referer\">" + Url("/forms.html") + "</p>"), std::string::npos)
      << Html();
}

TEST_F(PagesTest, ConsoleMessagesKeptOrCleared) {
  int Count = 0;
  ASSERT_TRUE(Session->GetFrameCount(Count));
  // Empties what earlier pages may have logged, so that the text compared below comes from this
  // page alone.
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 1", true, 3000)) << "no answer to CONSOLEMSG";
  OpenPage("/throws.html");
  ASSERT_TRUE(Session->GetFrameCount(Count));
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 0", true, 3000));
  std::string Console = Session->Response();
  // The breaks inside a message are mixed: CR LF after the text, but LF alone before "line: ". The
  // expected string must keep them exactly so.
  EXPECT_NE(Console.find("fixture page failure\r\nsource: " + Url("/throws.html") + "; \nline: "),
            std::string::npos)
      << Console;
  EXPECT_EQ(Console.substr(Console.size() - 2), "\r\n");
  // 0 keeps the text, 1 returns it once more and then clears it.
  for (const char* Command : {"CONSOLEMSG 0", "consolemsg 1"}) {
    // Replaces the last response with a frame count. Without it, Response() would still hold the
    // console text, and a command that brought nothing new would pass the comparison. The second
    // command is in lower case, which shows that the case of command names does not matter.
    ASSERT_TRUE(Session->GetFrameCount(Count));
    ASSERT_TRUE(RawCommand(*Session, Command, true, 3000)) << Command;
    EXPECT_EQ(Session->Response(), Console) << Command;
  }
  ASSERT_TRUE(Session->GetFrameCount(Count));
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 1", true, 3000));
  EXPECT_EQ(Session->Response(), "");
}

// A page that logs in a loop: the newest messages are kept, the oldest dropped and counted.
TEST_F(PagesTest, ConsoleMessagesOfAFloodingPageStayBounded) {
  int Count = 0;
  ASSERT_TRUE(Session->GetFrameCount(Count));
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 1", true, 3000)) << "no answer to CONSOLEMSG";
  OpenPage("/console-flood.html");
  ASSERT_TRUE(Session->GetFrameCount(Count));
  // Argument 1 also clears the store, so the flood is not left for whatever uses this browser
  // next.
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 1", true, 3000));
  const std::string Console = Session->Response();
  EXPECT_LT(Console.size(), 300u * 1024) << Console.substr(0, 200);
  // The note about dropped messages must stand directly before the oldest one kept, which shows
  // that it takes the place of the lost beginning.
  EXPECT_NE(Console.find(" earlier console messages were dropped\r\nflood message "),
            std::string::npos)
      << Console.substr(0, 200);
  // The page's final message must still be there. A store that simply stopped accepting when full
  // would meet the size limit but lose this one.
  EXPECT_NE(Console.find("last flood message\r\nsource: " + Url("/console-flood.html")),
            std::string::npos);
}

TEST_F(PagesTest, ThrowingPageScriptTimesOutWithTheConsoleLines) {
  OpenPage("/forms.html");
  int Count = -1;
  ASSERT_TRUE(Session->GetFrameCount(Count));
  // Cleared first, because the error text checked below quotes the console and must not pick up
  // lines of an earlier page.
  ASSERT_TRUE(RawCommand(*Session, "CONSOLEMSG 1", true, 3000)) << "no answer to CONSOLEMSG";
  // "dup" names three fields: the script's click() on the list throws and never answers.
  EXPECT_FALSE(Session->ButtonClick(-1, "main", "dup", false));
  // rfind with position 0 yields 0 only if the text begins with this string. What follows is
  // worded by the engine, so only parts of it are looked for afterwards.
  EXPECT_EQ(Session->LastError().rfind(
                "The page did not answer the click on button \"dup\" within 2 s\r\nConsole: ", 0),
            0u)
      << Session->LastError();
  // The engine names the page as the source of an injected script's error.
  EXPECT_NE(Session->LastError().find("Uncaught"), std::string::npos) << Session->LastError();
  EXPECT_NE(Session->LastError().find(" (" + Url("/forms.html") + ", line "), std::string::npos)
      << Session->LastError();
  // The session goes on working: the count itself, not an error answer read as 0.
  ASSERT_TRUE(Session->GetFrameCount(Count)) << Session->LastError();
  EXPECT_EQ(Session->Response(), "0");
  EXPECT_EQ(Count, 0);
}

TEST_F(PagesTest, CommandTextsKeepEveryItemWhole) {
  OpenPage("/forms.html");
  std::string Out;
  bool Status = false;
  int Count = 0;
  // Checks how commands are written, not what they achieve. Several calls name forms, fields or
  // frames that do not exist and are expected to fail, but the command has been sent by then.
  struct TCase {
    std::function<void()> Call;
    // An item with a blank, comma or quote is put in quotes and its inner quotes are doubled, so
    // zz"z becomes "zz""z". A memo is joined into comma text first and then quoted again as one
    // item: the lines a and b c give a,"b c" and then "a,""b c""". An empty item leaves nothing
    // between its commas. LINKCLICK writes true as -1, the others shown here as 1.
    std::string Command;
  } Cases[] = {
      {[&] { Session->GetHTML(3, Out); }, "GETHTML 3"},
      {[&] { Session->GetSelectOptions(-1, "my form", "a,b", Out); },
       "SELECTOPT -1,\"my form\",\"a,b\""},
      {[&] {
         Session->SetFormElement(-1, "main", "dup", 1, fftMemo, CommaTextJoin({"a", "b c"}));
       },
       "SETFORMELEMENT -1,main,dup,1,1,\"a,\"\"b c\"\"\""},
      {[&] { Session->SubmitForm(0, "no such", false); }, "SUBMITFORM 0,\"no such\""},
      {[&] { Session->ButtonClick(-1, "", "g h", false); }, "BUTTONCLICK -1,,\"g h\""},
      {[&] { Session->LinkClick(-1, "", true, "zz\"z", false, true, false); },
       "LINKCLICK -1,,-1,\"zz\"\"z\",0,-1,"},
      {[&] { Session->Snapshot("", SNAPSHOT_PNG, true, false); }, "SNAPSHOT ,2,1,0"},
      {[&] { Session->SetDownloadDefs("/tmp/a b", true); }, "DOWNLOADDEFS \"/tmp/a b\",1"},
      {[&] { Session->SetDownloadDefs("", false); }, "DOWNLOADDEFS ,0"},
      {[&] { Session->DownloadStatus(Status); }, "DOWNLOADSTATUS 1"},
      {[&] { Session->GetFrameCount(Count); }, "FRAMECOUNT"},
      {[&] { Session->CEFLock(false); }, "WINDOWLOCK 0"},
      {[&] { Session->CEFLock(true); }, "WINDOWLOCK 1"},
  };
  // The download and lock settings sent here take effect in the session. The order matters for the
  // lock: the last case leaves the window locked.
  for (const auto& C : Cases) {
    C.Call();
    EXPECT_EQ(SentCommand(*Session), C.Command);
  }
  // Blanks inside an address survive as they are.
  const std::string Spaced = Url("/page/two words");
  ASSERT_TRUE(Session->Open(Spaced)) << Session->LastError();
  // The address follows OPEN without quotes, unlike the items of the other commands, so its blank
  // is not taken as a separator.
  EXPECT_EQ(SentCommand(*Session), "OPEN " + Spaced);
  EXPECT_NE(Html().find("<h1 id=\"name\">two words</h1>"), std::string::npos) << Html();
}

TEST_F(PagesTest, UnreadableCommandFileGivesTheEmptyCommandAnswer) {
  // One answer serves both for bytes that cannot be deciphered and for a command that deciphers to
  // nothing or to blanks.
  const std::string Expected = "ERROR| Unknown command \"Empty command\"";
  struct TCase {
    std::string Name, Bytes;
    // False writes the bytes as they are, so deciphering them fails. True enciphers them first, so
    // they are read correctly and turn out empty.
    bool Encipher;
  } Cases[] = {{"garbage", "not enciphered at all", false},
               {"empty file", "", false},
               {"empty command", "", true},
               {"blanks only", "   ", true}};
  for (const auto& C : Cases) {
    int Count = 0;
    // All four cases expect the same answer, so the count is asked in between to overwrite the
    // previous one. Otherwise a case could pass on the answer of the case before it.
    ASSERT_TRUE(Session->GetFrameCount(Count));
    ASSERT_TRUE(RawCommand(*Session, C.Bytes, C.Encipher, 3000)) << C.Name;
    EXPECT_EQ(Session->Response(), Expected) << C.Name;
  }
  int Count = 0;
  ASSERT_TRUE(Session->GetFrameCount(Count));
  // Readable but unknown: the answer names the command word alone, without the arguments after the
  // blank.
  ASSERT_TRUE(RawCommand(*Session, "NOSUCH 1,2", true, 3000));
  EXPECT_EQ(Session->Response(), "ERROR| Unknown command \"NOSUCH\"");
}

} // namespace
