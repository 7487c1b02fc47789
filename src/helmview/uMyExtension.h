#pragma once
// Helmview's own script world. Every command's script runs in it, never in the page's world:
// the page shares the document with it but none of its script objects, so nothing a page or
// one of its frames runs can call into it, read its secrets or hand in a result. A command's
// script keeps calling myextension.sendresulttobrowser(msgtext, msgname); that name is local to
// the wrapper that runs it, and the results come back as the value of runJavaScript.
//
// The frame-load watch lives in the same world, injected into every frame at document
// creation. Frames of the top document's origin report to the top document's watch directly;
// that watch reports to Helmview through a web channel that exists only in this world. A
// command for a child frame of another origin is relayed by the same script from the top
// document to the frame and back (a secret and a port of the command's own), and its results
// reach Helmview through that channel.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <cstdint>

class QWebEnginePage;

// The world of Helmview's scripts.
quint32 HelmviewWorldId();

// Told whenever a frame element at any depth the watch can see fires "load", with the frame's
// address (empty where its parent may not read it): the only sign the engine gives that a
// navigation inside a frame has ended.
class TFrameLoadWatch : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
public slots:
  void frameloaded(const QString& address);
signals:
  void FrameLoaded(const QUrl& Address);
};

// Brings back the results of a command that ran inside a frame of another origin, by the
// command's number; Error: why the frame could not run it.
class TFrameRelay : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
public slots:
  void frameresult(const QString& id, const QVariant& results, const QString& error);
signals:
  void FrameResults(uint32_t Seq, const QList<QPair<QString, QString>>& Results,
                    const QString& Error);
};

// Script wrapped so that the results it sends with myextension while it runs come back as its
// value (a list of [msgtext, msgname]); CapturedResults reads that value. A script that throws
// gives no value, and the engine reports the exception as a console message.
QString CapturingScript(const QString& Script);
QList<QPair<QString, QString>> CapturedResults(const QVariant& Value);

// For a command whose script works in child frame Frame: Script (built for it) runs as
// CapturingScript runs it when the page may reach that frame; else OwnLiteral (a string literal
// of CapturingScript of the frame's own script) is handed to the frame, the value is "relayed"
// (IsRelayed), and the results come from the relay under Seq.
QString RelayingScript(int Frame, uint32_t Seq, const QString& Script, const QString& OwnLiteral);
bool IsRelayed(const QVariant& Value);

// Installs the web channel of the frame-load watch and of the relay, and the script of both (in
// every frame of Page, in Helmview's world). False when Qt's channel script cannot be read.
bool InstallScriptBridge(QWebEnginePage* Page, TFrameLoadWatch* Watch, TFrameRelay* Relay);
