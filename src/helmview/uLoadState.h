#pragma once
// TLoadState: whether the window's page is loading, and when that load ends. Every load that is
// seen to start ends exactly once: a top-level load with the engine's signals, a navigation
// inside a frame at any depth with that frame's "load" event (the engine reports none), every
// frame that loads at the same time included. A safety limit ends a frame load the page never
// reports as ended. A click whose script starts no navigation within a short settle time, or
// whose page comes to rest sooner, is done without any load; one that moves the address by the
// history API (client-side routing) is done with that move. A page that is on its way elsewhere
// when its load ends (a client-side redirect) keeps the load going until the next page's load
// starts, within a limit.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <string>

class QWebEngineLoadingInfo;

// The engine's text for a load that failed at the network level ("net::ERR_..."); empty for a
// load that ended with a page, the server's error pages included, and for a load that was only
// aborted (stopped, replaced by another, or turned into a download).
std::string LoadFailure(const QWebEngineLoadingInfo& Info);
// True for a load that was only aborted.
bool LoadAborted(const QWebEngineLoadingInfo& Info);

class TLoadState : public QObject {
  Q_OBJECT
public:
  // How long a click may take to start a navigation; see the report's figures.
  static constexpr int ClickSettleMs = 250;

  explicit TLoadState(QObject* Parent = nullptr);

  bool InLoading() const { return FInLoading; }
  bool InFrameLoading() const { return FInFrameLoading; }

  // Events of the window's current page.
  void LoadStarted();
  void LoadFinished(const QWebEngineLoadingInfo& Info);
  // Any navigation asked for by the page, in the main frame or a frame; Popup: a pop-up that
  // may yet be refused.
  void NavigationStarted(bool Popup = false);
  // A pop-up went without showing a page: if it was all the click started, the click is done.
  void PopupGone();
  // A navigation of the top-level page asked for (a frame's is FrameNavigation).
  void MainFrameNavigation();
  // The address changed: at the start of a load, or without one (history API, fragment).
  void AddressChanged();
  // A top-level navigation was asked for since the last load ended.
  bool NavigatedSinceEnd() const { return FNavigatedSinceEnd; }
  // The page that has just loaded is on its way elsewhere: the load goes on until the next one
  // starts, or ends with this page after LimitMs.
  void AwaitRedirect(int LimitMs);
  // Redirect: the engine follows a server's redirect of a navigation already announced.
  void FrameNavigation(const QUrl& Url, bool Redirect);
  // Address: the frame's, or empty where its parent may not read it.
  void FrameLoaded(const QUrl& Address);
  // Ends the load in progress without a failure (stop pressed, a download taken, a pop-up
  // given back to its opener).
  void EndLoading();
  // A click command's script is sent; then its answer has come: Clicked when it clicked.
  void ClickSent();
  void ClickAnswered(bool Clicked);
  // The click's page has come to rest without a navigation (see TClickQuiet): a click still
  // waiting out its settle time is done.
  void ClickQuiet();
  bool ClickSettling() const { return FClickSettle.isActive(); }
  // A click command's script runs (for at most the client's wait for its answer), or its
  // answer came less than PopupAfterClickMs ago: what it opens (a pop-up) is the task's doing.
  bool ClickInProgress() const;
  static constexpr int PopupAfterClickMs = 1000;

signals:
  void StatusText(const QString& Text);
  // A load ended; Answer when a load had been seen to start and is owed its ready answer (or,
  // with Failure, its error). Final is false for a top-level page that has just loaded, which
  // may still be on its way elsewhere (see AwaitRedirect).
  void LoadEnded(const std::string& Failure, bool Answer, bool Final);
  // A frame load ended at this address: it is the window's address now.
  void FrameAddressChanged(const QUrl& Address);
  // The click started no navigation: it is done.
  void ClickSettled();
  // A click that has started no navigation yet waits out its settle time from now.
  void ClickSettleStarted();

private:
  bool FInLoading = false;
  bool FInFrameLoading = false;    // the load in progress is a frame's, which the engine hides
  std::deque<QUrl> FFrameLoads;    // addresses of the frame loads in progress, at any depth
  bool FClickNavigated = false;    // the last click has started a navigation
  bool FClickSameDocument = false; // the last click has moved the address without a load
  bool FNavigatedSinceEnd = false;
  bool FClickRunning = false; // a click command's script has not answered yet
  bool FClickClicked = false; // the click command's answer said it clicked
  bool FOnlyPopups = false;   // all the last click started is pop-ups
  QElapsedTimer FSinceClickSent, FSinceClickAnswer;
  QTimer FFrameLoadLimit;
  QTimer FClickSettle;
  QTimer FRedirectLimit;
  void EndWith(const std::string& Failure, bool Final);
  void StartClickSettle();
};
