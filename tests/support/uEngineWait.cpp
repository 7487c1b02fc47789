#include "uEngineWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// Wakes the loop now and then for conditions that change without an event of this thread
// (another process, a file) and for the deadline.
constexpr int WakeMs = 20;

} // namespace

bool WaitForEvents(const std::function<bool()>& Done, int TimeoutMs) {
  const QDeadlineTimer Deadline(TimeoutMs);
  QTimer Wake;
  Wake.start(WakeMs);
  while (!Done()) {
    if (Deadline.hasExpired())
      return Done();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}
