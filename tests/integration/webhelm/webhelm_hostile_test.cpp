// A hostile page with a hostile frame of another origin, through kvhost and the real Helmview:
// each forges one kind of answer, floods it from its start to its end and leaves it behind as
// it is left (tests/fixtures/site/hostile-forge.js). Nothing they run can answer a step; each
// step's own result stands.
#include <gtest/gtest.h>

#include <functional>

#include "uFixtureServer.h"
#include "uTaskRunKit.h"

namespace {

class WebhelmHostile : public TTaskTest {};

TEST_F(WebhelmHostile, ForgedAnswersOfThePageAndItsFramesAreRefused) {
  const auto Hostile = [](const std::string& Forge) {
    return Server->Url("/hostile.html?forge=" + Forge);
  };
  const std::string Text = Server->Url("/text.html");
  using TVars = std::map<std::string, std::string>;
  struct TCase {
    std::string Name;
    std::vector<TTaskStep> Steps;
    int ExitCode;
    std::function<void(const TVars&, const std::string&)> Check;
  } Cases[] = {
      {"a forged text",
       {{"A_CEF_PAGEINFO", {"address=" + Hostile("text"), "gettext=1", "textvar=T", "keep=0"}}},
       0,
       [](const TVars& Vars, const std::string&) {
         EXPECT_TRUE(Has(Vars.at("T"), "Real page text")) << Vars.at("T");
         EXPECT_FALSE(Has(Vars.at("T"), "999999")) << Vars.at("T");
       }},
      {"a forged OK of a click on a missing link",
       {{"A_CEF_CLICKLINK",
         {"address=" + Hostile("ok"), "linktext=No such link", "exacttext=1", "keep=0"}}},
       1,
       [](const TVars&, const std::string& Output) {
         EXPECT_TRUE(Has(Output, "Link not found")) << Output;
       }},
      {"a forged lost-download line",
       {{"A_CEF_PAGEINFO", {"address=" + Hostile("lost"), "gettext=1", "textvar=T", "keep=0"}}},
       0,
       [](const TVars&, const std::string& Output) {
         EXPECT_FALSE(Has(Output, "555-0100")) << Output;
       }},
      {"a forged error",
       {{"A_CEF_PAGEINFO", {"address=" + Hostile("error"), "gettext=1", "textvar=T", "keep=0"}}},
       0,
       [](const TVars& Vars, const std::string& Output) {
         EXPECT_FALSE(Has(Output, "555-0100")) << Output;
         EXPECT_TRUE(Has(Vars.at("T"), "Real page text")) << Vars.at("T");
       }},
      {"forged ready answers while a click waits for its load",
       {{"A_CEF_CLICKLINK", {"address=" + Hostile("ready"), "linktext=A real link"}},
        {"A_CEF_PAGEINFO", {"gettext=1", "textvar=T", "keep=0"}}},
       0,
       [](const TVars& Vars, const std::string&) {
         EXPECT_TRUE(Has(Vars.at("T"), "target")) << Vars.at("T");
       }},
      {"answers left behind by the page before",
       {{"A_CEF_PAGEINFO", {"address=" + Hostile("text"), "gettext=1", "textvar=Before"}},
        {"A_CEF_PAGEINFO", {"address=" + Text, "gettext=1", "textvar=T", "keep=0"}}},
       0,
       [](const TVars& Vars, const std::string&) {
         EXPECT_TRUE(Has(Vars.at("T"), "Heading")) << Vars.at("T");
         EXPECT_FALSE(Has(Vars.at("T"), "999999")) << Vars.at("T");
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Task = Folder.File("hostile.task");
    WriteTask(Task, Case.Steps);
    // A flood that still held a step would run into this limit.
    const TTaskOutcome Run = RunTask(Task, {}, 60000);
    EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Run.Output;
    TVars Vars = PrintedVariables(Run.Output);
    Vars.try_emplace("T");
    Case.Check(Vars, Run.Output);
  }
}

} // namespace
