// The page model built from a live Helmview session on the fixture site.
#include <gtest/gtest.h>

#include <algorithm>

#include "uFixtureServer.h"
#include "uPageInfo.h"
#include "uTaskRunKit.h"
#include "uTaskSessions.h"

namespace {

// Reads pages through TPageInfo directly on a live session, without a kvhost task. The server and
// the session are started once and shared by the tests, so each test opens its own page before it
// builds a page model. The model is then filled by one Get call at a time and compared with what
// the fixture page holds. Frame -1 stands for the page itself, and 0 and up for its frames.
class WebhelmPageModel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Server = new TFixtureServer;
    ASSERT_TRUE(Server->Start()) << Server->LastError();
    std::string Error;
    Session = CreateSession(BinFolder(), Error);
    ASSERT_NE(Session, nullptr) << Error;
  }
  // Runs in reverse order of creation, so the session never outlives the server its pages come
  // from. If setup stopped early, a pointer is still null, and deleting null does nothing.
  static void TearDownTestSuite() {
    delete Session;
    delete Server;
  }
  static TFixtureServer* Server;
  static TCEFObject* Session;
};
TFixtureServer* WebhelmPageModel::Server = nullptr;
TCEFObject* WebhelmPageModel::Session = nullptr;

// Returns the first match in list order, whatever its frame, or null. OrderNum tells fields of one
// name apart, counting from 0. The field belongs to Page, so the pointer must not be used after
// another GetForms call.
const TFormElement* FindField(const TPageInfo& Page, const std::string& Name, int OrderNum = 0) {
  for (const auto& Field : Page.Forms())
    if (Field->FieldName() == Name && Field->FieldOrderNum() == OrderNum)
      return Field.get();
  return nullptr;
}

TEST_F(WebhelmPageModel, FieldsOfAFrameWithTypesValuesAndOptions) {
  ASSERT_TRUE(Session->Open(Server->Url("/forms.html"))) << Session->LastError();
  TPageInfo Page(Session);
  ASSERT_TRUE(Page.GetForms(false, -1)) << Session->LastError();
  ASSERT_EQ(Page.Forms().size(), 21u);

  struct {
    const char* Name;
    // OrderNum counts within one name and FieldNum within the form, both from 0: the third dup has
    // order 2 but is field 13 of the main form.
    int OrderNum;
    int FormNum;
    const char* FormName;
    int FieldNum;
    TFormFieldType Type;
    // The form of the value depends on the type: "0" or "1" for check boxes and radio buttons, the
    // option's text for a single choice, and for a multiple choice each chosen text followed by
    // ";", as in "Apple;Cherry;".
    const char* Value;
  } Cases[] = {
      {"user", 0, 0, "main", 0, fftEdit, "initial"},
      {"pass", 0, 0, "main", 1, fftPassword, ""},
      {"memo", 0, 0, "main", 2, fftMemo, "first\nsecond"},
      {"color", 0, 0, "main", 3, fftSelectOne, "Green"},
      {"fruits", 0, 0, "main", 4, fftMultiselect, "Apple;Cherry;"},
      {"agree", 0, 0, "main", 5, fftCheckBox, "0"},
      {"news", 0, 0, "main", 6, fftCheckBox, "1"},
      {"size", 1, 0, "main", 8, fftRadioBtn, "1"},
      {"size", 2, 0, "main", 9, fftRadioBtn, "0"},
      {"token", 0, 0, "main", 10, fftHidden, "abc123"},
      {"dup", 2, 0, "main", 13, fftEdit, "d2"},
      {"press", 0, 0, "main", 14, fftButton, "Press"},
      {"note", 0, 1, "post", 1, fftMemo, ""},
      {"x", 0, 2, "", 0, fftEdit, "unnamed form"},
      // In no form: the set -1.
      {"loose", 0, -1, "", 0, fftSelectOne, "Outside"},
  };
  for (const auto& Case : Cases) {
    const TFormElement* Field = FindField(Page, Case.Name, Case.OrderNum);
    // Stops before the null pointer would be used below.
    ASSERT_NE(Field, nullptr) << Case.Name << " #" << Case.OrderNum;
    EXPECT_EQ(Field->Frame(), -1);
    EXPECT_EQ(Field->FormNum(), Case.FormNum) << Case.Name;
    EXPECT_EQ(Field->FormName(), Case.FormName) << Case.Name;
    EXPECT_EQ(Field->FieldNum(), Case.FieldNum) << Case.Name;
    EXPECT_EQ(Field->FieldType(), Case.Type) << Case.Name;
    EXPECT_EQ(Field->FieldValue(), Case.Value) << Case.Name;
  }
  EXPECT_EQ(FindField(Page, "color")->Options(),
            (std::vector<std::string>{"Red", "Green", "Dark Blue"}));
  EXPECT_EQ(FindField(Page, "fruits")->Options(),
            (std::vector<std::string>{"Apple", "Banana", "Cherry", "Date"}));
  EXPECT_TRUE(FindField(Page, "user")->Options().empty());
  EXPECT_EQ(FindField(Page, "loose")->Options(), (std::vector<std::string>{"Outside"}));
  // The form's "send" and the unnamed form's field follow the main form.
  EXPECT_EQ(FindField(Page, "send")->FormNum(), 1);

  EXPECT_FALSE(Page.GetForms(false, 5));
  // rfind with position 0 tests only the start of the message, so whatever follows it may vary.
  EXPECT_EQ(Session->LastError().rfind("ERROR: Frame is not found", 0), 0u) << Session->LastError();
  // The failed call must also drop the 21 fields read before, or a caller could take them for
  // those of frame 5.
  EXPECT_TRUE(Page.Forms().empty());
}

TEST_F(WebhelmPageModel, AllFramesCountsSameNamesAcrossFrames) {
  ASSERT_TRUE(Session->Open(Server->Url("/frames.html"))) << Session->LastError();
  TPageInfo Page(Session);
  // With true the frame number does not narrow the search: 0 is passed, yet the fields of frame 1
  // are expected too.
  ASSERT_TRUE(Page.GetForms(true, 0));
  std::vector<std::string> Seen;
  for (const auto& Field : Page.Forms())
    Seen.push_back(std::to_string(Field->Frame()) + ":" + Field->FormName() + "." +
                   Field->FieldName() + "#" + std::to_string(Field->FieldOrderNum()));
  // An entry reads frame:form.field#order, so "1:order.qty#0" is the first qty, in form order of
  // frame 1. The fields must come frame by frame.
  EXPECT_EQ(Seen, (std::vector<std::string>{"0:search.term#0", "0:search.find#0", "1:order.item#0",
                                            "1:order.qty#0", "1:order.buy#0"}));
  EXPECT_EQ(FindField(Page, "qty")->Options(), (std::vector<std::string>{"One", "Two", "Three"}));

  ASSERT_TRUE(Page.GetLinks(true, 0));
  std::vector<std::string> Links;
  for (const auto& Link : Page.Links())
    Links.push_back(std::to_string(Link->Frame()) + " " + Link->Text() + " " + Link->Link());
  EXPECT_EQ(Links, (std::vector<std::string>{"0 Next in frame " + Server->Url("/frame1b.html"),
                                             "0 Away " + Server->Url("/page/left-away"),
                                             "1 Right one " + Server->Url("/page/right-one")}));
}

TEST_F(WebhelmPageModel, LinksHtmlAndTextOfOneFrame) {
  ASSERT_TRUE(Session->Open(Server->Url("/links.html"))) << Session->LastError();
  TPageInfo Page(Session);
  ASSERT_TRUE(Page.GetLinks(false, -1));
  // Makes sure the list is not empty before back() is called on it below.
  ASSERT_GE(Page.Links().size(), 7u);
  // Found by address, because the text is what is being checked and the position may change with
  // the page.
  const auto Pipe = std::find_if(Page.Links().begin(), Page.Links().end(), [&](const auto& L) {
    return L->Link() == Server->Url("/page/pipe");
  });
  ASSERT_NE(Pipe, Page.Links().end());
  EXPECT_EQ((*Pipe)->Text(), "left"); // the text is cut at its "|"
  EXPECT_EQ(Page.Links().back()->Text(), "Last link");

  ASSERT_TRUE(Page.GetHTML(-1));
  EXPECT_NE(Page.HTML().find("Last link"), std::string::npos);
  ASSERT_TRUE(Page.GetText(-1));
  EXPECT_NE(Page.Text().find("HELP ME"), std::string::npos);
  EXPECT_FALSE(Page.GetText(3));
  // The text read from the page just before must not remain after the failure.
  EXPECT_TRUE(Page.Text().empty());
  EXPECT_EQ(Page.LastError().rfind("ERROR: Frame is not found", 0), 0u) << Page.LastError();
}

} // namespace
