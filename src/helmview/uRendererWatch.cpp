#include "uRendererWatch.h"

#include "../common/CoreApi.h"
#include "../platform/uProcess.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

// The engine reports an ended renderer, and the start of the load given to a new one, within
// milliseconds; this only bounds a report that never comes.
constexpr int EndReportLimitMs = 2000;

} // namespace

TRendererWatch::TRendererWatch(QObject* Parent) : QObject(Parent) {
  FProbeLimit.setSingleShot(true);
  FProbeLimit.setInterval(ProbeLimitMs);
  connect(&FProbeLimit, &QTimer::timeout, this, &TRendererWatch::ProbeTimedOut);
  FEndLimit.setSingleShot(true);
  FEndLimit.setInterval(EndReportLimitMs);
  connect(&FEndLimit, &QTimer::timeout, this, [this] {
    if (FStage == wsEnding)
      LoadAgain();
    else
      Unwatch();
  });
}

void TRendererWatch::Load(QWebEnginePage* Page, const QUrl& Url) {
  Unwatch();
  FPid = Page->renderProcessPid();
  // A page without a renderer yet has nothing that could hold the load.
  if (FPid > 0) {
    FPage = Page;
    FUrl = Url;
    FStage = wsProbing;
    FTerminated = connect(Page, &QWebEnginePage::renderProcessTerminated, this, [this] {
      if (FStage == wsEnding)
        LoadAgain();
    });
    FLoading = connect(Page, &QWebEnginePage::loadingChanged, this, &TRendererWatch::PageLoading);
    // Sent before the load, so that it reaches the old document first.
    const quint64 Probe = ++FProbe;
    Page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                        [Watch = QPointer(this), Probe](const QVariant&) {
                          if (Watch && Watch->FProbe == Probe && Watch->FStage == wsProbing)
                            Watch->Unwatch();
                        });
    FProbeLimit.start();
  }
  Page->load(Url);
}

bool TRendererWatch::Restarting(const QWebEnginePage* Page) const {
  return (FStage == wsEnding || FStage == wsReloading) && Page == FPage;
}

void TRendererWatch::Unwatch() {
  ++FProbe;
  FProbeLimit.stop();
  FEndLimit.stop();
  FStage = wsIdle;
  disconnect(FTerminated);
  disconnect(FLoading);
  FPage = nullptr;
}

void TRendererWatch::PageLoading(const QWebEngineLoadingInfo& Info) {
  // The load given up reports its end while the new one is being started.
  if (FStage == wsReloading && Info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
    Unwatch();
  else if (FStage == wsProbing && Info.status() != QWebEngineLoadingInfo::LoadStartedStatus &&
           Info.url() == FUrl)
    Unwatch(); // the load ended (a download, an error) without needing the renderer
}

void TRendererWatch::ProbeTimedOut() {
  // A load that has ended, or has gone on in another renderer, needs nothing.
  if (!FPage || !FPage->isLoading() || FPage->renderProcessPid() != FPid) {
    Unwatch();
    return;
  }
  const qint64 Pid = FPid;
  if (!TerminateProcessById(static_cast<uint32_t>(Pid))) {
    const QString Error = QString::fromStdString(LastErrorText());
    Unwatch();
    emit RendererEnded(Pid, Error);
    return;
  }
  FStage = wsEnding;
  FEndLimit.start();
  emit RendererEnded(Pid, QString());
}

void TRendererWatch::LoadAgain() {
  FEndLimit.stop();
  // A load still waiting for its server goes on in a new renderer by itself; one that was
  // committing to the old renderer died with it and reports that next.
  if (FStage != wsEnding || !FPage || FPage->isLoading()) {
    Unwatch();
    return;
  }
  FStage = wsReloading;
  FEndLimit.start();
  FPage->load(FUrl);
}
