#include "uBrowserPage.h"

QWebEnginePage* TBrowserPage::createWindow(WebWindowType) {
  return NewWindow ? NewWindow() : this;
}

bool TBrowserPage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) {
  if (IsMainFrame)
    emit MainFrameNavigationRequested(Url);
  else
    emit FrameNavigationRequested(Url, Type == NavigationTypeRedirect);
  return QWebEnginePage::acceptNavigationRequest(Url, Type, IsMainFrame);
}

void TBrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message,
                                            int LineNumber, const QString& SourceID) {
  emit ConsoleMessage(Message, LineNumber, SourceID);
}

void TReferrerInterceptor::SetReferrer(const QUrl& Referrer) {
  std::lock_guard Guard(FLock);
  FRef = Referrer;
}

QUrl TReferrerInterceptor::Referrer() const {
  std::lock_guard Guard(FLock);
  return FRef;
}

QByteArray TReferrerInterceptor::ReferrerFor(const QUrl& Referrer, const QUrl& Target) {
  const QString Scheme = Referrer.scheme();
  if (Referrer.isEmpty() || (Scheme != "http" && Scheme != "https"))
    return {};
  // From a secure page to an insecure one the engine's default policy allows no referrer.
  if (Scheme == "https" && Target.scheme() != "https")
    return {};
  const bool SameOrigin = Scheme == Target.scheme() && Referrer.host() == Target.host() &&
                          Referrer.port(Scheme == "https" ? 443 : 80) ==
                              Target.port(Target.scheme() == "https" ? 443 : 80);
  if (SameOrigin)
    return Referrer.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
  return Referrer
             .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                       QUrl::RemoveFragment)
             .toEncoded() +
         "/";
}

void TReferrerInterceptor::interceptRequest(QWebEngineUrlRequestInfo& Info) {
  // A page's own requests already carry the page's address as far as the page's referrer
  // policy allows, and the engine cancels any request whose referrer breaks that policy; a
  // referrer is only ours to give where no page asks: an address typed into the window.
  if (Info.initiator().isValid() ||
      Info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeTyped ||
      Info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
    return;
  const QByteArray Value = ReferrerFor(Referrer(), Info.requestUrl());
  if (!Value.isEmpty())
    Info.setHttpHeader("Referer", Value);
}
