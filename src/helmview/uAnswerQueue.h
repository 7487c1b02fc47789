#pragma once
// TAnswerQueue: Helmview's answers on their way to the client, in order. Each answer is posted
// to the form's own window as the answer message and written when that message is handled, with
// the text it was posted with. Answers the page gives by itself (a load's end, a page script's
// own result) wait while a command's script has not yet returned, so that the command's own
// answer comes first; a script that never returns holds them no longer than the client waits
// for an answer to start.
#include "../common/uExchange.h"
#include "../platform/uMessages.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <utility>

class TAnswerQueue : public QObject {
  Q_OBJECT
public:
  using TWriteAnswer = std::function<void(int Code, const TExchangeAnswer& Answer)>;
  // Window: the form's window, which handles the answer messages; Write writes one answer, and
  // is called at once when the message cannot be posted.
  TAnswerQueue(HWND Window, TWriteAnswer Write, QObject* Parent = nullptr);

  // An answer to the command in hand.
  void Post(int Code, const TExchangeAnswer& Answer);
  // An answer the page gives by itself.
  void PostPage(int Code, const TExchangeAnswer& Answer);
  // A command's script has been handed to the page; then its result has come (or never will).
  void ScriptStarted();
  void ScriptFinished();
  // The text of the answer message being handled: the oldest one posted.
  TExchangeAnswer Take();

private:
  HWND FWindow;
  TWriteAnswer FWrite;
  TExchangeAnswer FResult; // the last answer posted
  std::deque<std::pair<int, TExchangeAnswer>> FPending;
  std::deque<std::pair<int, TExchangeAnswer>> FHeld;
  int FScriptsRunning = 0;
  QTimer FScriptLimit;
  void PostHeld();
};
