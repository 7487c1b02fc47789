/*
 * Pairs each posted window message with an entry in FPending, which Take removes oldest first.
 * Page answers wait in FHeld while scripts are counted as running, and pass through Post once the
 * count reaches zero or the timer fires.
 */
#include "uAnswerQueue.h"

namespace {

// As long as the client waits for a script's answer to start.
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

void TAnswerQueue::Post(int Code, const TExchangeAnswer& Answer) {
  FResult = Answer;
  FPending.emplace_back(Code, Answer);
  if (!PostMessage(FWindow, WM_CEF_ANSWER, WPARAM(Code), 0)) {
    // No message will come for this entry; left in place, it would shift every later Take by one
    // answer.
    FPending.pop_back();
    FWrite(Code, Answer);
  }
}

void TAnswerQueue::PostPage(int Code, const TExchangeAnswer& Answer) {
  if (FScriptsRunning > 0)
    FHeld.emplace_back(Code, Answer);
  else
    Post(Code, Answer);
}

void TAnswerQueue::ScriptStarted() {
  ++FScriptsRunning;
  // Starting a running timer restarts it, so the limit counts from the latest script.
  FScriptLimit.start();
}

void TAnswerQueue::ScriptFinished() {
  if (FScriptsRunning > 0 && --FScriptsRunning == 0) {
    FScriptLimit.stop();
    PostHeld();
  }
}

TExchangeAnswer TAnswerQueue::Take() {
  // With nothing pending, the last posted answer is repeated.
  if (FPending.empty())
    return FResult;
  TExchangeAnswer Answer = std::move(FPending.front().second);
  FPending.pop_front();
  return Answer;
}

void TAnswerQueue::PostHeld() {
  std::deque<std::pair<int, TExchangeAnswer>> Held;
  Held.swap(FHeld);
  for (const auto& [Code, Answer] : Held)
    Post(Code, Answer);
}
