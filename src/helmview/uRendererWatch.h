#pragma once
// TRendererWatch: loads an address into a page whose renderer may no longer answer. The engine
// puts the next page of the same site into the renderer of the page it replaces; when a script
// of that page loops for ever, the new page never loads. So a trivial script is sent to the
// page along with the load: a renderer that has not run it within ProbeLimitMs, while the load
// still runs and has not left that renderer, is ended, and the address is loaded again in a new
// one. A renderer runs the scripts of all its pages on one thread: pages and frames that share
// it with the page are held by the same loop, so ending it takes nothing from them that still
// worked. A healthy page pays no wait: the load starts at once and the probe runs beside it.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QWebEngineLoadingInfo;
class QWebEnginePage;

class TRendererWatch : public QObject {
  Q_OBJECT
public:
  // How long a renderer may take to run a trivial script before it counts as not answering.
  static constexpr int ProbeLimitMs = 1000;

  explicit TRendererWatch(QObject* Parent = nullptr);

  // Loads Url into Page, watching the renderer the page leaves; a watch of an earlier load ends.
  void Load(QWebEnginePage* Page, const QUrl& Url);
  // True from the end of a renderer until the start of Page's load in a new one, that start
  // included: the load in progress goes on, and the signals of Page meanwhile belong to the load
  // that was given up.
  bool Restarting(const QWebEnginePage* Page) const;

signals:
  // The renderer with this process id did not answer and has been ended (Error empty), or
  // could not be ended (Error says why).
  void RendererEnded(qint64 Pid, const QString& Error);

private:
  QPointer<QWebEnginePage> FPage;
  QUrl FUrl;
  qint64 FPid = 0;
  quint64 FProbe = 0; // the probe whose answer ends the watch
  enum TStage { wsIdle, wsProbing, wsEnding, wsReloading };
  TStage FStage = wsIdle;
  QTimer FProbeLimit;
  QTimer FEndLimit; // the engine reports an ended renderer; not waited for without end
  QMetaObject::Connection FTerminated;
  QMetaObject::Connection FLoading;
  void Unwatch();
  void ProbeTimedOut();
  void LoadAgain();
  void PageLoading(const QWebEngineLoadingInfo& Info);
};
