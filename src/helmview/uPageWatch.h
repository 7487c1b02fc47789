#pragma once
// Scripts of our own that look at the window's page from a script world the page cannot reach
// (same document, separate globals): whether a page that has just loaded is already on its way
// elsewhere, and the condition WAITFOR waits for.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

#include "../common/uExchange.h"

class QWebEnginePage;

// The longest meta refresh to another address that a load waits for: a refresh due later is
// the page's own business (a notice "you will be taken on in 10 s" that the user may read).
constexpr int MetaRefreshLimitMs = 5000;
// How long a redirect that is due may take to start its load before the page counts as final.
constexpr int RedirectStartLimitMs = 3000;

// Done gets the delay of the meta refresh to another address that the page has, at most
// MetaRefreshLimitMs, or -1; -1 too when the page cannot be asked.
void ProbeMetaRefresh(QWebEnginePage* Page, std::function<void(int DueMs)> Done);

// The one WAITFOR condition: a text in the page's visible text, an element matching a CSS
// selector, or an address that contains a text. Only the top-level document counts, never a
// frame's. The page tells when the condition holds: a mutation observer of ours reports it
// with a console message only we can write (it carries a secret made for this wait); the
// address is the engine's.
class TPageWait : public QObject {
  Q_OBJECT
public:
  explicit TPageWait(QObject* Parent = nullptr);

  // Replaces any wait in progress. Loading: a top-level load is in progress.
  void Start(QWebEnginePage* Page, const TWaitForParams& Wait, bool Loading);
  bool Active() const { return FActive; }
  // The window's page has a new document, a new address, or has become another page.
  void PageChanged(QWebEnginePage* Page, bool Loading);
  // True when Message is the report of this wait's observer: no page wrote it.
  bool TakeReport(const QString& Message);
  void Stop();

signals:
  void Met();
  void Failed(const std::string& Error);

private:
  bool FActive = false;
  TWaitForParams FWait;
  QString FMark;
  QPointer<QWebEnginePage> FPage;
  QTimer FLimit;
  void Watch(bool Loading);
  void Finish(bool Success, const std::string& Error);
};
