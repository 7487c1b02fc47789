#include "uMyExtension.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Runs right after Qt's qwebchannel.js, in Helmview's world of every frame. Every document
// tells when one of its own frames has loaded, with the frame's address where it may read it.
// The top document's watch holds the channel (the engine offers it to the top document only);
// a frame of the top's origin reaches that watch through window.top, which in this world is
// the top's own world. A frame of another origin cannot reach it: loads inside such a frame
// end by the load state's safety limit. Carrying its reports (or commands to it) over
// postMessage needs a check by origin and a secret that the page never sees.
constexpr const char* WatchScript = R"JS(
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'helmviewframeloaded')) return;
  var isTop = window === window.top, frames = null, pending = [];
  function report(address) {
    if (frames) frames.frameloaded(String(address));
    else pending.push(String(address));
  }
  function deliver(address) {
    if (isTop) { report(address); return; }
    var topReport = null;
    try { topReport = window.top.helmviewframeloaded; } catch (x) { topReport = null; }
    if (typeof topReport === 'function') topReport(address);
  }
  Object.defineProperty(window, 'helmviewframeloaded', {
    value: isTop ? report : function () {},
    writable: false, configurable: false, enumerable: false
  });
  document.addEventListener('load', function (e) {
    var t = e.target;
    if (!t || (t.tagName !== 'IFRAME' && t.tagName !== 'FRAME')) return;
    var address = '';
    try { address = String(t.contentWindow.location.href); } catch (x) { address = ''; }
    deliver(address);
  }, true);
  if (!isTop || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    frames = channel.objects.helmviewframes;
    var calls = pending;
    pending = [];
    calls.forEach(report);
  });
})();
)JS";

} // namespace

quint32 HelmviewWorldId() {
  return QWebEngineScript::ApplicationWorld;
}

void TFrameLoadWatch::frameloaded(const QString& address) {
  emit FrameLoaded(QUrl(address));
}

QString CapturingScript(const QString& Script) {
  // On the first line, so that line numbers in error messages stay those of Script.
  return QStringLiteral("(function () { var helmviewresults = []; var myextension = { "
                        "sendresulttobrowser: function (msgtext, msgname) { "
                        "helmviewresults.push([String(msgtext), String(msgname)]); } }; "
                        "(function () {") +
         Script + QStringLiteral("\n})(); return helmviewresults; })();");
}

QList<QPair<QString, QString>> CapturedResults(const QVariant& Value) {
  QList<QPair<QString, QString>> Results;
  for (const QVariant& Item : Value.toList()) {
    const QVariantList Call = Item.toList();
    if (Call.size() == 2)
      Results.append({Call[0].toString(), Call[1].toString()});
  }
  return Results;
}

bool InstallScriptBridge(QWebEnginePage* Page, TFrameLoadWatch* Watch) {
  QFile ChannelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!ChannelScript.open(QIODevice::ReadOnly))
    return false;
  auto* Channel = new QWebChannel(Page);
  Channel->registerObject(QStringLiteral("helmviewframes"), Watch);
  Page->setWebChannel(Channel, HelmviewWorldId());

  QWebEngineScript Script;
  Script.setName(QStringLiteral("helmviewwatch"));
  Script.setSourceCode(QString::fromUtf8(ChannelScript.readAll()) + QString::fromUtf8(WatchScript));
  Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  Script.setWorldId(HelmviewWorldId());
  Script.setRunsOnSubFrames(true);
  Page->scripts().insert(Script);
  return true;
}
