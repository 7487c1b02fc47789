#include "uMyExtension.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Runs right after Qt's qwebchannel.js in the same script, before any script of the page, so
// the page can neither replace the channel class nor the read-only myextension.
constexpr const char* BridgeStub = R"JS(
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'myextension')) return;
  var Channel = QWebChannel, target = null, frames = null, pending = [], captured = null;
  // The engine offers the channel to the top document only: frames hand their calls to it.
  var isTop = window === window.top;
  function deliver(call) {
    if (call[0] === 'r') target.sendresulttobrowser(call[1], call[2]);
    else frames.frameloaded(call[1]);
  }
  function enqueue(call) {
    if (!isTop) {
      window.top.postMessage({ helmviewbridge: call }, '*');
    } else if (target) {
      deliver(call);
    } else {
      pending.push(call);
    }
  }
  Object.defineProperty(window, 'myextension', {
    value: Object.freeze({
      sendresulttobrowser: function (msgtext, msgname) {
        if (captured) captured.push([String(msgtext), String(msgname)]);
        else enqueue(['r', String(msgtext), String(msgname)]);
      }
    }),
    writable: false, configurable: false, enumerable: false
  });
  // Runs a command's script and hands back, as its value, the results it sent while running;
  // when it throws, those results still travel the usual way.
  Object.defineProperty(window, '__helmviewcapture', {
    value: function (script) {
      var outer = captured, list = [], done = false;
      captured = list;
      try {
        script();
        done = true;
        return list;
      } finally {
        captured = outer;
        if (!done) list.forEach(function (c) { enqueue(['r', c[0], c[1]]); });
      }
    },
    writable: false, configurable: false, enumerable: false
  });
  // The engine reports no load inside a frame: every document tells when one of its own
  // frames has loaded, with the frame's address where it may read it.
  document.addEventListener('load', function (e) {
    var t = e.target;
    if (!t || (t.tagName !== 'IFRAME' && t.tagName !== 'FRAME')) return;
    var address = '';
    try { address = String(t.contentWindow.location.href); } catch (x) { address = ''; }
    enqueue(['f', address]);
  }, true);
  if (!isTop) return;
  window.addEventListener('message', function (e) {
    var call = e.data && e.data.helmviewbridge;
    if (!Array.isArray(call)) return;
    if (call[0] === 'r' && call.length === 3) enqueue(['r', String(call[1]), String(call[2])]);
    else if (call[0] === 'f' && call.length === 2) enqueue(['f', String(call[1])]);
  }, true);
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new Channel(qt.webChannelTransport, function (channel) {
    target = channel.objects.myextension;
    frames = channel.objects.helmviewframes;
    var calls = pending;
    pending = [];
    calls.forEach(deliver);
  });
})();
)JS";

} // namespace

void TMyExtension::sendresulttobrowser(const QString& msgtext, const QString& msgname) {
  emit ScriptResult(msgname, msgtext);
}

void TFrameLoadWatch::frameloaded(const QString& address) {
  emit FrameLoaded(QUrl(address));
}

QString CapturingScript(const QString& Script) {
  // On the first line, so that line numbers in error messages stay those of Script.
  return QStringLiteral("(typeof __helmviewcapture === 'function' ? __helmviewcapture : "
                        "function (s) { s(); return null; })(function () {") +
         Script + QStringLiteral("\n});");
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

bool InstallScriptBridge(QWebEnginePage* Page, TMyExtension* Extension, TFrameLoadWatch* Watch) {
  QFile ChannelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!ChannelScript.open(QIODevice::ReadOnly))
    return false;
  auto* Channel = new QWebChannel(Page);
  Channel->registerObject(QStringLiteral("myextension"), Extension);
  Channel->registerObject(QStringLiteral("helmviewframes"), Watch);
  Page->setWebChannel(Channel, QWebEngineScript::MainWorld);

  QWebEngineScript Script;
  Script.setName(QStringLiteral("myextension"));
  Script.setSourceCode(QString::fromUtf8(ChannelScript.readAll()) + QString::fromUtf8(BridgeStub));
  Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  Script.setWorldId(QWebEngineScript::MainWorld);
  Script.setRunsOnSubFrames(true);
  Page->scripts().insert(Script);
  return true;
}
