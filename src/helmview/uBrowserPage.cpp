#include "uBrowserPage.h"

QWebEnginePage* TBrowserPage::createWindow(WebWindowType) {
  return NewWindow ? NewWindow() : this;
}

bool TBrowserPage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) {
  if (!IsMainFrame)
    emit FrameNavigationRequested(Url);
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
  const QByteArray Value = ReferrerFor(Referrer(), Info.requestUrl());
  if (!Value.isEmpty())
    Info.setHttpHeader("Referer", Value);
}
