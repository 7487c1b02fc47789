// The plug-in component, its entry points, the parameter block and the host wrappers, against
// a recording host in this process.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "AFPlugin.h"
#include "uFakeHost.h"
#include "uVersionCompare.h"
#include "uWideText.h"

namespace {

std::string GDescr; // what the described action's handler answers

// Registers four actions and one event, each with another set of handlers or odd settings. The
// tests address them by position (0 Described, 1 Bare, 2 Minus, 3 Thrower), so a new action
// belongs at the end, and the expected counts change with it.
class TUnitDM : public TAFDataModule {
public:
  TUnitDM() {
    Plugin.SetDescription("Unit plugin");
    Plugin.SetID(77);
    // An empty handler is enough to make the host's record carry a configuration entry; the About
    // and shutdown entries have no handler here and are expected to be null.
    Plugin.OnPluginConfig = [] {};
    TAction& Described = Plugin.Actions.Add();
    Described.SetName("Described");
    Described.SetActionID("A_DESCR");
    Described.OnActionDescr = [](TAction&, TAFActionParams&, std::string& Descr) {
      Descr = GDescr;
    };
    // True only for position 0, so a successful call also shows that the handler was given the
    // right action.
    Described.OnExecAction = [](TAction& Sender, TAFActionParams&) { return Sender.Index() == 0; };
    TAction& Bare = Plugin.Actions.Add();
    Bare.SetName("Bare");
    Bare.SetActionID("A_BARE");
    // Indents beyond one step are set on purpose: the host's record is expected to show 1 for this
    // 5, and -1 for the -3 below.
    Bare.Indent = 5;
    Bare.ActionType = atElseIf;
    TAction& Minus = Plugin.Actions.Add();
    Minus.SetName("Minus");
    // An empty name must be ignored; the record test still expects "Minus".
    Minus.SetName("");
    Minus.SetActionID("a_cef_webform");
    Minus.SetScriptFunctionName("doIt");
    Minus.Indent = -3;
    Minus.AllowNTService = false;
    TAction& Thrower = Plugin.Actions.Add();
    Thrower.SetName("Thrower");
    // The exception must not reach the host, which would be calling through a plain function
    // table.
    Thrower.OnExecAction = [](TAction&, TAFActionParams&) -> bool {
      throw std::runtime_error("boom");
    };
    TEvent& Trigger = Plugin.Events.Add();
    Trigger.SetName("Trig");
    Trigger.SetEventID("e_trig");
  }
};

const char16_t* const GoodVersion = u"6.4";
TAFAppInfo GAppInfo;
PAFPluginInfo GInfo = nullptr;

std::unique_ptr<TAFDataModule> CreateUnitDM() {
  return std::make_unique<TUnitDM>();
}

// Starts the plug-in at the first call and returns the same record afterwards. Tests must come
// through here, since a second start is refused and returns null.
PAFPluginInfo Info() {
  if (!GInfo) {
    GAppInfo = FakeAppInfo(GoodVersion);
    GInfo = InitKVPluginWith(&GAppInfo, CreateUnitDM);
  }
  return GInfo;
}

// The plug-in lives on from test to test and only the recording host is cleared, so a test must
// not rely on calls or lines recorded by another.
class Framework : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(Info(), nullptr);
    FakeHost.Clear();
  }
  // Every test leaves the host's memory as it found it (the info records stay taken).
  void TearDown() override { EXPECT_TRUE(FakeHost.MemoryFaults.empty()); }
};

// The buffer has room for the longest description, 256 characters, and its terminator. It is
// filled with zeros, so a handler that writes nothing reads as empty text.
std::string DescrOf(int Index) {
  TAFActionParams Params{};
  std::u16string Buffer(300, u'\0');
  Info()->ActionsInfo->ActionDescr(Index, &Params, Buffer.data());
  return Utf8FromWidePtr(Buffer.c_str());
}

std::vector<std::string> LinesOfKind(int32_t Kind) {
  std::vector<std::string> Result;
  for (const auto& [K, Text] : FakeHost.Lines)
    if (K == Kind)
      Result.push_back(Text);
  return Result;
}

} // namespace

// Stands outside the unnamed namespace so that DialogTest.cpp can link to it.
PAFPluginInfo InitForDialogs() {
  return Info();
}

// Four numbers are compared from the left, and missing ones count as zero: "6.3.99" is below "6.4"
// because 3 is less than 4, whatever follows. A fifth number is ignored, and one too large to read
// counts as zero. Any other character separates like a dot, so "x6.4" reads as 0.6.4.
TEST(VersionCompare, ComparesNumerically) {
  struct TCase {
    const char* A;
    const char* B;
    int Expected;
  };
  const TCase Cases[] = {
      {"6.4", "6.4", 0},           {"6.4.0.0", "6.4", 0}, {"6,4", "6.4", 0},
      {"10.0", "6.4", 1},          {"6.3.99", "6.4", -1}, {"", "6.4", -1},
      {"", "0.0.0.0", 0},          {"x6.4", "0.6.4", 0},  {"7.5", "6.4", 1},
      {"99999999999.1", "0.1", 0}, {"6.4.0.1", "6.4", 1}, {"6.4.0.0.9", "6.4", 0},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(CompareVersions(Case.A, Case.B), Case.Expected) << Case.A << " vs " << Case.B;
}

namespace {

// Older hosts try first, before any test can have started the plug-in (whatever the filter or
// the order): each must get nothing and leave the plug-in uninitialised.
struct TRefusal {
  std::string Version;
  PAFPluginInfo Info;
  bool Initialised;
};
std::vector<TRefusal> GRefusals;

// Googletest runs an environment's setup before the first test. The outcomes are only stored here
// and judged later in the Init test, so they appear under a test's name.
class TOlderHosts : public ::testing::Environment {
public:
  void SetUp() override {
    for (const char16_t* Ver : {u"6.3.99", u""}) {
      TAFAppInfo Old = FakeAppInfo(Ver);
      const PAFPluginInfo Got = InitKVPluginWith(&Old, CreateUnitDM);
      // Whether a plug-in exists is noted right after each attempt, because by the time the
      // results are checked another test may have started it.
      GRefusals.push_back({Utf8FromWidePtr(Ver), Got, PluginInstance() != nullptr});
    }
  }
};

// The initialiser of this variable does the registration, before main runs the tests. Googletest
// owns the object and deletes it.
const auto* const OlderHosts = ::testing::AddGlobalTestEnvironment(new TOlderHosts);

} // namespace

TEST(Init, RefusesOlderHostsThenStarts) {
  ASSERT_EQ(GRefusals.size(), 2u);
  for (const TRefusal& Refusal : GRefusals) {
    EXPECT_EQ(Refusal.Info, nullptr) << "host " << Refusal.Version;
    EXPECT_FALSE(Refusal.Initialised) << "host " << Refusal.Version;
  }
  ASSERT_NE(Info(), nullptr);
  // The instance has to be the component inside the data module, not a separate copy.
  EXPECT_EQ(PluginInstance(), &PluginDataModule()->Plugin);
}

// The second start is tried in both ways, directly on a component and through the entry point.
// Both give null and the same message, which the entry point also writes to the host's log.
// Afterwards the first plug-in must still be the registered one and still run its action.
TEST_F(Framework, SecondInitializeFailsAndKeepsTheFirst) {
  const PAFPluginInfo First = Info();
  TAFPlugin Other;
  EXPECT_EQ(Other.Initialize(GAppInfo), nullptr);
  EXPECT_EQ(Other.LastError(), "Project can have only one component TAFPlugin");
  EXPECT_EQ(InitKVPluginWith(&GAppInfo, CreateUnitDM), nullptr);
  ASSERT_FALSE(FakeHost.Lines.empty());
  EXPECT_EQ(FakeHost.Lines.back().second, "Project can have only one component TAFPlugin");
  EXPECT_EQ(PluginInstance(), &PluginDataModule()->Plugin);
  EXPECT_EQ(Info(), First);
  TAFActionParams Params{};
  EXPECT_EQ(First->ActionsInfo->ExecAction(0, &Params), LongTrue);
}

// Checks what the host reads about the plug-in: flags, counts and one record per action or event.
// Identifiers come out in upper case however they were set, and an index one past the last action
// gives null.
TEST_F(Framework, InfoRecordsDescribeTheRegistry) {
  const TAFPluginInfo& P = *Info();
  EXPECT_EQ(P.ID, 77);
  EXPECT_EQ(Utf8FromWidePtr(P.Descr), "Unit plugin");
  EXPECT_NE(P.PluginConfig, nullptr);
  EXPECT_EQ(P.About, nullptr);
  EXPECT_EQ(P.ShutdownPlugin, nullptr);
  EXPECT_EQ(P.IsActions, LongTrue);
  ASSERT_NE(P.ActionsInfo, nullptr);
  EXPECT_EQ(P.ActionsInfo->ActionsCount, 4);
  EXPECT_EQ(P.IsEvents, LongTrue);
  ASSERT_NE(P.EventsInfo, nullptr);
  EXPECT_EQ(P.EventsInfo->EventsCount, 1);

  struct TCase {
    int Index;
    const char* Name;
    const char* ID;
    int32_t Indent;
    int32_t Type;
    LongBool AllowNT;
    const char* Script;
  };
  // Type 6 is the number by which atElseIf reaches the host.
  const TCase Cases[] = {{0, "Described", "A_DESCR", 0, atSimple, LongTrue, ""},
                         {1, "Bare", "A_BARE", 1, 6, LongTrue, ""},
                         {2, "Minus", "A_CEF_WEBFORM", -1, atSimple, LongFalse, "doIt"}};
  for (const TCase& Case : Cases) {
    const TAFActionInfo* A = P.ActionsInfo->GetActionInfo(Case.Index);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(Utf8FromWidePtr(A->Name), Case.Name);
    EXPECT_EQ(Utf8FromWidePtr(A->ActionID), Case.ID);
    EXPECT_EQ(A->Indent, Case.Indent) << Case.Name;
    EXPECT_EQ(A->ActionType, Case.Type) << Case.Name;
    EXPECT_EQ(A->AllowNTService, Case.AllowNT) << Case.Name;
    EXPECT_EQ(Utf8FromWidePtr(A->ScriptFunctionName), Case.Script);
    EXPECT_EQ(A->Icon, HICON(0));
  }
  const TAFEventInfo* E = P.EventsInfo->GetEventInfo(0);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(Utf8FromWidePtr(E->EventID), "E_TRIG");
  EXPECT_EQ(E->AllowNTService, LongTrue);
  EXPECT_EQ(P.ActionsInfo->GetActionInfo(4), nullptr);
}

TEST_F(Framework, DescriptionsAreCutAt256Characters) {
  const std::string Exact(256, 'a');
  // 253 letters and "cdef" make 257 characters, one too many. The cut keeps 253 and adds three
  // dots, which is 256 again, while a text of exactly 256 passes whole.
  const std::string Long = std::string(253, 'b') + "cdef";
  struct TCase {
    std::string Handler;
    std::string Expected;
  };
  const TCase Cases[] = {
      {Exact, Exact}, {Long, std::string(253, 'b') + "..."}, {"short", "short"}, {"", ""}};
  for (const TCase& Case : Cases) {
    GDescr = Case.Handler;
    EXPECT_EQ(DescrOf(0), Case.Expected) << Case.Handler.size();
  }
}

// An action or event without handlers must still be callable through each entry. Calls with a
// result answer false, descriptions fall back to the name, the others do nothing, and no line is
// logged.
TEST_F(Framework, MissingHandlersGiveNeutralResults) {
  TAFActionParams Params{};
  const TAFActionsInfo& A = *Info()->ActionsInfo;
  EXPECT_EQ(A.ExecAction(1, &Params), LongFalse);
  EXPECT_EQ(A.ConfigAction(1, &Params), LongFalse);
  EXPECT_EQ(DescrOf(1), "Bare");
  A.DeleteAction(1, &Params);
  A.JobStop(1, &Params);
  TAFEventParams EP{};
  const TAFEventsInfo& E = *Info()->EventsInfo;
  EXPECT_EQ(E.ConfigEvent(0, &EP), LongFalse);
  EXPECT_EQ(E.StartEvent(0, &EP), LongFalse);
  E.StopEvent(0, &EP);
  E.DeleteEvent(0, &EP);
  E.DuplicateEvent(0, &EP);
  std::u16string Buffer(300, u'\0');
  E.EventDescr(0, &EP, Buffer.data());
  EXPECT_EQ(Utf8FromWidePtr(Buffer.c_str()), "Trig");
  EXPECT_TRUE(FakeHost.Lines.empty());
}

// The caller sees an ordinary failed step, and the log line names the action and repeats the
// exception's text.
TEST_F(Framework, AThrowingHandlerFailsTheStepWithAnErrorLine) {
  TAFActionParams Params{};
  EXPECT_EQ(Info()->ActionsInfo->ExecAction(3, &Params), LongFalse);
  EXPECT_EQ(LinesOfKind(itError), std::vector<std::string>{"Unexpected error in Thrower: boom"});
}

TEST_F(Framework, ParameterBlocksFollowTheStoredForm) {
  TAFActionParams Params{};
  TParamList List;
  List.SetValue("volume", "50");
  ASSERT_TRUE(List.SaveToBlock(Params));
  // "volume=50" with CR LF is 11 characters; with the terminator that makes 12, at two bytes each
  // 24. The comparison below covers the terminator too.
  EXPECT_EQ(Params.Size, 24);
  EXPECT_EQ(std::memcmp(Params.PPtr, u"volume=50\r\n", 24), 0);

  // Replacing: the old block goes back with its size; empty values are never stored.
  TParamList Empty;
  Empty.SetValue("volume", "");
  ASSERT_TRUE(Empty.SaveToBlock(Params));
  // An empty list still has a block, which holds just the two bytes of the terminator.
  EXPECT_EQ(Params.Size, 2);
  EXPECT_EQ(static_cast<char16_t*>(Params.PPtr)[0], u'\0');
  EXPECT_EQ(FakeHost.Blocks.count(Params.PPtr), 1u);
  void* P = Params.PPtr;
  // The block is given back with the size it was taken with; the check after it would show a
  // mismatch.
  HostFreeMem(P, Params.Size);
  EXPECT_TRUE(FakeHost.MemoryFaults.empty());
}

// Names are compared without regard to case and the first match wins, so "Volume" finds 50 and not
// 7. The value starts after the first "=", which keeps "a=b" whole. A text that is no int, such as
// "12x" or 99999999999, yields the default for IntValue while Values still returns it as written.
TEST_F(Framework, ParameterLookupRules) {
  TParamList List;
  List.SetText(
      "volume=50\r\nVolume=7\nexpr=a=b\rnoequals\r\nnum=12x\r\nbig=99999999999\r\nneg=-4\r\n");
  struct TCase {
    const char* Name;
    const char* Text;
    int Int;
  };
  const TCase Cases[] = {{"Volume", "50", 50}, {"VOLUME", "50", 50}, {"expr", "a=b", -1},
                         {"noequals", "", -1}, {"num", "12x", -1},   {"big", "99999999999", -1},
                         {"neg", "-4", -4},    {"absent", "", -1}};
  for (const TCase& Case : Cases) {
    EXPECT_EQ(List.Values(Case.Name), Case.Text) << Case.Name;
    EXPECT_EQ(List.IntValue(Case.Name, -1), Case.Int) << Case.Name;
  }
  // Any number other than zero counts as true, here -4.
  EXPECT_TRUE(List.BoolValue("neg", false));
  // The first matching line is changed where it stands and keeps the spelling of its name.
  List.SetValue("VOLUME", "60");
  EXPECT_EQ(List.Values("volume"), "60");
  EXPECT_EQ(List.Lines()[0], "volume=60");
  // Setting an empty value removes the line, which brings the second entry, "Volume=7", into view.
  List.SetValue("volume", "");
  EXPECT_EQ(List.Values("volume"), "7");

  // A zeroed block, with no pointer and size 0, reads as an empty list.
  TAFActionParams None{};
  EXPECT_TRUE(TParamList(None).Lines().empty());
}

// Only a brace can start a reference. Percent signs, dollar signs and square brackets pass
// unchanged and cost no call to the host.
TEST_F(Framework, ExpandVariablesAsksTheHostOnlyForBraces) {
  FakeHost.ExpandResult = "never";
  EXPECT_EQ(ExpandVariables("plain %text% $x [y]"), "plain %text% $x [y]");
  EXPECT_TRUE(FakeHost.ExpandCalls.empty());

  FakeHost.ExpandResult = "hello";
  EXPECT_EQ(ExpandVariables("{a}"), "hello");
  EXPECT_EQ(FakeHost.ExpandCalls, std::vector<int32_t>{65535});

  // Too long for the first block: exactly one more call, with the size the host reported.
  FakeHost.ExpandCalls.clear();
  // 40000 characters and the terminator take 80002 bytes, more than the 65535 offered first, so
  // that number must be the size of the second call.
  FakeHost.ExpandResult = std::string(40000, 'x');
  EXPECT_EQ(ExpandVariables("{big}"), FakeHost.ExpandResult);
  EXPECT_EQ(FakeHost.ExpandCalls, (std::vector<int32_t>{65535, 80002}));
  // Four actions and one event make the five; a sixth block would be a text buffer that was not
  // given back.
  EXPECT_EQ(FakeHost.Blocks.size(), 5u); // only the action and trigger records remain
}

// The first block has 16384 bytes, room for 8192 characters. The 9000 letters and their terminator
// need 18002 bytes, and that is the size the second call must use. An absent value reads as empty
// text.
TEST_F(Framework, GetTaskValueRetriesOnceWithTheReportedSize) {
  SetTaskValue(9, "short", "v");
  EXPECT_EQ(GetTaskValue(9, "short"), "v");
  EXPECT_EQ(FakeHost.PrivateCalls, std::vector<int32_t>{16384});
  FakeHost.PrivateCalls.clear();
  SetTaskValue(9, "long", std::string(9000, 'y'));
  EXPECT_EQ(GetTaskValue(9, "long"), std::string(9000, 'y'));
  EXPECT_EQ(FakeHost.PrivateCalls, (std::vector<int32_t>{16384, 18002}));
  EXPECT_EQ(GetTaskValue(9, "absent"), "");
  EXPECT_EQ(FakeHost.Blocks.size(), 5u);
}

// A name starts with a letter or an underscore and goes on with letters, digits or underscores.
// Anything else never reaches the host as a variable and leaves one warning with the name in
// brackets.
TEST_F(Framework, SetVariableChecksTheName) {
  struct TCase {
    const char* Name;
    bool Valid;
  };
  const TCase Cases[] = {{"1abc", false},   {"my.var", false}, {"", false}, {"a b", false},
                         {"my_var2", true}, {"_x", true},      {"Z9", true}};
  for (const TCase& Case : Cases) {
    // Cleared for each case, so that the counts below speak of this name alone.
    FakeHost.Clear();
    SetVariable(Case.Name, "value", false);
    if (Case.Valid) {
      EXPECT_EQ(FakeHost.UserVars.size(), 1u) << Case.Name;
      EXPECT_TRUE(FakeHost.Lines.empty());
    } else {
      EXPECT_TRUE(FakeHost.UserVars.empty()) << Case.Name;
      EXPECT_EQ(
          LinesOfKind(itWarning),
          std::vector<std::string>{std::string("Illegal name of variable (") + Case.Name + ")"});
    }
  }
  // A name holding a reference is expanded first when asked to.
  FakeHost.Clear();
  FakeHost.ExpandResult = "expanded_name";
  SetVariable("{which}", "v", true);
  ASSERT_EQ(FakeHost.UserVars.size(), 1u);
  EXPECT_EQ(FakeHost.UserVars[0].first, "expanded_name");
}

// The task's error is set in a single call with the whole text, line breaks included. The log gets
// one entry per line, and empty lines are left out there; warnings are split in the same way.
TEST_F(Framework, ReportErrorSetsTheTaskErrorOnceAndLogsEachLine) {
  ReportError(5, 3, "First\r\n\r\nSecond");
  ASSERT_EQ(FakeHost.Errors.size(), 1u);
  EXPECT_EQ(FakeHost.Errors[0], std::make_tuple(5u, 3, std::string("First\r\n\r\nSecond")));
  EXPECT_EQ(LinesOfKind(itError), (std::vector<std::string>{"First", "Second"}));
  FakeHost.Lines.clear();
  ReportWarnings("w1\n\nw2\r\n");
  EXPECT_EQ(LinesOfKind(itWarning), (std::vector<std::string>{"w1", "w2"}));
}

TEST_F(Framework, SelectVariablePassesTheDesignedBuffer) {
  FakeHost.SelectResult = "{picked}";
  EXPECT_EQ(SelectVariable(), "{picked}");
  EXPECT_EQ(FakeHost.SelectCalls, std::vector<int32_t>{1024});
}

// Scales from 100 to 250 are taken as they are. Anything outside falls back to 100 and is not
// moved to the nearest limit, so 300 gives 100 and not 250.
TEST_F(Framework, DefaultScaleKeepsToTheUsableRange) {
  const std::pair<int, int> Cases[] = {{150, 150}, {100, 100}, {250, 250},
                                       {90, 100},  {300, 100}, {0, 100}};
  for (const auto& [Host, Expected] : Cases) {
    FakeHost.Scale = Host;
    EXPECT_EQ(PluginDefaultScale(), Expected) << Host;
  }
}

// The first text is the description that TUnitDM registers. The second ends with a blank, because
// the version that would follow it is empty here.
TEST_F(Framework, AboutShowsTheLibraryVersion) {
  ShowVersionAbout();
  ASSERT_EQ(FakeHost.Abouts.size(), 1u);
  // The test program carries no version information.
  EXPECT_EQ(FakeHost.Abouts[0],
            std::make_pair(std::string("Unit plugin"), std::string("Plugin version ")));
}
