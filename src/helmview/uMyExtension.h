#pragma once
// The script interface offered to every page: window.myextension.sendresulttobrowser(msgtext,
// msgname), callable at any time from the moment the document exists. Calls are queued in the
// page until the web channel is up and then delivered in order.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

class QWebEnginePage;

// The object behind myextension. It keeps no state; each call becomes ScriptResult.
class TMyExtension : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
public slots:
  void sendresulttobrowser(const QString& msgtext, const QString& msgname);
signals:
  void ScriptResult(const QString& Tag, const QString& Text);
};

// Told whenever a frame element at any depth fires "load", with the frame's address (empty
// where its parent may not read it): the only sign the engine gives that a navigation inside a
// frame has ended.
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
// value (a list of [msgtext, msgname]), the short way; CapturedResults reads that value.
QString CapturingScript(const QString& Script);
QList<QPair<QString, QString>> CapturedResults(const QVariant& Value);

// Installs the web channel with both objects and the script that defines myextension at
// document creation in every frame of Page. False when Qt's channel script cannot be read.
bool InstallScriptBridge(QWebEnginePage* Page, TMyExtension* Extension, TFrameLoadWatch* Watch);
