#pragma once
// TClickQuiet: whether the page of a click that started no navigation has come to rest, so that
// the click is done without waiting out its settle time. The page is at rest when every request
// its scripts started since the click (fetch, XMLHttpRequest) has ended and two looks LookMs
// apart have found it so for twice LookMs: what a request's answer sets off (a navigation, a route)
// has then been asked for. A page that never comes to rest (polling, a request of a frame of
// another origin, whose timeline is its own) is left to the settle time.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWebEnginePage;

class TClickQuiet : public QObject {
  Q_OBJECT
public:
  static constexpr int LookMs = 20;

  // Requests: how many requests pages' scripts have started so far (the request hook's count);
  // Waiting: whether the click still waits to be done (the looks end when it no longer does).
  TClickQuiet(std::function<quint64()> Requests, std::function<bool()> Waiting,
              QObject* Parent = nullptr);

  // A click command is sent to Page: its requests count from now.
  void ClickSent(QWebEnginePage* Page);
  // The click has answered and started no navigation: look until the page is at rest.
  void Watch();

signals:
  void Quiet();

private:
  std::function<quint64()> FRequests;
  std::function<bool()> FWaiting;
  QPointer<QWebEnginePage> FPage;
  quint64 FRequestsAtClick = 0;
  QElapsedTimer FSinceClick;
  QTimer FLook;
  int FRound = 0;     // which watch a look's answer belongs to
  int FRestLooks = 0; // looks in a row that found the page at rest
  void Look();
  void Stop();
};
