#include "uMyExtension.h"

#include <QFile>
#include <QRandomGenerator>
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
// end by the load state's safety limit.
//
// A command for a frame of another origin goes from this world of the top document to this
// world of the frame as a message with the secret of this Helmview and a port of its own, and
// its results come back over that port. The frame takes it only from the top document, before
// any listener of the page, and no page listener sees it; the secret lives only in this
// script's text, which no page can read.
constexpr const char* WatchScript = R"JS(
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'helmviewframeloaded')) return;
  var secret = '@SECRET@';
  var isTop = window === window.top, frames = null, relay = null, pending = [];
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
  if (!isTop) {
    window.addEventListener('message', function (e) {
      var d = e.data;
      if (e.source !== window.top || !d || typeof d !== 'object' || d.helmview !== secret) return;
      e.stopImmediatePropagation();
      var port = e.ports && e.ports[0];
      if (!port || typeof d.script !== 'string') return;
      var answer = { results: [], error: '' };
      try {
        var results = (0, eval)(d.script);
        if (Array.isArray(results)) answer.results = results;
      } catch (x) {
        answer.error = String(x && x.message ? x.message : x);
      }
      port.postMessage(answer);
      port.close();
    }, true);
    return;
  }
  Object.defineProperty(window, 'helmviewrelay', {
    value: function (index, id, script) {
      var target = window.frames[index];
      if (!target || !relay) return false;
      var channel = new MessageChannel();
      channel.port1.onmessage = function (e) {
        channel.port1.close();
        var d = e.data || {};
        relay.frameresult(String(id), Array.isArray(d.results) ? d.results : [],
                          String(d.error || ''));
      };
      target.postMessage({ helmview: secret, script: script }, '*', [channel.port2]);
      return true;
    },
    writable: false, configurable: false, enumerable: false
  });
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    frames = channel.objects.helmviewframes;
    relay = channel.objects.helmviewrelay;
    var calls = pending;
    pending = [];
    calls.forEach(report);
  });
})();
)JS";

// Known only to Helmview's world: a page that learnt it could command frames of other origins.
QString RelaySecret() {
  static const QString Secret = [] {
    QString Text;
    for (int I = 0; I < 4; ++I)
      Text += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    return Text;
  }();
  return Secret;
}

} // namespace

quint32 HelmviewWorldId() {
  return QWebEngineScript::ApplicationWorld;
}

void TFrameLoadWatch::frameloaded(const QString& address) {
  emit FrameLoaded(QUrl(address));
}

void TFrameRelay::frameresult(const QString& id, const QVariant& results, const QString& error) {
  bool Ok = false;
  const uint Seq = id.toUInt(&Ok);
  if (Ok)
    emit FrameResults(Seq, CapturedResults(results), error);
}

QString RelayingScript(int Frame, uint32_t Seq, const QString& Script, const QString& OwnLiteral) {
  // On the first line, so that line numbers in error messages stay those of Script.
  return QStringLiteral("(function () { var f = window.frames[%1], own = true; if (f) { try { "
                        "void f.document.documentElement; } catch (x) { own = false; } } "
                        "if (!own && typeof helmviewrelay === 'function' && "
                        "helmviewrelay(%1, '%2', %3)) return 'relayed'; return ")
             .arg(Frame)
             .arg(Seq)
             .arg(OwnLiteral) +
         CapturingScript(Script) + QStringLiteral(" })();");
}

bool IsRelayed(const QVariant& Value) {
  return Value.typeId() == QMetaType::QString && Value.toString() == QLatin1String("relayed");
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

bool InstallScriptBridge(QWebEnginePage* Page, TFrameLoadWatch* Watch, TFrameRelay* Relay) {
  QFile ChannelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!ChannelScript.open(QIODevice::ReadOnly))
    return false;
  auto* Channel = new QWebChannel(Page);
  Channel->registerObject(QStringLiteral("helmviewframes"), Watch);
  Channel->registerObject(QStringLiteral("helmviewrelay"), Relay);
  Page->setWebChannel(Channel, HelmviewWorldId());

  QWebEngineScript Script;
  Script.setName(QStringLiteral("helmviewwatch"));
  Script.setSourceCode(
      QString::fromUtf8(ChannelScript.readAll()) +
      QString::fromUtf8(WatchScript).replace(QLatin1String("@SECRET@"), RelaySecret()));
  Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  Script.setWorldId(HelmviewWorldId());
  Script.setRunsOnSubFrames(true);
  Page->scripts().insert(Script);
  return true;
}
