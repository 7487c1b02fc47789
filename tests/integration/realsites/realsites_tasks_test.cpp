// The browser engine's own log stays out of a task's output (it goes to the console messages),
// unless QT_LOGGING_RULES asks for the engine's categories.
#include <gtest/gtest.h>

#include <cstdlib>

#include "uFixtureServer.h"
#include "uTaskRunKit.h"

namespace {

class RealSitesTasks : public TTaskTest {};

TEST_F(RealSitesTasks, EngineLogStaysOutOfTheTaskOutput) {
  const struct {
    const char* Rules; // QT_LOGGING_RULES, or nullptr for none
    bool EngineLinesShown;
  } Cases[] = {
      {nullptr, false},
      {"qt.webengine*=true", true},
  };
  // What the engine writes while it starts without a GPU, and the form of its raw log lines.
  const char* const EngineTexts[] = {"WebEngineContext used before",
                                     "No suitable graphics backend"};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Rules ? Case.Rules : "no rules");
    if (Case.Rules)
      setenv("QT_LOGGING_RULES", Case.Rules, 1);
    else
      unsetenv("QT_LOGGING_RULES");
    const std::string Task = Folder.File("open.task");
    WriteTask(Task,
              {{"A_CEF_PAGEINFO",
                {"address=" + Server->Url("/forms.html"), "gettext=1", "textvar=Text", "keep=0"}}});
    const TTaskOutcome Run = RunTask(Task);
    unsetenv("QT_LOGGING_RULES");
    ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
    bool Shown = false;
    for (const char* Text : EngineTexts)
      Shown = Shown || Has(Run.Output, Text);
    EXPECT_EQ(Shown, Case.EngineLinesShown) << Run.Output;
    if (!Case.EngineLinesShown) {
      EXPECT_FALSE(Has(Run.Output, ":ERROR:")) << Run.Output;
    }
  }
}

} // namespace
