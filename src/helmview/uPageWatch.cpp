/*
 * Looks into a page for a meta refresh that leads elsewhere, and waits for an address, a text or a
 * selector to appear. TPageWait handles one wait at a time: Start sets the time limit and has
 * Watch check the page. Text and selector waits end by the script's return value or by a console
 * message that TakeReport knows by its mark; an address is checked only in Start and PageChanged.
 * PageChanged has to follow a change of document, because the observer is lost with the old one.
 * Met, failed or timed out, a wait ends in Finish, while Stop drops it without a signal.
 */
#include "uPageWatch.h"

#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "uPageScripts.h"

namespace {

// Our own world: the page's scripts can neither see nor change what runs there.
constexpr quint32 WatchWorld = QWebEngineScript::ApplicationWorld;

// Gives the milliseconds of the soonest refresh to another address, or -1: "5; url=/next" gives
// 5000. Fragments are cut off first, so a jump within the same page does not count.
constexpr const char* MetaRefreshProbe = R"JS((function () {
  var best = -1, here = String(location.href).split('#')[0];
  var metas = document.querySelectorAll('meta[http-equiv]');
  for (var i = 0; i < metas.length; ++i) {
    if (String(metas[i].httpEquiv).toLowerCase() !== 'refresh') continue;
    var m = /^\s*(\d+(?:\.\d*)?)\s*(?:[;,]\s*(?:url\s*=\s*)?(.*))?$/i.exec(String(metas[i].content));
    if (!m) continue;
    var target = String(m[2] || '').trim().replace(/^['"]|['"]$/g, '');
    if (!target) continue; // a reload of the same page is no way elsewhere
    var to;
    try { to = new URL(target, location.href).href.split('#')[0]; } catch (e) { continue; }
    if (to === here) continue;
    var due = Math.round(parseFloat(m[1]) * 1000);
    if (best < 0 || due < best) best = due;
  }
  return best;
})())JS";

// Slots: kind, value, report. Answers "met", "waiting" or "invalid" (a selector that is none).
constexpr const char* WatchScript = R"JS((function (kind, value, report) {
  if (window.__helmviewwait) window.__helmviewwait();
  function holds() {
    if (kind === 1) {
      var root = document.documentElement;
      return !!root && String(root.innerText).indexOf(value) >= 0;
    }
    return document.querySelector(value) !== null;
  }
  try { holds(); } catch (e) { return 'invalid'; }
  if (holds()) return 'met';
  // One call per batch of changes; no timer, which a hidden page would hold back.
  var done = false;
  var observer = new MutationObserver(function () {
    if (done || !holds()) return;
    done = true;
    observer.disconnect();
    console.debug(report);
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true,
                               attributes: true });
  window.__helmviewwait = function () { done = true; observer.disconnect(); };
  return 'waiting';
})(%1, %2, %3))JS";

QString Literal(const std::string& Text) {
  return QString::fromStdString(ScriptLiteral(Text));
}

} // namespace

// Done runs later, once the page has answered. It gets -1 for no refresh, an unreadable answer or
// a delay above MetaRefreshLimitMs.
void ProbeMetaRefresh(QWebEnginePage* Page, std::function<void(int DueMs)> Done) {
  Page->runJavaScript(QString::fromUtf8(MetaRefreshProbe), WatchWorld,
                      [Done](const QVariant& Value) {
                        bool Ok = false;
                        const int Due = Value.toInt(&Ok);
                        Done(Ok && Due >= 0 && Due <= MetaRefreshLimitMs ? Due : -1);
                      });
}

TPageWait::TPageWait(QObject* Parent) : QObject(Parent) {
  FLimit.setSingleShot(true);
  FLimit.setTimerType(Qt::PreciseTimer);
  // A timeout carries an empty error text, which sets it apart from an invalid selector.
  connect(&FLimit, &QTimer::timeout, this, [this] { Finish(false, {}); });
}

void TPageWait::Start(QWebEnginePage* Page, const TWaitForParams& Wait, bool Loading) {
  Stop();
  FActive = true;
  FWait = Wait;
  const quint64 Secret[2] = {QRandomGenerator::system()->generate64(),
                             QRandomGenerator::system()->generate64()};
  FMark =
      QStringLiteral("helmview-wait-") +
      QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(Secret), sizeof Secret).toHex());
  FPage = Page;
  // Started before Watch, which can finish an address wait at once; started afterwards, the timer
  // would run on for a wait already over.
  FLimit.start(Wait.LimitMs);
  Watch(Loading);
}

// The time limit is not restarted, so it covers all pages of the wait together.
void TPageWait::PageChanged(QWebEnginePage* Page, bool Loading) {
  if (!FActive)
    return;
  FPage = Page;
  Watch(Loading);
}

bool TPageWait::TakeReport(const QString& Message) {
  if (!FActive || Message != FMark)
    return false;
  Finish(true, {});
  return true;
}

// An observer still in the page may report later, but without an active wait and its mark
// TakeReport ignores that.
void TPageWait::Stop() {
  FActive = false;
  FLimit.stop();
  FMark.clear();
}

void TPageWait::Watch(bool Loading) {
  if (!FPage)
    return;
  if (FWait.Kind == wkAddress) {
    // Reached once the page shows it: a load still going there has not reached it yet.
    if (!Loading && FPage->url().toString().contains(QString::fromStdString(FWait.Value)))
      Finish(true, {});
    return;
  }
  // Both literals are filled by one arg call, so a "%3" inside the value is not taken for a slot.
  const QString Script = QString::fromUtf8(WatchScript)
                             .arg(int(FWait.Kind))
                             .arg(Literal(FWait.Value), Literal(FMark.toStdString()));
  const QString Mark = FMark;
  FPage->runJavaScript(Script, WatchWorld, [this, Mark](const QVariant& Value) {
    // An answer for an earlier wait, or for one already over, is nobody's.
    if (!FActive || Mark != FMark)
      return;
    // "waiting" needs no branch: the wait stays open for a report, a new page or the limit.
    const QString State = Value.toString();
    if (State == QLatin1String("met"))
      Finish(true, {});
    else if (State == QLatin1String("invalid"))
      Finish(false, "The selector \"" + FWait.Value + "\" is not valid");
  });
}

void TPageWait::Finish(bool Success, const std::string& Error) {
  if (!FActive)
    return;
  // Comes before the signals, so that a slot may call Start for the next wait without having it
  // stopped here.
  Stop();
  if (Success)
    emit Met();
  else
    emit Failed(Error);
}
