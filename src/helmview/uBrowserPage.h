#pragma once
// The one page of Helmview and the request hook that gives outgoing requests their referrer.
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <mutex>
#include <string>

// A pop-up becomes the page that NewWindow returns (the one browser's next page), so that its
// request keeps referrer and POST body while this page lives on long enough to deliver what its
// scripts still send. Navigations inside frames, which the engine reports with no load signal,
// are announced by FrameNavigationRequested; console messages by ConsoleMessage.
class TBrowserPage : public QWebEnginePage {
  Q_OBJECT
public:
  using QWebEnginePage::QWebEnginePage;
  std::function<QWebEnginePage*()> NewWindow;
signals:
  void FrameNavigationRequested(const QUrl& Url);
  void ConsoleMessage(const QString& Message, int LineNumber, const QString& SourceID);

protected:
  QWebEnginePage* createWindow(WebWindowType Type) override;
  bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message,
                                int LineNumber, const QString& SourceID) override;
};

// The referrer of every outgoing request while one is set: the whole address for a request to
// the same origin, only the origin for any other (the engine cancels a request that would carry
// another origin's whole address). Called on the engine's IO thread.
class TReferrerInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void SetReferrer(const QUrl& Referrer);
  QUrl Referrer() const;
  void interceptRequest(QWebEngineUrlRequestInfo& Info) override;

  // The Referer value for a request to Target, or an empty array for none.
  static QByteArray ReferrerFor(const QUrl& Referrer, const QUrl& Target);

private:
  mutable std::mutex FLock;
  QUrl FRef;
};
