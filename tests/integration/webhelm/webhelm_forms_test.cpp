// Fill Web Form and Web Page Information through kvhost tasks on the fixture site.
#include <gtest/gtest.h>

#include "uCipherKeys.h"
#include "uFixtureServer.h"
#include "uStringLists.h"
#include "uTaskRunKit.h"
#include "uWebhelmDM.h"

namespace {

// Checks form filling and page reading end to end: a test writes its steps to a task file, has
// kvhost run them and judges the exit code, the log and the printed variables. A step without an
// address works on the page the step before it left, so the order of steps carries the state. What
// a form sent is seen by reading the page its submit leads to. The last test runs no step and
// compares only the descriptions kvhost prints.
class WebhelmForms : public TTaskTest {};

TEST_F(WebhelmForms, FillsEveryKindOfFieldAndSubmits) {
  const std::string Task = Folder.File("fill.task");
  // Parameter numbers are hexadecimal, so the eleventh of paramscount=11 is param000A. A value
  // reads name, index among the fields of that name, field kind, content: "dup,2,0,eleventh" goes
  // to the third dup. Memo and list contents are joined twice: the inner join builds the list, the
  // outer one quotes it so that its commas do not split the parameter. {more} expands to two
  // lines, which must select two fruits.
  WriteTask(
      Task,
      {{"A_CEF_WEBFORM",
        {"address=" + Server->Url("/forms.html"), "frame=The page", "form=main", "paramscount=11",
         "param0000=user,0,0,{who}", "param0001=pass,0,7," + EncipherPassword("s3cret, \"quoted\""),
         "param0002=memo,0,1," + CommaTextJoin({CommaTextJoin({"line one", "line two"})}),
         "param0003=color,0,2,blue",
         "param0004=fruits,0,3," + CommaTextJoin({CommaTextJoin({"Banana", "{more}"})}),
         "param0005=agree,0,4,1", "param0006=news,0,4,0", "param0007=size,2,5,1",
         "param0008=token,0,6,xyz", "param0009=dup,1,0,second", "param000A=dup,2,0,eleventh",
         "submit=1"}},
       {"A_CEF_PAGEINFO",
        {"gettext=1", "textvar=Echo", "gethtml=1", "htmlvar=EchoHtml", "keep=0"}}},
      {{"who", "Grace Hopper"}, {"more", "Cherry\r\nDate"}});
  const TTaskOutcome Run = RunTask(Task);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  const std::string Echo = PrintedVariables(Run.Output)["Echo"];
  for (const char* Field : {"user=Grace Hopper", "pass=s3cret, \"quoted\"", "color=Dark Blue",
                            "fruits=Banana", "fruits=Cherry", "fruits=Date", "agree=yes", "size=l",
                            "token=xyz", "dup=d0", "dup=second", "dup=eleventh"})
    EXPECT_TRUE(Has(Echo, Field)) << Field << "\n" << Echo;
  // The text shows the memo's line break as a blank; the page holds it as sent.
  EXPECT_TRUE(Has(PrintedVariables(Run.Output)["EchoHtml"], "memo=line one\r\nline two"))
      << Run.Output;
  // Apple, news and size number 1 are already chosen when the page loads, so their absence shows
  // that filling replaces the old state. The checks above prove that Echo holds the form; on an
  // empty text these would pass for nothing.
  for (const char* Field : {"fruits=Apple", "news=", "size=m", "dup=d1", "dup=d2"})
    EXPECT_FALSE(Has(Echo, Field)) << Field << "\n" << Echo;
}

TEST_F(WebhelmForms, SubmitWinsOverButtonAndButtonNeedsNoLoad) {
  const std::string Task = Folder.File("buttons.task");
  const std::string Forms = Server->Url("/forms.html");
  WriteTask(
      Task,
      {
          // Both asked for: only the submit runs, so the echo page follows.
          {"A_CEF_WEBFORM",
           {"address=" + Forms, "form=main", "submit=1", "clickbutton=1", "formbutton=press"}},
          {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterBoth"}},
          // The Press button loads nothing: without the load wait it succeeds.
          {"A_CEF_WEBFORM",
           {"address=" + Forms, "form=main", "submit=0", "clickbutton=1", "formbutton=press",
            "waitforload=0"}},
          {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterPress"}},
          // Neither: the fields are filled and the page stays.
          {"A_CEF_WEBFORM",
           {"form=main", "paramscount=1", "param0000=user,0,0,kept", "submit=0", "clickbutton=0"}},
          {"A_CEF_PAGEINFO", {"gettext=1", "textvar=AfterNeither", "keep=0"}},
      });
  const TTaskOutcome Run = RunTask(Task);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  auto Vars = PrintedVariables(Run.Output);
  // No field is filled in this step, so the submit sends the form's own start value.
  EXPECT_TRUE(Has(Vars["AfterBoth"], "user=initial")) << Vars["AfterBoth"];
  EXPECT_FALSE(Has(Vars["AfterBoth"], "pressed"));
  EXPECT_TRUE(Has(Vars["AfterPress"], "pressed")) << Vars["AfterPress"];
  // The last fill step has no address: "pressed" from the step before survives only if the page
  // was neither reloaded nor submitted.
  EXPECT_TRUE(Has(Vars["AfterNeither"], "pressed")) << Vars["AfterNeither"];
}

TEST_F(WebhelmForms, PageInformationIntoVariables) {
  const std::string Task = Folder.File("info.task");
  // {frame} expands to 1, which picks the second frame. The names my.var and 1abc are refused in
  // the log only: the task goes on and its exit code stays 0.
  WriteTask(Task,
            {{"A_CEF_PAGEINFO",
              {"address=" + Server->Url("/links.html"), "hide=1", "framecount=1",
               "framecountvar=Frames", "getlinks=1", "liksvar=Links", "gethtml=1", "htmlvar=my.var",
               "gettext=1", "textvar=1abc"}},
             {"A_CEF_PAGEINFO",
              {"address=" + Server->Url("/frames.html"), "framecount=1",
               "framecountvar=FramesThere", "framevar={frame}", "gettext=1", "textvar=FrameText",
               "gethtml=0", "htmlvar=NotRead", "keep=0"}}},
            {{"frame", "1"}});
  const TTaskOutcome Run = RunTask(Task);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output;
  auto Vars = PrintedVariables(Run.Output);
  EXPECT_EQ(Vars["Frames"], "0");
  EXPECT_EQ(Vars["FramesThere"], "2");
  // The reference stays valid while later lookups add entries, because a std::map does not move
  // its elements.
  const std::string& Links = Vars["Links"];
  // A line is address, comma, text: a text with a blank is quoted, and the one with a "|" comes
  // out as two fields.
  EXPECT_TRUE(Has(Links, Server->Url("/page/home") + ",Home\r\n")) << Links;
  EXPECT_TRUE(Has(Links, Server->Url("/page/help") + ",\"HELP ME\"\r\n")) << Links;
  EXPECT_TRUE(Has(Links, Server->Url("/page/pipe") + ",left,right\r\n")) << Links;
  EXPECT_TRUE(Has(Vars["FrameText"], "Right one")) << Vars["FrameText"];
  // Asked with count, because [] would create the missing entry.
  EXPECT_EQ(Vars.count("NotRead"), 0u);
  EXPECT_TRUE(Has(Run.Output, "Illegal name of variable (my.var)")) << Run.Output;
  EXPECT_TRUE(Has(Run.Output, "Illegal name of variable (1abc)")) << Run.Output;
}

TEST_F(WebhelmForms, DescriptionsOfFillFormAndClickLink) {
  const std::string Task = Folder.File("describe.task");
  WriteTask(Task,
            {{"A_CEF_WEBFORM", {"keep=1"}},
             {"A_CEF_WEBFORM", {"address=http://127.0.0.1/{page}"}},
             {"A_CEF_CLICKLINK", {"linkaddress=/page/{page}", "linktext=Next"}},
             {"A_CEF_CLICKLINK", {"linktext={page}"}},
             {"A_CEF_CLICKLINK", {"linkaddress=/only/address"}},
             {"A_CEF_CLICKLINK", {}},
             {"A_CEF_PAGEINFO", {"address=http://127.0.0.1/"}},
             // A condition to wait for is part of the description; an unknown kind is none.
             {"A_CEF_CLICKLINK", {"linktext=Show", "waitfor=2", "waitforvalue=#{page}"}},
             {"A_CEF_CLICKLINK", {"waitfor=3", "waitforvalue=/done"}},
             {"A_CEF_WEBFORM", {"waitfor=1", "waitforvalue=Paid"}},
             {"A_CEF_WEBFORM", {"address=http://127.0.0.1/x", "waitfor=7", "waitforvalue=No"}}},
            {{"page", "home"}});
  TKvhostRun Run;
  ASSERT_TRUE(Run.Start({"describe", Task}));
  ASSERT_EQ(Run.Wait(30000), 0) << Run.Output();
  const std::string Output = Run.Output();
  // Variables are expanded in link texts, link addresses and wait values, while the form's address
  // keeps {page} as written. The line break ending the last text shows that waitfor=7 adds
  // nothing. Presence is checked, not order.
  for (const char* Line :
       {"CEF Fill Web Form (current page)", "CEF Fill Web Form (http://127.0.0.1/{page})",
        "CEF Click Link (/page/home; Next)", "CEF Click Link (home)",
        "CEF Click Link (/only/address)", "CEF Click Link ()", "CEF Web Page Information",
        "CEF Click Link (Show; until the element \"#home\")",
        "CEF Click Link (until an address containing \"/done\")",
        "CEF Fill Web Form (current page; until the text \"Paid\")",
        "CEF Fill Web Form (http://127.0.0.1/x)\n"})
    EXPECT_TRUE(Has(Output, Line)) << Line << "\n" << Output;
}

} // namespace
