#pragma once
// The one page of Helmview and the request hook that gives outgoing requests their referrer.
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <mutex>
#include <string>

// A pop-up becomes the page that NewWindow returns (the one browser's next page), so that its
// request keeps referrer and POST body; its opener lives on behind it, to take the window back
// when the pop-up closes itself, turns into a download or loads nothing. Navigations inside frames,
// which the engine reports with no load signal, are announced by FrameNavigationRequested; console
// messages by ConsoleMessage.
class TBrowserPage : public QWebEnginePage {
  Q_OBJECT
public:
  using QWebEnginePage::QWebEnginePage;
  std::function<QWebEnginePage*()> NewWindow;
  QPointer<TBrowserPage> Opener; // set while this page is a pop-up
  bool LoadSeen = false;         // a load of this page has started
  bool Committed = false;        // a load of this page has ended with a document
signals:
  void MainFrameNavigationRequested(const QUrl& Url);
  // Redirect: the engine follows a server's redirect of a navigation already announced.
  void FrameNavigationRequested(const QUrl& Url, bool Redirect);
  void ConsoleMessage(const QString& Message, int LineNumber, const QString& SourceID);

protected:
  QWebEnginePage* createWindow(WebWindowType Type) override;
  bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message,
                                int LineNumber, const QString& SourceID) override;
};

// The referrer of an address typed into the window (no page's policy applies to it) while one is
// set, within the engine's default policy: the whole address for the same origin, only the
// origin for another, none from a secure page to an insecure one. Requests of a page keep the
// referrer the engine gives them under the page's own policy. Called on the engine's IO thread.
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
