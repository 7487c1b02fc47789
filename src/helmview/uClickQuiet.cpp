/*
 * Finds out whether a clicked page has finished its script requests by comparing two counts:
 * requests started, from FRequests, and requests ended, from the page's own timeline. ClickSent
 * records the starting point, Watch begins the looks, and each Look asks the page asynchronously
 * and schedules the next one from the answer. FRound ties an answer to its watch, so late ones are
 * ignored.
 */
#include "uClickQuiet.h"

#include "uMyExtension.h"

#include <QWebEnginePage>

namespace {

// The number of requests of the page's scripts that have ended since Since ms ago (the
// entries of the page's timeline, which the engine adds as each request ends).
QString EndedRequestsScript(qint64 Since) {
  return QStringLiteral("(function (since) {"
                        " var from = performance.now() - since, n = 0;"
                        " var all = performance.getEntriesByType('resource');"
                        " for (var i = 0; i < all.length; ++i) {"
                        "  var e = all[i];"
                        "  if (e.startTime >= from && (e.initiatorType === 'fetch' ||"
                        "      e.initiatorType === 'xmlhttprequest')) ++n;"
                        " }"
                        " return n; })(%1)")
      .arg(Since);
}

} // namespace

TClickQuiet::TClickQuiet(std::function<quint64()> Requests, std::function<bool()> Waiting,
                         QObject* Parent)
    : QObject(Parent), FRequests(std::move(Requests)), FWaiting(std::move(Waiting)) {
  // Single shot, because the next look is scheduled only once the page has answered; looks of one
  // watch never overlap.
  FLook.setSingleShot(true);
  FLook.setInterval(LookMs);
  connect(&FLook, &QTimer::timeout, this, &TClickQuiet::Look);
}

void TClickQuiet::ClickSent(QWebEnginePage* Page) {
  Stop();
  FPage = Page;
  FRequestsAtClick = FRequests();
  FSinceClick.start();
}

// The count and clock from ClickSent are kept, so requests made before this call still count. The
// first look is immediate.
void TClickQuiet::Watch() {
  Stop();
  if (FPage)
    Look();
}

void TClickQuiet::Stop() {
  ++FRound;
  FRestLooks = 0;
  FLook.stop();
}

void TClickQuiet::Look() {
  if (!FPage || !FWaiting())
    return;
  const int Round = FRound;
  // A little before the click was sent, for the page's clock and ours.
  const qint64 Since = FSinceClick.elapsed() + 5;
  FPage->runJavaScript(EndedRequestsScript(Since), HelmviewWorldId(),
                       [this, Round](const QVariant& Ended) {
                         if (Round != FRound || !FWaiting())
                           return;
                         // Read after the page has counted, so a request started meanwhile shows
                         // as unfinished. With 10 requests at the click and 12 now, Started is 2;
                         // an answer of 1 or an invalid one resets the row of restful looks.
                         const quint64 Started = FRequests() - FRequestsAtClick;
                         if (Ended.isValid() && Ended.toULongLong() >= Started)
                           ++FRestLooks;
                         else
                           FRestLooks = 0;
                         // Three restful looks in a row are needed, with two waits of 20 ms
                         // between them, so at least 40 ms of rest.
                         if (FRestLooks > 2) {
                           // Stopping before the signal lets a receiver begin a new watch without
                           // it being cancelled here.
                           Stop();
                           emit Quiet();
                           return;
                         }
                         FLook.start();
                       });
}
