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
}

void TLoadState::LoadStarted() {
  NavigationStarted();
  // A new top-level load ends a frame load that had not ended yet.
  FInFrameLoading = false;
  FFrameLoads.clear();
  FFrameLoadLimit.stop();
  FInLoading = true;
  emit StatusText(QStringLiteral("Loading..."));
}

void TLoadState::LoadFinished(const QWebEngineLoadingInfo& Info) {
  EndWith(LoadFailure(Info));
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
    FClickSettle.start();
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
  EndWith({});
}

void TLoadState::EndWith(const std::string& Failure) {
  FFrameLoadLimit.stop();
  FInFrameLoading = false;
  FFrameLoads.clear();
  const bool Answer = FInLoading;
  FInLoading = false;
  emit StatusText(QStringLiteral("Finished"));
  emit LoadEnded(Failure, Answer);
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
  FClickSettle.stop();
}

void TLoadState::ClickAnswered(bool Clicked) {
  FClickRunning = false;
  FClickClicked = Clicked;
  FSinceClickAnswer.start();
  if (Clicked && !FClickNavigated && !FInLoading)
    FClickSettle.start();
}
