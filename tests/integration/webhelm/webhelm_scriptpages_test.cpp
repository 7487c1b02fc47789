// Browser steps on pages built the way business front ends are (React, Vue, a design-system
// library, script dialogs, the browser's own form checks), through kvhost and the real
// Helmview. Each case is judged by what the fixture server received, never by the step's "OK".
#include <gtest/gtest.h>

#include <unistd.h>

#include "uCEFFillForm.h"
#include "uCipherKeys.h"
#include "uFixtureServer.h"
#include "uStringLists.h"
#include "uTaskRunKit.h"
#include "uWebhelmDM.h"

namespace {

class WebhelmScriptPages : public TTaskTest {
protected:
  void SetUp() override { Server->Get("/modern/saved"); }

  // The lines /modern/save recorded since the last look, once they hold Expected (or after
  // 15 s, the page's own requests follow the step that caused them).
  static std::string ServerSaw(const std::string& Expected) {
    std::string Seen;
    WaitUntil(
        [&] {
          Seen += Server->Get("/modern/saved");
          return !Expected.empty() && Has(Seen, Expected);
        },
        15000);
    return Seen;
  }
  // What /modern/save recorded, once the run is over: nothing is left to arrive.
  static std::string ServerSawAfterRun() { return Server->Get("/modern/saved"); }

  TTaskOutcome Run(const std::vector<TTaskStep>& Steps) {
    const std::string Task = Folder.File("modern.task");
    WriteTask(Task, Steps);
    return RunTask(Task);
  }
};

// One stored assignment: the first field of that name, of the given type.
std::string Field(const std::string& Name, int Type, const std::string& Value) {
  return CommaTextJoin({Name, "0", std::to_string(Type), Value});
}

std::vector<std::string> Assign(const std::vector<std::string>& Fields) {
  std::vector<std::string> Params{"paramscount=" + std::to_string(Fields.size())};
  for (size_t I = 0; I < Fields.size(); ++I)
    Params.push_back(FormParamKey(static_cast<int>(I)) + "=" + Fields[I]);
  return Params;
}

std::vector<std::string> Join(std::vector<std::string> A, const std::vector<std::string>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

size_t CountLinesStarting(const std::string& Output, const std::string& Start) {
  size_t Count = 0;
  for (const std::string& Line : SplitLines(Output))
    Count += Line.starts_with(Start);
  return Count;
}

// The first error line of the output, "" when there is none.
std::string FirstError(const std::string& Output) {
  const size_t At = Output.find("[error] ");
  return At == std::string::npos ? "" : Output.substr(At, Output.find('\n', At) - At);
}

TEST_F(WebhelmScriptPages, FrameworkControlledFieldsKeepTheirValues) {
  const std::vector<std::string> Fields =
      Assign({Field("name", 0, "Ada Lovelace"), Field("email", 0, "ada@example.org"),
              Field("secret", 7, EncipherPassword("pw 1")),
              Field("note", 1, CommaTextJoin({"one line"})), Field("size", 2, "Large")});
  const struct {
    const char* Kind;
    std::vector<std::string> Submit;
  } Cases[] = {
      {"submit", {"submit=1"}},
      {"save button", {"submit=0", "clickbutton=1", "formbutton=save", "waitforload=0"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    const TTaskOutcome Outcome = Run(
        {{"A_CEF_WEBFORM",
          Join(Join({"address=" + Server->Url("/modern/react-form.html"), "form=order", "keep=0"},
                    Fields),
               Case.Submit)}});
    EXPECT_EQ(Outcome.ExitCode, 0) << Outcome.Output;
    EXPECT_TRUE(
        Has(ServerSaw("POST name="),
            "POST name=Ada Lovelace&email=ada@example.org&secret=pw 1&note=one line&size=l"))
        << Outcome.Output;
  }
}

TEST_F(WebhelmScriptPages, FieldsOutsideFormsAndInsideShadowRootsAreReached) {
  const std::string Page = Server->Url("/modern/formless.html");
  const struct {
    const char* Kind;
    std::vector<std::string> Params;
    const char* Received;
  } Cases[] = {
      // No form: "-1" names the fields outside any form; nick is a design-system field whose
      // input lives in its shadow root.
      {"no form",
       Join({"address=" + Page, "form=-1", "submit=0", "clickbutton=1", "formbutton=send",
             "waitforload=0", "keep=0"},
            Assign({Field("city", 0, "Oslo"),
                    Field("remarks", 1, CommaTextJoin({"first", "second"})),
                    Field("nick", 0, "kv nick")})),
       "GET city=Oslo&remarks=first\nsecond&nick=kv nick"},
      {"shadow field inside a form",
       Join({"address=" + Page, "form=profile", "submit=1", "keep=0"},
            Assign({"title,0,0,Dr", "handle,0,0,kvhandle"})),
       "POST title=Dr&handle=kvhandle"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    const TTaskOutcome Outcome = Run({{"A_CEF_WEBFORM", Case.Params}});
    EXPECT_EQ(Outcome.ExitCode, 0) << Outcome.Output;
    const std::string Seen = ServerSaw(Case.Received);
    EXPECT_TRUE(Has(Seen, Case.Received)) << Seen << "\n" << Outcome.Output;
  }
}

TEST_F(WebhelmScriptPages, SubmittingGoesThroughThePageAndTheBrowsersChecks) {
  const std::string Page = Server->Url("/modern/required.html");
  const struct {
    const char* Kind;
    std::vector<std::string> Params;
    const char* Error;    // part of the step's error; "" when the step succeeds
    const char* Received; // what the server got; "" for nothing
  } Cases[] = {
      {"required field left empty", Join({"form=signup", "submit=1"}, Assign({"who,0,0,Ann"})),
       "The browser refused the form: field \"email\": ", ""},
      {"not an address", Join({"form=signup", "submit=1"}, Assign({"email,0,0,no-address"})),
       "field \"email\": ", ""},
      {"submit button of a refused form",
       Join({"form=signup", "submit=0", "clickbutton=1", "formbutton=join"},
            Assign({"who,0,0,Ann"})),
       "The browser refused the form: field \"email\": ", ""},
      {"disabled button",
       {"form=signup", "submit=0", "clickbutton=1", "formbutton=archive", "waitforload=0"},
       "The button \"archive\" is disabled",
       ""},
      {"disabled submit button",
       {"form=locked", "submit=1"},
       "submit button \"apply\" is disabled",
       ""},
      {"valid form",
       Join({"form=signup", "submit=1"}, Assign({"who,0,0,Ann", "email,0,0,ann@example.org"})), "",
       "POST who=Ann&email=ann@example.org"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    const TTaskOutcome Outcome =
        Run({{"A_CEF_WEBFORM", Join({"address=" + Page, "keep=0"}, Case.Params)}});
    const std::string Seen = *Case.Received ? ServerSaw(Case.Received) : ServerSawAfterRun();
    if (*Case.Error) {
      EXPECT_NE(Outcome.ExitCode, 0) << Outcome.Output;
      EXPECT_TRUE(Has(FirstError(Outcome.Output), Case.Error)) << Outcome.Output;
      // The browser's own message follows the field's name.
      EXPECT_EQ(Seen, "") << Outcome.Output;
    } else {
      EXPECT_EQ(Outcome.ExitCode, 0) << Outcome.Output;
      EXPECT_TRUE(Has(Seen, Case.Received)) << Seen << "\n" << Outcome.Output;
    }
  }
}

TEST_F(WebhelmScriptPages, ScriptDialogsAreAnsweredAndNamedInTheConsole) {
  const std::string Page = Server->Url("/modern/dialogs.html");
  auto ClickOn = [&](const std::string& Address, const std::string& Button) {
    return TTaskStep{"A_CEF_WEBFORM",
                     {"address=" + Address, "form=tools", "submit=0", "clickbutton=1",
                      "formbutton=" + Button, "waitforload=0"}};
  };
  auto Click = [&](const std::string& Button) { return ClickOn(Page, Button); };
  const TTaskStep ReadBack{"A_CEF_PAGEINFO", {"gettext=1", "textvar=After", "keep=0"}};
  const struct {
    const char* Kind;
    std::vector<TTaskStep> Steps;
    const char* Received;
  } Cases[] = {
      {"confirm before a delete", {Click("delete"), ReadBack}, "GET delete=confirmed"},
      {"prompt", {Click("rename"), ReadBack}, "GET rename=record seven"},
      {"alert", {Click("notify"), ReadBack}, "GET notify=after"},
      // The answer page of a save greets with an alert while it loads.
      {"alert while a page loads",
       {{"A_CEF_PAGEINFO", {"address=" + Server->Url("/modern/save?alert=Record+saved&id=9")}},
        ReadBack},
       "GET id=9"},
      // Leaving a page that asks before it is left: the engine asks only after a user
      // gesture, which no step gives, so the page is left at once.
      {"before leaving",
       {Click("guard"),
        {"A_CEF_PAGEINFO",
         {"address=" + Server->Url("/page/left"), "gettext=1", "textvar=After", "keep=0"}}},
       "GET beforeunload=asked"},
      // A frame of another site floods the window with dialogs and answers of its own.
      {"hostile frame",
       {ClickOn(Page + "?hostile", "delete"),
        {"A_CEF_PAGEINFO", {"gettext=1", "textvar=First"}},
        ReadBack},
       "GET delete=confirmed"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    const std::string Task = Folder.File("dialogs.task");
    WriteTask(Task, Case.Steps);
    TKvhostRun Kvhost;
    ASSERT_TRUE(Kvhost.Start({"run", Task, "--continue"}));
    const int ExitCode = Kvhost.Wait(120000);
    const std::string Output = Kvhost.Output();
    EXPECT_EQ(ExitCode, 0) << Output;
    const std::string Seen = ServerSaw(Case.Received);
    EXPECT_TRUE(Has(Seen, Case.Received)) << Seen << "\n" << Output;
    EXPECT_FALSE(PrintedVariables(Output)["After"].empty()) << Output;
    // The session closed with the page's dialog behind it: Helmview ends, whole.
    EXPECT_TRUE(WaitForProcessesGone(Kvhost.Helmviews(), 15000)) << Output;
    EXPECT_FALSE(Has(Output, "double free")) << Output;
    EXPECT_FALSE(Has(Output, "Aborted")) << Output;
  }
}

TEST_F(WebhelmScriptPages, TheTextReadIsTheTextOnTheScreen) {
  const TTaskOutcome Outcome = Run({{"A_CEF_PAGEINFO",
                                     {"address=" + Server->Url("/modern/hidden-text.html"),
                                      "gettext=1", "textvar=Text", "keep=0"}}});
  ASSERT_EQ(Outcome.ExitCode, 0) << Outcome.Output;
  const std::string Text = PrintedVariables(Outcome.Output)["Text"];
  for (const char* Shown : {"Shown heading", "Shown paragraph", "Vue shown"})
    EXPECT_TRUE(Has(Text, Shown)) << Shown << "\n" << Text;
  for (const char* Hidden : {"Styled away", "Hidden attribute", "Noscript text", "Template text",
                             "Vue hidden", "Invisible text", "createApp"})
    EXPECT_FALSE(Has(Text, Hidden)) << Hidden << "\n" << Text;
}

TEST_F(WebhelmScriptPages, AStepThatCouldNotDoItsJobFailsNamingWhat) {
  const struct {
    const char* Kind;
    TTaskStep Step;
    const char* Error;
  } Cases[] = {
      // A form half filled is never sent.
      {"field not found",
       {"A_CEF_WEBFORM",
        Join({"address=" + Server->Url("/modern/required.html"), "form=signup", "submit=1",
              "keep=0"},
             Assign({"who,0,0,Ann", "nosuch,0,0,x", "email,0,0,ann@example.org"}))},
       "Can not set field \"nosuch\" with message: ERROR: Form element is not found"},
      {"read of a frame that is not there",
       {"A_CEF_PAGEINFO",
        {"address=" + Server->Url("/modern/required.html"), "framevar=5", "gettext=1",
         "textvar=Text", "keep=0"}},
       "Can not read the text of frame 5: ERROR: Frame is not found"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    const TTaskOutcome Outcome = Run({Case.Step});
    EXPECT_NE(Outcome.ExitCode, 0) << Outcome.Output;
    EXPECT_TRUE(Has(Outcome.Output, "Step 1/1: FAILED")) << Outcome.Output;
    EXPECT_TRUE(Has(FirstError(Outcome.Output), Case.Error)) << Outcome.Output;
    EXPECT_EQ(ServerSawAfterRun(), "") << Outcome.Output;
  }
}

TEST_F(WebhelmScriptPages, ATimeOutSaysWhatWasAwaitedAndNothingOfTheEngine) {
  const struct {
    const char* Kind;
    TTaskStep Step;
    const char* Error;
  } Cases[] = {
      // The button's handler never returns: the page cannot answer anything.
      {"click",
       {"A_CEF_WEBFORM",
        {"address=" + Server->Url("/modern/busy.html"), "form=busy", "submit=0", "clickbutton=1",
         "formbutton=spin", "waitforload=0", "keep=0"}},
       "The page did not answer the click on button \"spin\" within 2 s"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    const TTaskOutcome Outcome = Run({Case.Step});
    EXPECT_NE(Outcome.ExitCode, 0) << Outcome.Output;
    EXPECT_TRUE(Has(FirstError(Outcome.Output), Case.Error)) << Outcome.Output;
    // One sentence, the page's own console messages after it, and nothing of the engine's log.
    EXPECT_LE(CountLinesStarting(Outcome.Output, "[error] "), 4u) << Outcome.Output;
    EXPECT_FALSE(Has(Outcome.Output, "(engine")) << Outcome.Output;
    EXPECT_TRUE(Has(Outcome.Output, "[error] Console: busy page spins")) << Outcome.Output;
  }
}

} // namespace
