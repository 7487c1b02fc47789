#include "uEngineWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void ServeEvents(int Ms) {
  // Wakes the loop at the end of the pause for conditions that change without an event of this
  // thread (another process, a file) and for the deadline.
  QTimer Wake;
  Wake.setSingleShot(true);
  Wake.start(Ms);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
