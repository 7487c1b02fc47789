// The page scripts run in a real page of the engine against the fixture site. A test-only
// myextension object (a QWebChannel object behind a stub that queues early calls) records
// what each script hands back.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>
#include <string>
#include <vector>

#include "uEngineWait.h"
#include "uFixtureForms.h"
#include "uFixtureServer.h"
#include "uPageScripts.h"
#include "uStringLists.h"

namespace {

// Milliseconds allowed for each single wait (a load, a result message, a script value), not for a
// whole test.
constexpr int WaitLimit = 15000;

// Published on the web channel as "myextension". The script side reaches sendresulttobrowser by
// its name and only because it is a public slot, so the name and the argument order (result first,
// then tag) must agree with the stub in ChannelBootstrap.
class TResultRecorder : public QObject {
  Q_OBJECT
public:
  struct TResult {
    std::string Tag;
    std::string Text;
  };
  // Grows with every message; Run empties it before each command, so the first entry then belongs
  // to that command.
  std::vector<TResult> Results;

public slots:
  void sendresulttobrowser(const QString& Result, const QString& Tag) {
    Results.push_back({Tag.toStdString(), Result.toStdString()});
  }
};

class TRecordingPage : public QWebEnginePage {
public:
  using QWebEnginePage::QWebEnginePage;
  // The page is shared by the whole suite, so errors of earlier tests stay here until a test
  // clears the list.
  QStringList ConsoleErrors;

protected:
  // An uncaught script exception reaches the page as an error-level console message, which is the
  // only sign a thrown page script leaves. Warnings and plain log lines are dropped.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message, int,
                                const QString&) override {
    if (Level == ErrorMessageLevel)
      ConsoleErrors << Message;
  }
};

// Returns an empty string when the resource cannot be opened; SetUpTestSuite stops on that.
QString ChannelBootstrap() {
  QFile File(":/qtwebchannel/qwebchannel.js");
  if (!File.open(QIODevice::ReadOnly))
    return {};
  // The library text has to come first, as the stub constructs a QWebChannel. The channel connects
  // asynchronously, so window.myextension exists at once and holds early calls as pairs of
  // strings; when the channel is up they are replayed in their order and later calls go straight
  // through. Without the queue, a command run right after a load could lose its answer.
  return QString::fromUtf8(File.readAll()) + R"(
(function () {
  var queue = [];
  var real = null;
  Object.defineProperty(window, "myextension", {
    value: Object.freeze({
      sendresulttobrowser: function (result, tag) {
        if (real) real.sendresulttobrowser(String(result), String(tag));
        else queue.push([String(result), String(tag)]);
      }
    })
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    real = channel.objects.myextension;
    for (var i = 0; i < queue.length; i++) real.sendresulttobrowser(queue[i][0], queue[i][1]);
    queue = [];
  });
})();
)";
}

// The defaults mean "no answer": Arrived turns true only when TranslateScriptResult knows the tag
// of the message, and -1 is none of the codes the tests expect.
struct TAnswer {
  bool Arrived = false;
  int Code = -1;
  std::string Text;
};

// Comma text keeps an item that holds a comma or a quote in one piece, as the value s3cret,"x"
// needs; a plain join would split it into two items.
std::string Params(const std::vector<std::string>& Items) {
  return CommaTextJoin(Items);
}

// Starting a server and a page engine is costly, so one set serves all the tests. State therefore
// carries over between tests, and each test begins by loading the page it needs.
class PageScriptRun : public ::testing::Test {
protected:
  static inline TFixtureServer* Server = nullptr;
  static inline TRecordingPage* Page = nullptr;
  static inline TResultRecorder* Recorder = nullptr;
  static inline QWebChannel* Channel = nullptr;

  static void SetUpTestSuite() {
    Server = new TFixtureServer;
    ASSERT_TRUE(Server->Start()) << Server->LastError();
    Page = new TRecordingPage;
    Recorder = new TResultRecorder;
    // The channel is a child of Page and is destroyed with it.
    Channel = new QWebChannel(Page);
    Channel->registerObject("myextension", Recorder);
    Page->setWebChannel(Channel, QWebEngineScript::MainWorld);
    const QString Bootstrap = ChannelBootstrap();
    ASSERT_FALSE(Bootstrap.isEmpty()) << "qwebchannel.js is not among Qt's resources";
    QWebEngineScript Script;
    Script.setName("myextension");
    Script.setSourceCode(Bootstrap);
    // Injected when the document is created, on every load, so that the object exists before any
    // command's script runs. It goes into the main world because runJavaScript without a world
    // runs there too, and scripts of another world would not see it.
    Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    Script.setWorldId(QWebEngineScript::MainWorld);
    // Commands run in the main frame even when they name a subframe, so the object is needed in
    // the main frame alone.
    Script.setRunsOnSubFrames(false);
    Page->scripts().insert(Script);
  }

  static void TearDownTestSuite() {
    // Page goes first: it takes the channel along, which still refers to Recorder. The pointers
    // are null if the setup stopped early, and deleting null does nothing.
    delete Page;
    Page = nullptr;
    delete Recorder;
    Recorder = nullptr;
    delete Server;
    Server = nullptr;
  }

  void SetUp() override {
    // A failed assertion in SetUpTestSuite ends only that function. Page is created after the
    // server has started, so a non-null Page also means that Server may be used on the next line.
    ASSERT_NE(Page, nullptr);
    ASSERT_NE(Server->Port(), 0);
  }

  std::string Url(const std::string& Path) { return Server->Url(Path); }

  // Starts whatever Action does and waits until the main frame has finished the load it caused.
  template <typename F> bool WaitForLoad(F Action) {
    bool Finished = false;
    bool Ok = false;
    // Connected before Action runs, since Action may itself process events, as Run does, and the
    // load could finish inside it.
    auto Connection = QObject::connect(Page, &QWebEnginePage::loadFinished, [&](bool Success) {
      Finished = true;
      Ok = Success;
    });
    Action();
    const bool Loaded = WaitForEvents([&] { return Finished; }, WaitLimit);
    // The slot writes to locals of this call, so it must be gone before the function returns,
    // after a time-out as well.
    QObject::disconnect(Connection);
    // A time-out is reported here; a load that finished without success only makes the result
    // false and is left to the caller's assertion.
    EXPECT_TRUE(Loaded) << "no load finished within " << WaitLimit << " ms";
    return Loaded && Ok;
  }

  bool Load(const std::string& Path) {
    return WaitForLoad([&] { Page->load(QUrl(QString::fromStdString(Url(Path)))); });
  }

  // A page of the test's own, served as if it were the fixture site's.
  bool LoadHtml(const std::string& Html) {
    return WaitForLoad([&] {
      // The base address gives the page the fixture site's origin, and relative addresses in it
      // resolve against the site root.
      Page->setHtml(QString::fromStdString(Html), QUrl(QString::fromStdString(Url("/"))));
    });
  }

  // Builds the command's script, runs it in the main frame as Helmview does, and waits for its
  // result message.
  TAnswer Run(const std::string& Word, const std::string& ParamText) {
    TAnswer Answer;
    std::string Script;
    EXPECT_TRUE(BuildPageScript(Word, ParamText, Script)) << Word;
    // Emptied before the script starts; an older message would otherwise be taken for this
    // command's answer.
    Recorder->Results.clear();
    Page->runJavaScript(QString::fromStdString(Script));
    if (!WaitForEvents([&] { return !Recorder->Results.empty(); }, WaitLimit)) {
      // A missing message fails the test but still returns, with Arrived false, so callers assert
      // Arrived before they look at the text.
      ADD_FAILURE() << Word << " " << ParamText << ": no result message within " << WaitLimit
                    << " ms";
      return Answer;
    }
    const TResultRecorder::TResult Result = Recorder->Results.front();
    // Goes through the real translation, so Text is what a client would get: for "gethtml" and
    // "gettext" with normalised line breaks, for the other tags unchanged.
    Answer.Arrived = TranslateScriptResult(Result.Tag, Result.Text, Answer.Code, Answer.Text);
    EXPECT_TRUE(Answer.Arrived) << "unknown tag " << Result.Tag;
    return Answer;
  }

  QVariant Eval(const QString& Script) {
    // Shared with the callback: an answer after the time limit must not land in a gone frame.
    struct TResult {
      QVariant Value;
      bool Done = false;
    };
    auto Result = std::make_shared<TResult>();
    Page->runJavaScript(Script, [Result](const QVariant& Value) {
      Result->Value = Value;
      Result->Done = true;
    });
    // After a time-out the value is an invalid QVariant, which EvalText turns into an empty
    // string.
    EXPECT_TRUE(WaitForEvents([&] { return Result->Done; }, WaitLimit))
        << "no value of " << Script.toStdString();
    return Result->Value;
  }

  // Numbers come back as their decimal text, so a selectedIndex of 2 compares equal to "2".
  std::string EvalText(const QString& Script) { return Eval(Script).toString().toStdString(); }

  std::string Title() { return EvalText("document.title"); }
};

// Splits a GETFORMS answer at its terminator of five characters. The terminator closes each record
// rather than standing between two: for "a\r\n\f\r\nb\r\n\f\r\n" the finds are at 0+1 and 6+1, and
// Pos ends at 12, the size of the text. A last record without its terminator is left over and
// fails the check; an empty text gives no records.
std::vector<std::string> Records(const std::string& Text) {
  std::vector<std::string> Out;
  const std::string End = "\r\n\f\r\n";
  size_t Pos = 0;
  for (size_t Next; (Next = Text.find(End, Pos)) != std::string::npos; Pos = Next + End.size())
    Out.push_back(Text.substr(Pos, Next - Pos));
  EXPECT_EQ(Pos, Text.size()) << "text after the last record: " << Text.substr(Pos);
  return Out;
}

} // namespace

TEST_F(PageScriptRun, GetHtmlOfPageAndFrames) {
  ASSERT_TRUE(Load("/frames.html"));
  TAnswer Answer = Run("GETHTML", "-1");
  ASSERT_TRUE(Answer.Arrived);
  EXPECT_EQ(Answer.Code, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test: the answer
  // is the content of the html element, without its own tag.
  EXPECT_EQ(Answer.Text.rfind("<head>", 0), 0u) << Answer.Text.substr(0, 80);
  EXPECT_NE(Answer.Text.find("<iframe name=\"left\""), std::string::npos);
  // Looks at every LF and demands a CR before it, which would catch a lone LF as well as one at
  // index 0.
  for (size_t i = Answer.Text.find('\n'); i != std::string::npos; i = Answer.Text.find('\n', i + 1))
    ASSERT_TRUE(i > 0 && Answer.Text[i - 1] == '\r') << "line break not normalised at " << i;
  EXPECT_EQ(Answer.Text.substr(Answer.Text.size() - 2), "\r\n");

  // Frames count from 0, so 1 is the second one, which holds the order form and no frames of its
  // own.
  Answer = Run("GETHTML", "1");
  EXPECT_NE(Answer.Text.find("<form name=\"order\""), std::string::npos) << Answer.Text;
  EXPECT_EQ(Answer.Text.find("<iframe"), std::string::npos);

  // An error travels under the command's normal code, 0 here; only the text tells it from a page.
  Answer = Run("GETHTML", "5");
  EXPECT_EQ(Answer.Code, 0);
  EXPECT_EQ(Answer.Text, "ERROR|Frame is not found\r\n");
  // Not one integer: the top-level window.
  Answer = Run("GETHTML", "1,2");
  EXPECT_NE(Answer.Text.find("<iframe name=\"left\""), std::string::npos);
}

// A command that names only a frame reads its whole parameter text as one integer; anything else
// is the top-level window.
TEST_F(PageScriptRun, FrameSelectorReadsTheWholeParameterText) {
  ASSERT_TRUE(Load("/frames.html"));
  const std::string Top = "<iframe name=\"left\"", Left = "Left frame", Right = "name=\"order\"";
  // Negative numbers mean the top window, 0 and +1 the two frames. "1x" and "1.5" must not be read
  // as 1, which would give the right frame, and 99999999999 is too large for 32 bits and counts as
  // no integer.
  const struct {
    std::string Params;
    std::string Marker;
  } Cases[] = {
      {"", Top},    {"-1", Top},  {"-7", Top}, {"0", Left},          {"+1", Right},
      {"1,2", Top}, {"one", Top}, {"1x", Top}, {"99999999999", Top}, {"1.5", Top},
  };
  for (const auto& Case : Cases) {
    const TAnswer Answer = Run("GETHTML", Case.Params);
    ASSERT_TRUE(Answer.Arrived) << Case.Params;
    EXPECT_NE(Answer.Text.find(Case.Marker), std::string::npos)
        << "[" << Case.Params << "] " << Answer.Text.substr(0, 200);
  }
  // A command without a frame item counts the top-level window's frames, whatever follows.
  EXPECT_EQ(Run("FRAMECOUNT", "ignored,5").Text, "2");
}

TEST_F(PageScriptRun, GetTextIsTheRenderedText) {
  // As the page shows it: the title, scripts and styles are not on the page; inline elements
  // run on within their line, blocks are separated as they show.
  ASSERT_TRUE(Load("/text.html"));
  const TAnswer Answer = Run("GETTEXT", "-1");
  ASSERT_TRUE(Answer.Arrived);
  EXPECT_EQ(Answer.Code, 1);
  // Block elements are separated by an empty line, the bold word stays within its line, and the
  // whole text ends in a line break.
  EXPECT_EQ(Answer.Text, "Heading\r\n\r\nFirst bold line\r\n\r\nNested span\r\n\r\nLast\r\n");

  ASSERT_TRUE(Load("/frames.html"));
  EXPECT_EQ(Run("GETTEXT", "0").Text.rfind("Left frame", 0), 0u);
  // The page has frames 0 and 1, so 2 is the first number past the end. GETTEXT errors get the
  // closing line break, like those of GETHTML.
  EXPECT_EQ(Run("GETTEXT", "2").Text, "ERROR|Frame is not found\r\n");
}

TEST_F(PageScriptRun, GetLinksWithAreaAndBarInText) {
  ASSERT_TRUE(Load("/links.html"));
  const TAnswer Answer = Run("GETLINKS", "-1");
  ASSERT_TRUE(Answer.Arrived);
  EXPECT_EQ(Answer.Code, 2);
  const std::string Base = Url("/page/");
  // One line for each link, in page order: the absolute address, a bar, the text. The text may
  // hold bars itself ("pipe|left|right"), so a reader has to split at the first one. The area has
  // no text and shows as "undefined", and two links with the same text both appear.
  EXPECT_EQ(Answer.Text, Base + "home|Home\r\n" + Base + "help|HELP ME\r\n" + Base +
                             "pipe|left|right\r\n" + Base + "next1|Next\r\n" + Base +
                             "next2|Next\r\n" + Base + "area|undefined\r\n" + Base +
                             "last|Last link\r\n");

  ASSERT_TRUE(Load("/frames.html"));
  EXPECT_EQ(Run("GETLINKS", "1").Text, Url("/page/right-one") + "|Right one\r\n");
  // The frame error of GETLINKS is not normalised.
  EXPECT_EQ(Run("GETLINKS", "9").Text, "ERROR|Frame is not found");
}

TEST_F(PageScriptRun, GetFormsRecords) {
  ASSERT_TRUE(Load("/forms.html"));
  const TAnswer Answer = Run("GETFORMS", "-1");
  ASSERT_TRUE(Answer.Arrived);
  EXPECT_EQ(Answer.Code, 3);
  const std::vector<std::string> Got = Records(Answer.Text);
  EXPECT_EQ(Got, FormsPageRecords());

  // Fields called "name" and "submit" do not hide the form's name.
  ASSERT_TRUE(Load("/shadow.html"));
  // A record reads form number, form name, field number, field name, tag, type, value. In a DOM
  // form a field called "name" shadows the form's own property, so a script that read form.name
  // would get the input element instead of "shadow".
  EXPECT_EQ(Records(Run("GETFORMS", "-1").Text),
            (std::vector<std::string>{"0|shadow|0|name|INPUT|text|shadowed",
                                      "0|shadow|1|submit|INPUT|submit|Go"}));

  ASSERT_TRUE(Load("/frames.html"));
  EXPECT_EQ(Records(Run("GETFORMS", "0").Text),
            (std::vector<std::string>{"0|search|0|term|INPUT|text|left",
                                      "0|search|1|find|INPUT|submit|Find"}));
  EXPECT_EQ(Run("GETFORMS", "3").Text, "ERROR|Frame is not found");
}

TEST_F(PageScriptRun, SelectOptionsAndFrameCount) {
  ASSERT_TRUE(Load("/forms.html"));
  // Items are frame, form, field. They are resolved in that order and the first that fails decides
  // the error. Form and field may be numbers from 0, so "0" and "4" reach the multiple list; a
  // field item that is left out is reported as not found and does not fall back to field 0.
  const struct {
    std::vector<std::string> Items;
    std::string Expected;
  } Cases[] = {
      {{"-1", "main", "color"}, "Red;Green;Dark Blue"},
      {{"-1", "0", "4"}, "Apple;Banana;Cherry;Date"},
      {{"-1", "main", "user"}, "ERROR|Element is not SELECT"},
      {{"-1", "main", "size"}, "ERROR|Element is not SELECT"}, // several radios by one name
      {{"-1", "nosuch", "color"}, "ERROR|Form is not found"},
      {{"-1", "main", "nosuch"}, "ERROR|Form element is not found"},
      {{"-1", "main", "99"}, "ERROR|Form element is not found"},
      {{"4", "main", "color"}, "ERROR|Frame is not found"},
      {{"-1", "main"}, "ERROR|Form element is not found"},
  };
  for (const auto& Case : Cases) {
    const TAnswer Answer = Run("SELECTOPT", Params(Case.Items));
    ASSERT_TRUE(Answer.Arrived) << Params(Case.Items);
    // Errors come under code 11 too.
    EXPECT_EQ(Answer.Code, 11);
    EXPECT_EQ(Answer.Text, Case.Expected) << Params(Case.Items);
  }
  TAnswer Count = Run("FRAMECOUNT", "");
  EXPECT_EQ(Count.Code, 8);
  EXPECT_EQ(Count.Text, "0");

  ASSERT_TRUE(Load("/frames.html"));
  EXPECT_EQ(Run("FRAMECOUNT", "").Text, "2");
  EXPECT_EQ(Run("SELECTOPT", "1,order,qty").Text, "One;Two;Three");
}

TEST_F(PageScriptRun, SetFormElementEveryFieldType) {
  ASSERT_TRUE(Load("/forms.html"));
  // Backslashes, both kinds of quote, a closing script tag, a format slot and a final backslash:
  // each would change or end the literal if it were not escaped.
  const std::string Nasty = "C:\\dir\\\"quoted\" 'single' </script> %s \\";
  // A two-byte letter, the line separator U+2028, which older script engines took as a line end
  // inside a literal, and a character beyond 16 bits that needs a surrogate pair.
  const std::string Unicode = "caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80";
  // Items are frame, form, field, occurrence among fields of the same name, type, value. Type 1
  // sets a memo, 2 a select, 3 a multiple select, 4 a check box and 5 a radio button. A check box
  // is ticked by a number above 0: "2" ticks it, "-1" and "yes" do not.
  const struct {
    std::vector<std::string> Items;
    QString Check; // a script expression read back after the command
    std::string Expected;
  } Cases[] = {
      {{"-1", "main", "user", "0", "0", Nasty}, "document.forms.main.user.value", Nasty},
      {{"-1", "main", "user", "0", "0", Unicode}, "document.forms.main.user.value", Unicode},
      {{"-1", "main", "0", "0", "0", "by index"}, "document.forms.main.user.value", "by index"},
      {{"-1", "main", "pass", "0", "7", "s3cret,\"x\""},
       "document.forms.main.pass.value",
       "s3cret,\"x\""},
      {{"-1", "main", "token", "0", "6", "t\\n"}, "document.forms.main.token.value", "t\\n"},
      // A memo's value is the comma text of its lines; the engine keeps LF as the line break.
      {{"-1", "main", "memo", "0", "1", CommaTextJoin({"line one", "line, \"two\"", "x\\y"})},
       "document.forms.main.memo.value",
       "line one\nline, \"two\"\nx\\y"},
      {{"-1", "main", "memo", "0", "1", ""}, "document.forms.main.memo.value", ""},
      {{"-1", "main", "color", "0", "2", "dark"}, "document.forms.main.color.selectedIndex", "2"},
      {{"-1", "main", "color", "0", "2", "nothing like it"},
       "document.forms.main.color.selectedIndex",
       "2"},
      {{"-1", "main", "color", "0", "2", ""}, "document.forms.main.color.selectedIndex", "0"},
      {{"-1", "main", "fruits", "0", "3", CommaTextJoin({"banana", "DATE"})},
       "Array.from(document.forms.main.fruits.selectedOptions).map(o => o.text).join(';')",
       "Banana;Date"},
      {{"-1", "main", "fruits", "0", "3", "an"},
       "Array.from(document.forms.main.fruits.selectedOptions).map(o => o.text).join(';')",
       "Banana"},
      {{"-1", "main", "fruits", "0", "3", ""},
       "document.forms.main.fruits.selectedOptions.length",
       "0"},
      {{"-1", "main", "agree", "0", "4", "1"}, "String(document.forms.main.agree.checked)", "true"},
      {{"-1", "main", "agree", "0", "4", "0"},
       "String(document.forms.main.agree.checked)",
       "false"},
      {{"-1", "main", "agree", "0", "4", "2"}, "String(document.forms.main.agree.checked)", "true"},
      {{"-1", "main", "agree", "0", "4", "-1"},
       "String(document.forms.main.agree.checked)",
       "false"},
      {{"-1", "main", "news", "0", "4", "yes"},
       "String(document.forms.main.news.checked)",
       "false"},
      {{"-1", "main", "size", "2", "5", "1"}, "document.forms.main.size.value", "l"},
      // The second of three fields of the same name.
      {{"-1", "main", "dup", "1", "0", "second"},
       "Array.from(document.getElementsByName('dup')).map(e => e.value).join(',')",
       "d0,second,d2"},
      {{"-1", "post", "q", "0", "0", "posted"}, "document.forms.post.q.value", "posted"},
  };
  // The cases share one loaded page, so their order matters. "dark" selects "Dark Blue" at index
  // 2, the text that matches nothing then leaves 2 in place, and the empty text matches the first
  // option. Likewise "an" must also drop Date, which the case before had selected.
  for (const auto& Case : Cases) {
    const TAnswer Answer = Run("SETFORMELEMENT", Params(Case.Items));
    ASSERT_TRUE(Answer.Arrived) << Params(Case.Items);
    EXPECT_EQ(Answer.Code, 4);
    EXPECT_EQ(Answer.Text, "OK") << Params(Case.Items);
    // "OK" says only that the script ran to its end; the page is asked for what really changed.
    EXPECT_EQ(EvalText(Case.Check), Case.Expected) << Params(Case.Items);
  }

  ASSERT_TRUE(Load("/frames.html"));
  EXPECT_EQ(Run("SETFORMELEMENT", "1,order,item,0,0,framed").Text, "OK");
  // The frame's document can be read from the main frame because both come from the same site.
  EXPECT_EQ(EvalText("window.frames[1].document.forms.order.item.value"), "framed");
}

// Forms and fields by number or by name; a negative form number is the set of fields in no form,
// an empty name names nothing.
TEST_F(PageScriptRun, FormsAndFieldsByNumberOrByNameAndTheFieldsInNoForm) {
  ASSERT_TRUE(Load("/forms.html"));
  // -1 and -7 both reach the loose fields, so any negative form number serves. SUBMITFORM without
  // a form item finds no form, while BUTTONCLICK falls back to form 0 (see its test).
  const struct {
    std::string Word;
    std::vector<std::string> Items;
    std::string Expected;
  } Cases[] = {
      {"SELECTOPT", {"-1", "-1", "loose"}, "Outside"},
      {"SELECTOPT", {"-1", "-7", "0"}, "Outside"},
      {"SELECTOPT", {"-1", "-1", ""}, "ERROR|Form element is not found"},
      {"SELECTOPT", {""}, "ERROR|Form is not found"},
      {"SUBMITFORM", {"-1"}, "ERROR|Form is not found"},
      {"SUBMITFORM",
       {"-1", "-1"},
       "ERROR|Fields outside a form have no form to submit: click the page's button instead"},
  };
  for (const auto& Case : Cases) {
    const TAnswer Answer = Run(Case.Word, Params(Case.Items));
    ASSERT_TRUE(Answer.Arrived) << Case.Word << " " << Params(Case.Items);
    EXPECT_EQ(Answer.Text, Case.Expected) << Case.Word << " " << Params(Case.Items);
  }
  // Had one of the refused submits gone through, the title would be that of the echo page.
  EXPECT_EQ(Title(), "Forms");

  // By numbers: the second form's second field. An occurrence that is not a number is the first.
  ASSERT_EQ(Run("SETFORMELEMENT", Params({"-1", "1", "1", "0", "0", "by numbers"})).Text, "OK");
  EXPECT_EQ(EvalText("document.forms.post.note.value"), "by numbers");
  // "many" is no number and counts as occurrence 0, so only the first of the three fields changes.
  ASSERT_EQ(Run("SETFORMELEMENT", "-1,main,dup,many,0,first").Text, "OK");
  EXPECT_EQ(EvalText("Array.from(document.getElementsByName('dup')).map(e => e.value).join(',')"),
            "first,d1,d2");
}

// A type the value is not set by in a way of its own (button, none, not a number) sets it as
// typed; an option is found by its text in capitals beyond ASCII too; a "%s" in any item is
// text, never a slot of the script.
TEST_F(PageScriptRun, SetFormElementValuesOfEveryOtherKind) {
  // Both the second form and its field are called "%s", so that the slot text stands in the name
  // items as well as in the value.
  ASSERT_TRUE(LoadHtml("<title>Own</title><form name=\"f\"><input name=\"t\">"
                       "<input type=\"button\" name=\"b\" value=\"old\">"
                       "<select name=\"s\"><option>x</option><option>Caf\u00e9</option></select>"
                       "<input type=\"radio\" name=\"r\" checked>"
                       "</form><form name=\"%s\"><input name=\"%s\"></form>"));
  // The radio button starts checked and the empty value must clear it before "1" sets it again, so
  // these two cases depend on their order. The last check goes by position, which proves that the
  // name "%s" found the second form.
  const struct {
    std::vector<std::string> Items;
    QString Check;
    std::string Expected;
  } Cases[] = {
      {{"-1", "f", "b", "0", "8", "new"}, "document.forms.f.b.value", "new"},
      {{"-1", "f", "t", "0", "", "no type"}, "document.forms.f.t.value", "no type"},
      {{"-1", "f", "t", "0", "memo", "a word"}, "document.forms.f.t.value", "a word"},
      {{"-1", "f", "s", "0", "2", "caf\xC3\xA9"}, "document.forms.f.s.selectedIndex", "1"},
      {{"-1", "f", "r", "0", "5", ""}, "String(document.forms.f.r.checked)", "false"},
      {{"-1", "f", "r", "0", "5", "1"}, "String(document.forms.f.r.checked)", "true"},
      {{"-1", "%s", "%s", "0", "0", "%s%s"}, "document.forms[1].elements[0].value", "%s%s"},
  };
  for (const auto& Case : Cases) {
    const TAnswer Answer = Run("SETFORMELEMENT", Params(Case.Items));
    ASSERT_TRUE(Answer.Arrived) << Params(Case.Items);
    EXPECT_EQ(Answer.Text, "OK") << Params(Case.Items);
    EXPECT_EQ(EvalText(Case.Check), Case.Expected) << Params(Case.Items);
  }
}

TEST_F(PageScriptRun, SetFormElementErrorsAndHostileNames) {
  ASSERT_TRUE(Load("/forms.html"));
  // "dup" has occurrences 0 to 2, so 3 is one past the end, and form 7 is a number beyond the
  // page's forms. Types 2 and 3 are refused for a text field instead of being set as plain text.
  const struct {
    std::vector<std::string> Items;
    std::string Expected;
  } Cases[] = {
      {{"3", "main", "user", "0", "0", "x"}, "ERROR|Frame is not found"},
      {{"-1", "nosuch", "user", "0", "0", "x"}, "ERROR|Form is not found"},
      {{"-1", "7", "user", "0", "0", "x"}, "ERROR|Form is not found"},
      {{"-1", "main", "dup", "3", "0", "x"}, "ERROR|Form element is not found"},
      {{"-1", "main", "user", "0", "2", "x"}, "ERROR|Field is not SELECT"},
      {{"-1", "main", "user", "0", "3", "x"}, "ERROR|Field is not MULTISELECT"},
      // Names and values that would end their literal if they were pasted in unescaped.
      {{"-1", "main", "\"); window.pwned = 1; (\"", "0", "0", "x"},
       "ERROR|Form element is not found"},
      {{"-1", "\"); window.pwned = 1; (\"", "user", "0", "0", "x"}, "ERROR|Form is not found"},
      {{"-1", "main", "x\\", "0", "0", "\"; window.pwned = 1; \""},
       "ERROR|Form element is not found"},
      {{"-1", "main", "a\xE2\x80\xA8window.pwned=1//", "0", "0", "x"},
       "ERROR|Form element is not found"},
  };
  for (const auto& Case : Cases) {
    const TAnswer Answer = Run("SETFORMELEMENT", Params(Case.Items));
    ASSERT_TRUE(Answer.Arrived) << Params(Case.Items);
    EXPECT_EQ(Answer.Text, Case.Expected) << Params(Case.Items);
  }
  // The variable would exist if some name or value had been run as script.
  EXPECT_EQ(EvalText("typeof window.pwned"), "undefined");
  // Refused commands must leave the field as the page delivered it.
  EXPECT_EQ(EvalText("document.forms.main.user.value"), "initial");
}

TEST_F(PageScriptRun, SubmitFormLoadsTheEcho) {
  ASSERT_TRUE(Load("/forms.html"));
  ASSERT_EQ(Run("SETFORMELEMENT", "-1,main,user,0,0,\"a b&c\"").Text, "OK");
  TAnswer Answer;
  // The submit causes a load of its own, so the command runs inside WaitForLoad; loading and
  // answer may come in either order. Answer is declared outside to outlive the lambda.
  ASSERT_TRUE(WaitForLoad([&] { Answer = Run("SUBMITFORM", "-1,main"); }));
  EXPECT_EQ(Answer.Code, 5);
  EXPECT_EQ(Answer.Text, "OK");
  EXPECT_EQ(Title(), "Echo");
  EXPECT_EQ(EvalText("document.getElementById('method').textContent"), "GET");
  // The value holds a space and an ampersand; it arrives as one field only if the form encoded it,
  // since a bare "&" would start another field.
  EXPECT_NE(EvalText("document.getElementById('fields').textContent").find("user=a b&c"),
            std::string::npos);

  ASSERT_TRUE(Load("/forms.html"));
  ASSERT_EQ(Run("SETFORMELEMENT",
                Params({"-1", "post", "note", "0", "1", CommaTextJoin({"line 1", "line 2"})}))
                .Text,
            "OK");
  // The form is named by number here: 1 is "post". The two memo lines must reach the server as one
  // value with a line break in it.
  ASSERT_TRUE(WaitForLoad([&] { EXPECT_EQ(Run("SUBMITFORM", "-1,1").Text, "OK"); }));
  EXPECT_EQ(EvalText("document.getElementById('method').textContent"), "POST");
  EXPECT_NE(EvalText("document.getElementById('fields').innerHTML").find("note=line 1\nline 2"),
            std::string::npos);

  // A field called "submit" does not hide the form's own submit.
  ASSERT_TRUE(Load("/shadow.html"));
  // With a field called "submit", form.submit is that input element and calling it would throw;
  // the load shows that the form was submitted all the same.
  ASSERT_TRUE(WaitForLoad([&] { EXPECT_EQ(Run("SUBMITFORM", "-1,shadow").Text, "OK"); }));
  EXPECT_NE(EvalText("document.getElementById('fields').textContent").find("name=shadowed"),
            std::string::npos);

  ASSERT_TRUE(Load("/forms.html"));
  EXPECT_EQ(Run("SUBMITFORM", "-1,nosuch").Text, "ERROR|Form is not found");
  // The frame is looked up first, so its error wins although the form item is missing as well.
  EXPECT_EQ(Run("SUBMITFORM", "2").Text, "ERROR|Frame is not found");
  EXPECT_EQ(Title(), "Forms");
}

TEST_F(PageScriptRun, ButtonClick) {
  ASSERT_TRUE(Load("/forms.html"));
  TAnswer Answer = Run("BUTTONCLICK", "-1,main,press");
  EXPECT_EQ(Answer.Code, 6);
  EXPECT_EQ(Answer.Text, "OK");
  // The page's own click handler writes this text, so the click reached it as an event.
  EXPECT_EQ(EvalText("document.getElementById('status').textContent"), "pressed");

  // Only the frame: form 0, element 0 (the text field), clicked without effect.
  EXPECT_EQ(Run("BUTTONCLICK", "-1").Text, "OK");
  EXPECT_EQ(Run("BUTTONCLICK", "-1,main,nosuch").Text, "ERROR|Form element is not found");
  EXPECT_EQ(Run("BUTTONCLICK", "-1,9,0").Text, "ERROR|Form is not found");
  EXPECT_EQ(Run("BUTTONCLICK", "6,main,press").Text, "ERROR|Frame is not found");

  // Clicking the submit button submits through the page.
  ASSERT_TRUE(WaitForLoad([&] { EXPECT_EQ(Run("BUTTONCLICK", "-1,main,go").Text, "OK"); }));
  EXPECT_EQ(Title(), "Echo");

  ASSERT_TRUE(Load("/frames.html"));
  // The top document of this page has only frames, so the default form 0 does not exist.
  EXPECT_EQ(Run("BUTTONCLICK", "-1").Text, "ERROR|Form is not found");
  EXPECT_EQ(Run("BUTTONCLICK", "1,order,buy").Text, "OK");
  // Submitting in a frame does not finish a load of the main frame, so WaitForLoad would not do;
  // the frame's title is polled instead.
  EXPECT_TRUE(WaitForEvents([&] { return EvalText("window.frames[1].document.title") == "Echo"; },
                            WaitLimit));
  EXPECT_EQ(EvalText("window.frames[1].document.getElementById('method').textContent"), "POST");
}

TEST_F(PageScriptRun, ScriptThatThrowsGivesNoAnswer) {
  ASSERT_TRUE(Load("/forms.html"));
  Page->ConsoleErrors.clear();
  // A name shared by three radios is a list, which cannot be clicked.
  std::string Script;
  // Built and run by hand, because Run would count the missing answer as a failure.
  ASSERT_TRUE(BuildPageScript("BUTTONCLICK", "-1,main,size", Script));
  Recorder->Results.clear();
  Page->runJavaScript(QString::fromStdString(Script));
  // Waits for the error itself, so the thrown script is known to have ended before the next
  // command starts.
  ASSERT_TRUE(WaitForEvents([&] { return !Page->ConsoleErrors.isEmpty(); }, WaitLimit));
  EXPECT_TRUE(Page->ConsoleErrors.front().startsWith("Uncaught"))
      << Page->ConsoleErrors.front().toStdString();
  // The next command's answer is its own: nothing of the thrown script is left over.
  const TAnswer Next = Run("FRAMECOUNT", "");
  EXPECT_EQ(Next.Code, 8);
  EXPECT_EQ(Next.Text, "0");
  // Exactly one message: a late result from the thrown script would make it two.
  EXPECT_EQ(Recorder->Results.size(), 1u);
}

TEST_F(PageScriptRun, LinkClickMatchingRules) {
  const std::string Next1Url = Url("/page/next1");
  // Empty patterns match every link and the last match is clicked, so the first case gives "last"
  // and "Next" gives next2, not next1. Text compares without case unless the last switch is on:
  // "Help" finds "HELP ME" with 0 but not with -1. An exact match needs the whole text, so "help"
  // alone then fails. Addresses always compare with case, and an exact one must be the full
  // address, as Next1Url is.
  const struct {
    std::vector<std::string> Items; // frame, link, link exact, text, text exact, case sensitive
    std::string Title;              // the page the click loads, or the error answer
  } Cases[] = {
      {{"-1", "", "0", "", "0", "0"}, "last"},
      {{"-1", "", "0", "Help", "0", "0"}, "help"},
      {{"-1", "", "0", "Help", "0", "-1"}, "ERROR|Link not found"},
      {{"-1", "", "0", "HELP", "0", "-1"}, "help"},
      {{"-1", "", "0", "help me", "-1", "0"}, "help"},
      {{"-1", "", "0", "help", "-1", "0"}, "ERROR|Link not found"},
      {{"-1", "", "0", "Next", "-1", "-1"}, "next2"},
      {{"-1", "/page/next1", "0", "", "0", "0"}, "next1"},
      {{"-1", "/page/next1", "-1", "", "0", "0"}, "ERROR|Link not found"},
      {{"-1", Next1Url, "-1", "Next", "-1", "-1"}, "next1"},
      {{"-1", "/PAGE/help", "0", "", "0", "0"}, "ERROR|Link not found"},
      {{"-1", "", "0", "left|right", "-1", "-1"}, "pipe"},
      {{"-1", "", "0", "undefined", "-1", "0"}, "area"},
      {{"-1", "/page/", "0", "Home", "0", "0"}, "home"},
      {{"3", "", "0", "", "0", "0"}, "ERROR|Frame is not found"},
      {{"-1", "", "0", "\"; window.pwned = 1; \"", "0", "0"}, "ERROR|Link not found"},
      // A switch is on when it is a number other than 0.
      {{"-1", "", "0", "Help", "0", "yes"}, "help"},
      {{"-1", "", "0", "help", "yes", "0"}, "help"},
      {{"-1", "/page/next1", "2", "", "0", "0"}, "ERROR|Link not found"},
  };
  for (const auto& Case : Cases) {
    // Loaded again for every case, since a successful click leaves the page.
    ASSERT_TRUE(Load("/links.html"));
    // The closing comma adds an empty item after the six, which must not change the outcome.
    const std::string ParamText = Params(Case.Items) + ",";
    // An expected error means that no load follows, so WaitForLoad would only run into its time
    // limit; instead the page must still be the old one.
    if (Case.Title.rfind("ERROR|", 0) == 0) {
      const TAnswer Answer = Run("LINKCLICK", ParamText);
      EXPECT_EQ(Answer.Code, 9);
      EXPECT_EQ(Answer.Text, Case.Title) << ParamText;
      EXPECT_EQ(Title(), "Links");
      EXPECT_EQ(EvalText("typeof window.pwned"), "undefined");
      continue;
    }
    TAnswer Answer;
    EXPECT_TRUE(WaitForLoad([&] { Answer = Run("LINKCLICK", ParamText); })) << ParamText;
    EXPECT_EQ(Answer.Code, 9);
    EXPECT_EQ(Answer.Text, "OK") << ParamText;
    EXPECT_EQ(Title(), Case.Title) << ParamText;
  }
}

TEST_F(PageScriptRun, LinkClickWithoutItemsClicksTheLastLink) {
  ASSERT_TRUE(Load("/links.html"));
  TAnswer Answer;
  // Missing items act as empty patterns with the switches off, the same as the first case of the
  // matching rules.
  EXPECT_TRUE(WaitForLoad([&] { Answer = Run("LINKCLICK", ""); }));
  EXPECT_EQ(Answer.Text, "OK");
  EXPECT_EQ(Title(), "last");
}

TEST_F(PageScriptRun, LinkClickInsideAFrame) {
  ASSERT_TRUE(Load("/frames.html"));
  // The text is quoted because it holds spaces. Both text switches are on, so only a link with
  // exactly this text qualifies.
  EXPECT_EQ(Run("LINKCLICK", "0,,0,\"Next in frame\",-1,-1,").Text, "OK");
  EXPECT_TRUE(WaitForEvents(
      [&] {
        // State and path are read in one script, so both describe the same document. "complete"
        // alone would already be true of the old page, and the path alone could be seen before the
        // new page has its content.
        return EvalText(
                   "window.frames[0].document.readyState + window.frames[0].location.pathname") ==
               "complete/frame1b.html";
      },
      WaitLimit));
  // Only the frame has moved on; the top page stays.
  EXPECT_EQ(Title(), "Frames");
  EXPECT_EQ(Run("GETTEXT", "0").Text, "Left frame, second page\r\n\r\nBack in frame\r\n");
}

int main(int argc, char** argv) {
  // Qt WebEngine needs shared OpenGL contexts, and this attribute takes effect only if it is set
  // before the application object is created.
  QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Lives until main returns, so the shared page is deleted by TearDownTestSuite while the
  // application still exists.
  QGuiApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // There is no exec call: events are processed inside the tests' own waits.
  return RUN_ALL_TESTS();
}

#include "uPageScriptsRunTest.moc"
