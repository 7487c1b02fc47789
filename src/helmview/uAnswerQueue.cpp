#include "uAnswerQueue.h"

namespace {

// As long as the client waits for a script's answer.
constexpr int ScriptResultLimitMs = 2000;

} // namespace

TAnswerQueue::TAnswerQueue(HWND Window, TWriteAnswer Write, QObject* Parent)
    : QObject(Parent), FWindow(Window), FWrite(std::move(Write)) {
  FScriptLimit.setSingleShot(true);
  FScriptLimit.setInterval(ScriptResultLimitMs);
  connect(&FScriptLimit, &QTimer::timeout, this, [this] {
    FScriptsRunning = 0;
    PostHeld();
  });
}

void TAnswerQueue::Post(int Code, const std::string& Text) {
  FResult = Text;
  FPending.emplace_back(Code, Text);
  if (!PostMessage(FWindow, WM_CEF_ANSWER, WPARAM(Code), 0)) {
    FPending.pop_back();
    FWrite(Code, Text);
  }
}

void TAnswerQueue::PostPage(int Code, const std::string& Text) {
  if (FScriptsRunning > 0)
    FHeld.emplace_back(Code, Text);
  else
    Post(Code, Text);
}

void TAnswerQueue::ScriptStarted() {
  ++FScriptsRunning;
  FScriptLimit.start();
}

void TAnswerQueue::ScriptFinished() {
  if (FScriptsRunning > 0 && --FScriptsRunning == 0) {
    FScriptLimit.stop();
    PostHeld();
  }
}

std::string TAnswerQueue::Take() {
  if (FPending.empty())
    return FResult;
  std::string Text = std::move(FPending.front().second);
  FPending.pop_front();
  return Text;
}

void TAnswerQueue::PostHeld() {
  std::deque<std::pair<int, std::string>> Held;
  Held.swap(FHeld);
  for (const auto& [Code, Text] : Held)
    Post(Code, Text);
}
