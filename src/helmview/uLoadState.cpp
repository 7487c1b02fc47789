#include "uLoadState.h"

#include <QWebEngineLoadingInfo>
#include <algorithm>

namespace {

// A frame load the page never reports as ended (a download inside the frame, window.stop())
// still ends, well inside the client's 60 s wait.
constexpr int FrameLoadLimitMs = 30000;
// The engine's code of a load that was only aborted.
constexpr int ErrAborted = -3;

bool IsAbout(const QUrl& Url) {
  return Url.scheme() == QLatin1String("about");
}

} // namespace

bool LoadAborted(const QWebEngineLoadingInfo& Info) {
  return Info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ||
         (Info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
          Info.errorCode() == ErrAborted);
}

std::string LoadFailure(const QWebEngineLoadingInfo& Info) {
  if (Info.status() != QWebEngineLoadingInfo::LoadFailedStatus ||
      Info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain || LoadAborted(Info))
    return {};
  const std::string Text = Info.errorString().toStdString();
  return Text.empty() ? "net::ERR " + std::to_string(Info.errorCode()) : Text;
}

TLoadState::TLoadState(QObject* Parent) : QObject(Parent) {
  FFrameLoadLimit.setSingleShot(true);
  FFrameLoadLimit.setInterval(FrameLoadLimitMs);
  connect(&FFrameLoadLimit, &QTimer::timeout, this, [this] {
    if (FInFrameLoading)
      EndLoading();
  });
  FClickSettle.setSingleShot(true);
  FClickSettle.setInterval(ClickSettleMs);
  connect(&FClickSettle, &QTimer::timeout, this, [this] {
    if (!FClickNavigated && !FInLoading)
      emit ClickSettled();
  });
  FRedirectLimit.setSingleShot(true);
  FRedirectLimit.setTimerType(Qt::PreciseTimer);
  connect(&FRedirectLimit, &QTimer::timeout, this, [this] {
    if (FInLoading && !FInFrameLoading)
      EndWith({}, true);
  });
}

void TLoadState::LoadStarted() {
  NavigationStarted();
  // A new top-level load ends a frame load that had not ended yet.
  FInFrameLoading = false;
  FFrameLoads.clear();
  FFrameLoadLimit.stop();
  FRedirectLimit.stop();
  FInLoading = true;
  emit StatusText(QStringLiteral("Loading..."));
}

void TLoadState::LoadFinished(const QWebEngineLoadingInfo& Info) {
  const std::string Failure = LoadFailure(Info);
  EndWith(Failure, !Failure.empty());
}

void TLoadState::NavigationStarted(bool Popup) {
  FOnlyPopups = Popup && (FOnlyPopups || !FClickNavigated);
  FClickNavigated = true;
  FClickSettle.stop();
}

void TLoadState::PopupGone() {
  if (!FOnlyPopups)
    return;
  FOnlyPopups = false;
  FClickNavigated = false;
  if (FClickClicked && !FInLoading)
    StartClickSettle();
}

void TLoadState::MainFrameNavigation() {
  if (!FInLoading)
    FNavigatedSinceEnd = true;
  NavigationStarted();
}

void TLoadState::AddressChanged() {
  // A load's own change comes after its start, which stops the redirect limit: awaited, the
  // navigation turned out to stay in the document.
  if (FRedirectLimit.isActive()) {
    EndWith({}, true);
    return;
  }
  if (FClickNavigated || FInLoading)
    return;
  FClickSameDocument = true;
  if (FClickSettle.isActive()) {
    FClickSettle.stop();
    emit ClickSettled();
  }
}

void TLoadState::AwaitRedirect(int LimitMs) {
  FInLoading = true;
  emit StatusText(QStringLiteral("Loading..."));
  FRedirectLimit.start(LimitMs);
}

void TLoadState::FrameNavigation(const QUrl& Url, bool Redirect) {
  NavigationStarted();
  if (FInLoading && !FInFrameLoading)
    return; // part of a top-level load
  // A frame given no address of its own loads at once and is not waited for; the engine asks
  // twice for the same navigation.
  if (!Redirect && !IsAbout(Url) &&
      std::find(FFrameLoads.begin(), FFrameLoads.end(), Url) == FFrameLoads.end())
    FFrameLoads.push_back(Url);
  if (FFrameLoads.empty())
    return;
  FInLoading = true;
  FInFrameLoading = true;
  emit StatusText(QStringLiteral("Loading..."));
  FFrameLoadLimit.start();
}

void TLoadState::FrameLoaded(const QUrl& Address) {
  if (!FInFrameLoading || IsAbout(Address))
    return;
  // The frame's own address where its parent could read it; otherwise the oldest frame load
  // ends (the order frames finish in rarely matters, their number does).
  QUrl Ended = Address;
  const auto It = std::find(FFrameLoads.begin(), FFrameLoads.end(), Address);
  if (It != FFrameLoads.end()) {
    FFrameLoads.erase(It);
  } else if (!FFrameLoads.empty()) {
    if (Ended.isEmpty())
      Ended = FFrameLoads.front();
    FFrameLoads.pop_front();
  }
  if (!Ended.isEmpty())
    emit FrameAddressChanged(Ended);
  if (FFrameLoads.empty())
    EndLoading();
}

void TLoadState::EndLoading() {
  EndWith({}, true);
}

void TLoadState::EndWith(const std::string& Failure, bool Final) {
  FFrameLoadLimit.stop();
  FRedirectLimit.stop();
  FNavigatedSinceEnd = false;
  FInFrameLoading = false;
  FFrameLoads.clear();
  const bool Answer = FInLoading;
  FInLoading = false;
  emit StatusText(QStringLiteral("Finished"));
  emit LoadEnded(Failure, Answer, Final);
}

bool TLoadState::ClickInProgress() const {
  constexpr int ClickAnswerLimitMs = 60000;
  return (FClickRunning && !FSinceClickSent.hasExpired(ClickAnswerLimitMs)) ||
         (FSinceClickAnswer.isValid() && !FSinceClickAnswer.hasExpired(PopupAfterClickMs));
}

void TLoadState::ClickSent() {
  FClickRunning = true;
  FClickClicked = false;
  FOnlyPopups = false;
  FSinceClickSent.start();
  FClickNavigated = false;
  FClickSameDocument = false;
  FClickSettle.stop();
}

void TLoadState::ClickAnswered(bool Clicked) {
  FClickRunning = false;
  FClickClicked = Clicked;
  FSinceClickAnswer.start();
  if (!Clicked || FClickNavigated || FInLoading)
    return;
  // A route the click has already shown needs no settle time.
  if (FClickSameDocument)
    emit ClickSettled();
  else
    StartClickSettle();
}

void TLoadState::StartClickSettle() {
  FClickSettle.start();
  emit ClickSettleStarted();
}

void TLoadState::ClickQuiet() {
  if (!FClickSettle.isActive() || FClickNavigated || FInLoading)
    return;
  FClickSettle.stop();
  emit ClickSettled();
}
