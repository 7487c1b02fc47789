#include "uQtMessageBridge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "uMessages.h"

namespace {

// Nested processEvents calls beyond this depth are skipped: a message handler that waits
// inside a wait inside a handler must not grow the stack without bound.
constexpr int MaxPumpDepth = 4;

// Trivially destructible on purpose: a per-thread object with a destructor would keep a plug-in
// that links this bridge loaded after its host frees it.
struct TBridge {
  QSocketNotifier* Notifier = nullptr; // cleared when the notifier is destroyed
  QEventLoop* Wait = nullptr;          // the innermost running wait, ended when the queue has work
  int PumpDepth = 0;
};

TBridge& Bridge() {
  thread_local TBridge Instance;
  return Instance;
}

void QueueReady() {
  TBridge& B = Bridge();
  if (!B.Notifier)
    return;
  // The descriptor stays readable until the queue is drained: quiet the notifier until this
  // wake-up is handled.
  B.Notifier->setEnabled(false);
  if (B.Wait) {
    // The waiting caller drains the queue itself.
    B.Wait->quit();
    return;
  }
  TMsg Msg;
  bool Got = PeekMessage(Msg);
  // One message per wake-up, with the notifier live again first, so that loops nested inside
  // the handler (modal dialogs, waits) keep serving the queue.
  B.Notifier->setEnabled(true);
  if (!Got)
    return;
  if (Msg.message == WM_QUIT) {
    // Outside any Qt loop (Qt merely processing events for a plain wait) the request stays
    // queued for the thread's own loop.
    if (QThread::currentThread()->loopLevel() > 0)
      QCoreApplication::exit(static_cast<int>(Msg.wParam));
    else
      KeepQuitMessage(static_cast<int>(Msg.wParam));
  } else
    DispatchMessage(Msg);
}

void ProcessQtEvents() {
  TBridge& B = Bridge();
  if (B.PumpDepth >= MaxPumpDepth)
    return;
  ++B.PumpDepth;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --B.PumpDepth;
}

void WaitWithQt(int TimeoutMs) {
  TBridge& B = Bridge();
  if (!B.Notifier || WaitMessage(0))
    return;
  QEventLoop Loop;
  QTimer Timer;
  Timer.setSingleShot(true);
  Timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
  if (TimeoutMs >= 0)
    Timer.start(TimeoutMs);
  QEventLoop* Outer = B.Wait;
  bool WasEnabled = B.Notifier->isEnabled();
  B.Wait = &Loop;
  B.Notifier->setEnabled(true);
  Loop.exec();
  B.Wait = Outer;
  if (B.Notifier)
    B.Notifier->setEnabled(WasEnabled);
}

} // namespace

void AttachMessageQueueToQt() {
  TBridge& B = Bridge();
  if (B.Notifier)
    return;
  QObject* Owner = QCoreApplication::instance();
  if (Owner && Owner->thread() != QThread::currentThread())
    Owner = nullptr;
  // Owned by the application where possible, so it never outlives the event dispatcher.
  B.Notifier = new QSocketNotifier(ThreadQueueDescriptor(), QSocketNotifier::Read, Owner);
  QObject::connect(B.Notifier, &QSocketNotifier::activated, B.Notifier, [] { QueueReady(); });
  QObject::connect(B.Notifier, &QObject::destroyed, [] { Bridge().Notifier = nullptr; });
  SetThreadPump({ProcessQtEvents, WaitWithQt});
}

void DetachMessageQueueFromQt() {
  TBridge& B = Bridge();
  SetThreadPump({});
  delete B.Notifier;
}
