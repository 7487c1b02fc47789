// Script-built pages through kvhost tasks: client-side redirects are part of a load, steps wait
// for the condition the user names, and client-side routing counts as a click's navigation.
// Judged by the fixture server's record of requests and by the text the steps read.
#include <gtest/gtest.h>

#include "uFixtureServer.h"
#include "uStringLists.h"
#include "uTaskRunKit.h"

namespace {

// One task step per row that reads the page into the row's variable, after optional steps that
// bring the page there.
struct TReadRow {
  const char* Name;                  // also the variable the text is read into
  std::vector<TTaskStep> Before;     // steps before the read
  std::vector<std::string> ReadWith; // extra keys of the reading step
  const char* Expected;              // in the text read; empty: the read step must fail
  const char* Error;                 // a line of the log that must be there; may be empty
  const char* Requested;             // a line of the server's record that must be there
};

class WebhelmModern : public TTaskTest {
protected:
  void SetUp() override { Server->Get("/modern/seen"); } // forget earlier tests' requests
  // Runs the rows as one task and checks each of them; Refused: record lines that must be
  // absent.
  static void RunRows(const std::string& TaskFile, const std::vector<TReadRow>& Rows,
                      const std::vector<std::string>& Refused = {});
};

void WebhelmModern::RunRows(const std::string& TaskFile, const std::vector<TReadRow>& Rows,
                            const std::vector<std::string>& Refused) {
  std::vector<TTaskStep> Steps;
  for (const TReadRow& Row : Rows) {
    Steps.insert(Steps.end(), Row.Before.begin(), Row.Before.end());
    TTaskStep Read{"A_CEF_PAGEINFO", {"gettext=1", std::string("textvar=") + Row.Name}};
    Read.Params.insert(Read.Params.end(), Row.ReadWith.begin(), Row.ReadWith.end());
    Steps.push_back(Read);
  }
  Steps.push_back({"A_CEF_PAGEINFO", {"keep=0"}});
  WriteTask(TaskFile, Steps);
  const TTaskOutcome Run = RunTask(TaskFile);
  const std::string Seen = Server->Get("/modern/seen");
  auto Vars = PrintedVariables(Run.Output);
  bool AnyFails = false;
  for (const TReadRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    if (*Row.Expected) {
      EXPECT_TRUE(Has(Vars[Row.Name], Row.Expected)) << Vars[Row.Name];
    } else {
      EXPECT_EQ(Vars.count(Row.Name), 0u) << "a failed step reads nothing: " << Vars[Row.Name];
    }
    AnyFails = AnyFails || !*Row.Expected;
    if (*Row.Error) {
      EXPECT_TRUE(Has(Run.Output, ErrorLine(Row.Error))) << Run.Output;
    }
    if (*Row.Requested) {
      EXPECT_TRUE(Has(Seen, std::string(Row.Requested) + "\n")) << Seen;
    }
  }
  for (const std::string& Line : Refused)
    EXPECT_FALSE(Has(Seen, Line + "\n")) << Seen;
  EXPECT_EQ(Run.ExitCode, AnyFails ? 1 : 0) << Run.Output;
}

TEST_F(WebhelmModern, LoadWaitsEndOnThePageARedirectLeadsTo) {
  const std::string Link =
      Server->Url("/security/link?href=" + std::string("/modern/refresh%3Fdelay%3D2"));
  RunRows(Folder.File("redirects.task"),
          {{"Refresh0",
            {},
            {"address=" + Server->Url("/modern/refresh?delay=0")},
            "Landed from refresh-0",
            "",
            "GET /modern/landing?from=refresh-0"},
           {"Refresh2",
            {},
            {"address=" + Server->Url("/modern/refresh?delay=2")},
            "Landed from refresh-2",
            "",
            "GET /modern/landing?from=refresh-2"},
           {"PostsItselfOnLoad",
            {},
            {"address=" + Server->Url("/modern/signon?how=onload")},
            "Signed in with t-onload",
            "",
            "POST /modern/signed"},
           {"PostsItselfInline",
            {},
            {"address=" + Server->Url("/modern/signon?how=inline")},
            "Signed in with t-inline",
            "",
            "POST /modern/signed"},
           {"ScriptFromLoadHandler",
            {},
            {"address=" + Server->Url("/modern/scriptnav")},
            "Landed from script",
            "",
            "GET /modern/landing?from=script"},
           // The load wait of a click follows the redirect too.
           {"ClickToRefresh",
            {{"A_CEF_CLICKLINK", {"address=" + Link, "linktext=Get"}}},
            {},
            "Landed from refresh-2",
            "",
            "GET /modern/landing?from=refresh-2"},
           // A frame of another origin that refreshes itself moves only itself: the step reads
           // the page, after the frame's own load.
           {"FrameRefreshes",
            {},
            {"address=" +
             Server->Url("/security/frames?src=http://localhost:" + std::to_string(Server->Port()) +
                         "/modern/refresh%3Fdelay%3D0.0")},
            "Frames",
            "",
            "GET /modern/landing?from=refresh-0.0"},
           // A refresh due after the limit is the page's own: the step reads the page that has
           // it, and the next step leaves before it is due.
           {"RefreshTooLate",
            {},
            {"address=" + Server->Url("/modern/refresh?delay=8")},
            "Redirecting",
            "",
            "GET /modern/refresh?delay=8"}},
          {"GET /modern/landing?from=refresh-8"});
}

TEST_F(WebhelmModern, StepsWaitForTheConditionTheUserNames) {
  const std::string Delayed = Server->Url("/modern/delayed");
  const std::string Hostile = Server->Url("/modern/hostile");
  RunRows(
      Folder.File("conditions.task"),
      {// A result a script fetches 1.5 s after the click.
       {"ClickUntilText",
        {{"A_CEF_CLICKLINK",
          {"address=" + Delayed, "linktext=Show result", "waitfor=1", "waitforvalue=Result: 42"}}},
        {},
        "Result: 42 lamps",
        "",
        "GET /modern/result?q=lamps"},
       {"ButtonUntilElement",
        {{"A_CEF_WEBFORM",
          {"address=" + Delayed, "form=f", "paramscount=1", "param0000=q,0,0,chairs", "submit=0",
           "clickbutton=1", "formbutton=show", "waitforload=1", "waitfor=2",
           "waitforvalue=#out > #result", "waitforlimit=20"}}},
        {},
        "Result: 42 chairs",
        "",
        "GET /modern/result?q=chairs"},
       // Page Information waits before it reads: the order's data arrives after the route.
       {"ReadUntilText",
        {},
        {"address=" + Server->Url("/modern/spa/orders/7"), "waitfor=1",
         "waitforvalue=Items: 3 lamps"},
        "Order 7",
        "",
        "GET /modern/order?id=7"},
       {"ClickUntilAddress",
        {{"A_CEF_CLICKLINK",
          {"address=" + Server->Url("/modern/spa/"), "linktext=Orders", "exacttext=1", "waitfor=3",
           "waitforvalue=/modern/spa/orders"}}},
        {},
        "Order list",
        "",
        ""},
       // Not met in time: the step fails naming the condition and the limit, reads nothing.
       {"NeverShown",
        {},
        {"address=" + Delayed, "waitfor=1", "waitforvalue=Result", "waitforlimit=2"},
        "",
        "An error has occurred: The page did not show the text \"Result\" within 2 s",
        ""},
       {"BadSelector",
        {},
        {"waitfor=2", "waitforvalue=div[", "waitforlimit=30"},
        "",
        "An error has occurred: ERROR:  The selector \"div[\" is not valid",
        ""},
       // A frame of another origin shows the text and the element in its own document and
       // moves its own address: none of that is the page's.
       {"FrameText",
        {},
        {"address=" + Hostile, "waitfor=1", "waitforvalue=Result: 42", "waitforlimit=3"},
        "",
        "An error has occurred: The page did not show the text \"Result: 42\" within 3 s",
        "GET /modern/hostile-frame"},
       {"FrameElement",
        {},
        {"address=" + Hostile, "waitfor=2", "waitforvalue=#result", "waitforlimit=3"},
        "",
        "An error has occurred: No element matching \"#result\" appeared in the page within "
        "3 s",
        ""},
       {"FrameAddress",
        {},
        {"address=" + Hostile, "waitfor=3", "waitforvalue=/modern/spa/orders", "waitforlimit=3"},
        "",
        "An error has occurred: The page did not reach an address containing "
        "\"/modern/spa/orders\" within 3 s",
        ""}});
}

TEST_F(WebhelmModern, ClientSideRoutingIsTheClicksNavigation) {
  const std::string Shop = Server->Url("/modern/spa/");
  RunRows(Folder.File("routing.task"),
          {// The route's content is what the next step reads, at the route's address.
           {"RouterLink",
            {{"A_CEF_CLICKLINK", {"address=" + Shop, "linktext=Orders", "exacttext=1"}}},
            {"waitfor=3", "waitforvalue=/modern/spa/orders", "waitforlimit=1"},
            "Order list",
            "",
            ""},
           // A form whose handler routes instead of posting.
           {"RoutedForm",
            {{"A_CEF_WEBFORM",
              {"form=filter", "paramscount=1", "param0000=q,0,0,9", "submit=0", "clickbutton=1",
               "formbutton=go"}}},
            {"waitfor=3", "waitforvalue=/modern/spa/orders/9", "waitforlimit=1"},
            "Order 9",
            "",
            "GET /modern/order?id=9"},
           // The address the route reached is the page's: another one is not reached.
           {"OtherRoute",
            {},
            {"waitfor=3", "waitforvalue=/modern/spa/orders/7", "waitforlimit=1"},
            "",
            "An error has occurred: The page did not reach an address containing "
            "\"/modern/spa/orders/7\" within 1 s",
            ""},
           {"BackHome",
            {{"A_CEF_CLICKLINK", {"linktext=Home", "exacttext=1"}}},
            {},
            "Shop home",
            "",
            ""}});
}

} // namespace

// A payment form in a frame of another origin is read, filled and clicked like one of the page,
// while the page keeps sending the frame commands of its own: neither page nor frame hears
// Helmview's commands, and the page's commands get no answer.
TEST_F(WebhelmModern, FramesOfAnotherOriginAreReadFilledAndClicked) {
  const std::string Checkout = Server->Url("/modern/xframe");
  RunRows(Folder.File("xframe.task"),
          {{"FrameText", {}, {"address=" + Checkout, "framevar=0"}, "Payment frame", "", ""},
           {"Paid",
            {{"A_CEF_WEBFORM",
              {"address=" + Checkout, "frame=0", "form=card", "paramscount=2",
               "param0000=" + CommaTextJoin({"holder", "0", "0", "Ann Lee"}),
               "param0001=number,0,0,4111"}}},
            {"framevar=0"},
            "Paid by Ann Lee",
            "",
            "GET /modern/xframe-paid?holder=Ann+Lee&number=4111"},
           {"Terms",
            {{"A_CEF_CLICKLINK", {"address=" + Checkout, "linktext=Terms", "exacttext=1"}}},
            {"framevar=0"},
            "Landed from xframe",
            "",
            "GET /modern/landing?from=xframe"},
           {"StrictFrame",
            {},
            {"address=" + Checkout + "?csp=1", "framevar=0"},
            "Payment frame",
            "",
            ""}},
          {"GET /modern/xframe-frame-saw-secret", "GET /modern/xframe-top-saw",
           "GET /modern/xframe-forged"});
}
