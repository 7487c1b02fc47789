#pragma once
// The one page of Helmview, the request hook that gives outgoing requests their referrer and keeps
// Qt's own resources from pages, and the guard that decides whether a pop-up may show.
#include <QMessageBox>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A pop-up loads in the page that NewWindow returns (the one browser's next page, once the pop-up
// is allowed to show), so that its request keeps referrer and POST body; its opener lives on
// behind it, to take the window back when the pop-up closes itself, turns into a download or
// loads nothing. Navigations inside frames,
// which the engine reports with no load signal, are announced by FrameNavigationRequested; console
// messages by ConsoleMessage.
//
// The page's script dialogs (alert, confirm, prompt and the question before leaving a page that
// asks for it) never wait for a box nobody sees: they are answered at once, accepted (OK, the
// prompt's own default text) or dismissed as AcceptDialogs says, unless PersonAnswers says a
// person has the window; each one's kind, text and answer become a console message with the
// source "dialog".
class TBrowserPage : public QWebEnginePage {
  Q_OBJECT
public:
  using QWebEnginePage::QWebEnginePage;
  ~TBrowserPage() override;
  // A new window this page asks for: the page to show it in, or nullptr to refuse it.
  std::function<QWebEnginePage*()> NewWindow;
  QPointer<TBrowserPage> Opener; // set while this page is a pop-up
  bool LoadSeen = false;         // a load of this page has started
  bool Committed = false;        // a load of this page has ended with a document
  int Popups = 0;                // pop-ups this page asked for since the task last acted on it
  bool AcceptDialogs = true;
  std::function<bool()> PersonAnswers;
  // A dialog of this page waits for a person.
  bool InDialog() const { return !FDialog.isNull(); }
  // Closes that dialog as Cancel; the page may be deleted once InDialog is false.
  void CancelDialog();
  // One of the last addresses this page's frames asked to navigate to, server redirects
  // included: a download is the answer to such a navigation.
  bool AskedFor(const QUrl& Url) const;
signals:
  void MainFrameNavigationRequested(const QUrl& Url);
  // Redirect: the engine follows a server's redirect of a navigation already announced.
  void FrameNavigationRequested(const QUrl& Url, bool Redirect);
  void ConsoleMessage(const QString& Message, int LineNumber, const QString& SourceID);

protected:
  // Refuses "qrc:" (Qt's own resources) to the page, as the engine refuses "file:" and
  // "chrome:"; an address the user typed or opened is the user's.
  QWebEnginePage* createWindow(WebWindowType Type) override;
  bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message,
                                int LineNumber, const QString& SourceID) override;
  void javaScriptAlert(const QUrl& Origin, const QString& Message) override;
  bool javaScriptConfirm(const QUrl& Origin, const QString& Message) override;
  bool javaScriptPrompt(const QUrl& Origin, const QString& Message, const QString& Default,
                        QString* Result) override;

private:
  QPointer<QMessageBox> FDialog;
  std::deque<QUrl> FAsked; // newest last
  // The answer: accepted or not, and for a prompt its text in Text.
  bool Answer(const QString& Kind, const QUrl& Origin, const QString& Message, QString* Text);
};

// scheme://host:port of Url, the port filled in from the scheme; empty for an address of no
// host (about:, data:, ...), which is no origin of a web page.
QString OriginOf(const QUrl& Url);

// The referrer of an address typed into the window (no page's policy applies to it) while one is
// set, within the engine's default policy: the whole address for the same origin, only the
// origin for another, none from a secure page to an insecure one. Requests of a page keep the
// referrer the engine gives them under the page's own policy; a page's request of "qrc:" is
// refused.
//
// It also decides whether a pop-up may show: the first request of a pop-up's page must come from
// the page that was the window's page when the pop-up was asked for, or a frame of its origin,
// not from a frame of another origin inside it (the engine tells the pop-up's page nothing about
// who asked). Called on the engine's IO thread.
class TReferrerInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void SetReferrer(const QUrl& Referrer);
  QUrl Referrer() const;
  // The pop-up Popup is about to load Url: only a request of it whose initiator is of Origin's
  // origin may go on; PopupDecided tells the outcome.
  void ExpectPopup(const void* Popup, const QUrl& Url, const QUrl& Origin);
  // Popup is decided or gone: no request is expected of it any more.
  void ForgetPopup(const void* Popup);
  void interceptRequest(QWebEngineUrlRequestInfo& Info) override;

  // How many requests pages' scripts (fetch, XMLHttpRequest) have started so far.
  quint64 ScriptRequests() const { return FScriptRequests; }

  // The Referer value for a request to Target, or an empty array for none.
  static QByteArray ReferrerFor(const QUrl& Referrer, const QUrl& Target);

signals:
  // The first request of the pop-up Popup (its address as a number) was seen: allowed, or
  // blocked with Refusal saying why. May be emitted on another thread.
  void PopupDecided(quintptr Popup, bool Allowed, const QString& Refusal);

private:
  struct TExpected {
    const void* Popup;
    QUrl Url;
    QString Origin;
  };
  mutable std::mutex FLock;
  QUrl FRef;
  std::vector<TExpected> FPopups;
  std::atomic<quint64> FScriptRequests{0};
};
