// A plug-in built only for the tests: actions with and without handlers, one that fails, one
// that throws, one that misuses host memory, and a trigger.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "AFPlugin.h"
#include "CoreApi.h"
#include "uMessages.h"
#include "uSimpleCrypt.h"
#include "uStringLists.h"
#include "uSysPaths.h"
#include "uWaitUntil.h"
#include "uWideText.h"

namespace {

// Registers a set of test actions and one trigger in its constructor, giving each just the
// callbacks its case needs. Control comes back through those callbacks: they capture nothing,
// unpack their settings from the Params block with TParamList, and hand longer work to the static
// functions below. What must outlive a single call is kept as a task value under Params.TaskID,
// which is how the set action's run count reaches its job stop handler.
class TTestDM : public TAFDataModule {
public:
  TTestDM() {
    Plugin.SetDescription("Test plugin for Korvane");
    Plugin.SetID(4242);
    Plugin.OnAbout = ShowVersionAbout;

    TAction& Set = Plugin.Actions.Add();
    Set.SetName("Test Set Variable");
    Set.SetActionID("a_test_set");
    Set.OnExecAction = [](TAction&, TAFActionParams& Params) { return ExecSet(Params); };
    // Shows the value as stored: placeholders such as {greeting} stay unexpanded here, since only
    // ExecSet expands them.
    Set.OnActionDescr = [](TAction& Sender, TAFActionParams& Params, std::string& Descr) {
      const TParamList List(Params);
      Descr = Sender.Name() + ": " + List.Values("name") + " = " + List.Values("value");
    };
    Set.OnConfigAction = [](TAction&, TAFActionParams& Params) {
      // Stands for a dialog confirmed with OK: the keys it writes replace the old block.
      TParamList List;
      List.SetValue("name", "configured");
      List.SetValue("value", "{greeting} again");
      List.SetBoolValue("warn", false);
      return List.SaveToBlock(Params);
    };
    // Reads the counter that ExecSet keeps under the same task ID and key, so both must change
    // together.
    Set.OnJobStop = [](TAction&, TAFActionParams& Params) {
      LogInfo(itInfo, "job stop, runs " + GetTaskValue(Params.TaskID, "runs"));
    };

    TAction& Fail = Plugin.Actions.Add();
    Fail.SetName("Test Fail");
    Fail.SetActionID("A_TEST_FAIL");
    Fail.OnExecAction = [](TAction&, TAFActionParams& Params) {
      const std::string Text = TParamList(Params).Values("text");
      // Without a "text" parameter the error has two lines with a blank one between them,
      // separated by CRLF.
      ReportError(Params.TaskID, 3, Text.empty() ? "First line\r\n\r\nSecond line" : Text);
      return false;
    };
    // Cancelled dialog: nothing touched.
    Fail.OnConfigAction = [](TAction&, TAFActionParams&) { return false; };

    // Sets no callbacks at all, so it covers an action that has only properties.
    TAction& Bare = Plugin.Actions.Add();
    Bare.SetName("Test Bare");
    Bare.SetActionID("A_TEST_BARE");
    Bare.Indent = 5;
    Bare.ActionType = atElseIf;

    TAction& Memory = Plugin.Actions.Add();
    Memory.SetName("Test Memory");
    Memory.SetActionID("A_TEST_MEMORY");
    Memory.OnExecAction = [](TAction&, TAFActionParams& Params) {
      // "wrong" gives the 100-byte block back with a size of 99, "right" with the matching size;
      // any other mode, an empty one included, leaves it allocated.
      const std::string Mode = TParamList(Params).Values("mode");
      void* P = nullptr;
      HostGetMem(P, 100);
      if (Mode == "wrong")
        HostFreeMem(P, 99);
      if (Mode == "right")
        HostFreeMem(P, 100);
      return true; // "keep": never freed
    };

    TAction& Throw = Plugin.Actions.Add();
    Throw.SetName("Test Throw");
    Throw.SetActionID("A_TEST_THROW");
    // The return type is spelled out because a body that only throws would be deduced as void,
    // unlike the other handlers, which return bool.
    Throw.OnExecAction = [](TAction&, TAFActionParams&) -> bool {
      throw std::runtime_error("the handler threw");
    };

    // What Webhelm relies on: host queries answered, and windows of its own whose messages
    // arrive on the task's thread.
    TAction& Host = Plugin.Actions.Add();
    Host.SetName("Test Host Window");
    Host.SetActionID("A_TEST_WINDOW");
    Host.OnExecAction = [](TAction&, TAFActionParams&) { return ExecWindow(); };

    TAction& Slow = Plugin.Actions.Add();
    Slow.SetName("Test Slow");
    Slow.SetActionID("A_TEST_SLOW");
    Slow.OnExecAction = [](TAction&, TAFActionParams& Params) {
      LogInfo(itInfo, "slow step started");
      // A missing "ms" means 0, so there is no delay; otherwise the calling thread is blocked for
      // the whole time.
      std::this_thread::sleep_for(std::chrono::milliseconds(TParamList(Params).IntValue("ms", 0)));
      return true;
    };
    Slow.OnJobStop = [](TAction&, TAFActionParams&) { LogInfo(itInfo, "slow job stop"); };

    TAction& Parts = Plugin.Actions.Add();
    Parts.SetName("Test Own Parts");
    Parts.SetActionID("A_TEST_PARTS");
    Parts.OnExecAction = [](TAction&, TAFActionParams&) { return ExecParts(); };

    TEvent& Trigger = Plugin.Events.Add();
    Trigger.SetName("Test Trigger");
    Trigger.SetEventID("e_test_trigger");
    Trigger.OnStartEvent = [](TEvent&, TAFEventParams&) { return true; };
  }

private:
  static bool ExecWindow() {
    const HWND HostWindow = PluginInstance()->AppInfo().WHandle;
    // The message result carries a pointer to UTF-16 text, which is converted to UTF-8 for the
    // log.
    const auto* Folder =
        reinterpret_cast<const char16_t*>(SendMessage(HostWindow, KV_HOSTQUERY, hqHostFolder, 0));
    LogInfo(itInfo, "host folder " + Utf8FromWidePtr(Folder));
    LogInfo(itInfo, "scale " + std::to_string(PluginDefaultScale()));
    int Received = 0;
    // The callback holds Received by reference, so the window has to be destroyed before this
    // function returns.
    const HWND Own = CreateMessageWindow([&](HWND, uint32_t Msg, WPARAM wParam, LPARAM) {
      if (Msg == WM_USER)
        Received = static_cast<int>(wParam);
      return LRESULT(0);
    });
    if (!Own || Own == HostWindow) {
      ReportError(0, 3, "no window of its own");
      return false;
    }
    PostMessage(Own, WM_USER, 7, 0);
    // PostMessage only queues the message, so the wait step must dispatch messages itself; without
    // that Received would stay 0 until the wait ends.
    WaitUntil([&] { return Received != 0; }, 1000,
              [](int Ms) {
                WaitForMessages(Ms);
                ProcessMessages();
              });
    DestroyWindow(Own);
    LogInfo(itInfo, "window message " + std::to_string(Received));
    // Success needs the posted 7 to arrive intact; if nothing came, Received is still 0 and the
    // action fails.
    return Received == 7;
  }

  // Which copy each kind of call reaches: the host's platform layer, but this library's own
  // framework, cipher and text helpers.
  static bool ExecParts() {
    // The address of a function defined here identifies this library, the baseline for the
    // comparisons below.
    const std::string Self = ModuleFileName(reinterpret_cast<const void*>(&ExecParts));
    auto Whose = [&](const void* Code) {
      // Every module other than this one is reported as "host's", whichever it is.
      return ModuleFileName(Code) == Self ? std::string("own") : std::string("host's");
    };
    LogInfo(itInfo, "framework " + Whose(reinterpret_cast<const void*>(&PluginInstance)));
    LogInfo(itInfo, "cipher " + Whose(reinterpret_cast<const void*>(&EncryptText)));
    LogInfo(itInfo, "text helpers " + Whose(reinterpret_cast<const void*>(&SplitLines)));
    LogInfo(itInfo, "platform " + Whose(reinterpret_cast<const void*>(&CreateMessageWindow)));
    return true;
  }

  static bool ExecSet(TAFActionParams& Params) {
    const TParamList List(Params);
    const std::string Value = ExpandVariables(List.Values("value"));
    SetVariable(List.Values("name"), Value, true);
    // The leading "0" lets stoi accept an empty value: the first run parses "0" and stores 1, the
    // next parses "01" and stores 2.
    const int Runs = std::stoi("0" + GetTaskValue(Params.TaskID, "runs")) + 1;
    SetTaskValue(Params.TaskID, "runs", std::to_string(Runs));
    if (List.BoolValue("warn", false))
      ReportWarnings("careful\r\n\r\nvery careful");
    LogInfo(itInfo, "set " + List.Values("name") + " to " + Value);
    return true;
  }
};

} // namespace

KV_PLUGIN_DATA_MODULE(TTestDM)
