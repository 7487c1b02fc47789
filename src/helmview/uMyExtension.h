#pragma once
// Helmview's own script world. Every command's script runs in it, never in the page's world:
// the page shares the document with it but none of its script objects, so nothing a page or
// one of its frames runs can call into it, read its secrets or hand in a result. A command's
// script keeps calling myextension.sendresulttobrowser(msgtext, msgname); that name is local to
// the wrapper that runs it, and the results come back as the value of runJavaScript.
//
// The frame-load watch lives in the same world, injected into every frame at document
// creation. Frames of the top document's origin report to the top document's watch directly;
// that watch reports to Helmview through a web channel that exists only in this world.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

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

// Script wrapped so that the results it sends with myextension while it runs come back as its
// value (a list of [msgtext, msgname]); CapturedResults reads that value. A script that throws
// gives no value, and the engine reports the exception as a console message.
QString CapturingScript(const QString& Script);
QList<QPair<QString, QString>> CapturedResults(const QVariant& Value);

// Installs the web channel of the frame-load watch and the watch itself (in every frame of
// Page, in Helmview's world). False when Qt's channel script cannot be read.
bool InstallScriptBridge(QWebEnginePage* Page, TFrameLoadWatch* Watch);
