/*
 * Answers a page's script dialogs, screens its navigations and decides on requests before they
 * leave. Dialogs all meet in Answer, which takes the preset reply or runs a box and then logs the
 * outcome. Navigations are checked and remembered before they are announced by signal. The
 * interceptor works on another thread, so its referrer and its list of expected pop-ups are
 * guarded by FLock; a pop-up has to be registered with ExpectPopup before its first request to be
 * checked at all.
 */
#include "uBrowserPage.h"

#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QWebEngineView>
#include <algorithm>

namespace {

// Enough for a click's chain of redirects, while a page that navigates its frames without end
// costs nothing.
constexpr size_t AskedKept = 32;

// How the engine asks about leaving a page whose beforeunload handler objects: a confirm with
// its own text.
QString LeaveQuestion() {
  // Context and source text together form the translation key, so both must equal the engine's own
  // for the comparison in javaScriptConfirm to work in a translated program too.
  return QCoreApplication::translate(
      "QWebEnginePage",
      "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

} // namespace

TBrowserPage::~TBrowserPage() {
  CancelDialog();
}

void TBrowserPage::CancelDialog() {
  // This only ends the box's event loop. FDialog is cleared when Answer resumes after exec, so
  // InDialog stays true until then.
  if (FDialog)
    FDialog->reject();
}

bool TBrowserPage::Answer(const QString& Kind, const QUrl& Origin, const QString& Message,
                          QString* Text) {
  // An alert has nothing to refuse.
  bool Accepted = AcceptDialogs || Kind == QLatin1String("alert");
  QString By = QStringLiteral("answered");
  if (PersonAnswers && PersonAnswers()) {
    // A box of its own, so that closing the browser can close it first.
    QMessageBox Box(QMessageBox::Question, Origin.toString(), Message,
                    Kind == QLatin1String("alert") ? QMessageBox::Ok
                                                   : QMessageBox::Ok | QMessageBox::Cancel,
                    QWebEngineView::forPage(this));
    QLineEdit* Edit = nullptr;
    // Only a prompt passes Text; its edit field starts with the default and belongs to the box.
    if (Text) {
      Edit = new QLineEdit(*Text, &Box);
      Box.layout()->addWidget(Edit);
    }
    FDialog = &Box;
    Accepted = Box.exec() == QMessageBox::Ok;
    FDialog = nullptr;
    if (Edit && Accepted)
      *Text = Edit->text();
    By = QStringLiteral("answered by the user");
  }
  QString Line = Kind + ": " + Message + " (" + By + ": " +
                 (Accepted ? QStringLiteral("OK") : QStringLiteral("Cancel"));
  // A prompt "Name?" accepted with the text Ann is logged as: prompt: Name? (answered: OK, "Ann").
  // A dismissed one ends after Cancel.
  if (Text && Accepted)
    Line += ", \"" + *Text + "\"";
  emit ConsoleMessage(Line + ")", 0, QStringLiteral("dialog"));
  return Accepted;
}

void TBrowserPage::javaScriptAlert(const QUrl& Origin, const QString& Message) {
  Answer(QStringLiteral("alert"), Origin, Message, nullptr);
}

bool TBrowserPage::javaScriptConfirm(const QUrl& Origin, const QString& Message) {
  // The text is the only mark of a leave question, and it changes just the logged kind: both kinds
  // are answered by the same rule.
  const bool Leaving = Message == LeaveQuestion();
  return Answer(Leaving ? QStringLiteral("beforeunload") : QStringLiteral("confirm"), Origin,
                Message, nullptr);
}

bool TBrowserPage::javaScriptPrompt(const QUrl& Origin, const QString& Message,
                                    const QString& Default, QString* Result) {
  QString Text = Default;
  const bool Accepted = Answer(QStringLiteral("prompt"), Origin, Message, &Text);
  if (Result)
    *Result = Accepted ? Text : QString();
  return Accepted;
}

QWebEnginePage* TBrowserPage::createWindow(WebWindowType) {
  // With no handler set, the new window's address loads in this page itself.
  return NewWindow ? NewWindow() : this;
}

namespace {

bool IsQtResource(const QUrl& Url) {
  return Url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString OriginOf(const QUrl& Url) {
  if (Url.host().isEmpty())
    return {};
  const QString Scheme = Url.scheme().toLower();
  // Filling in the port makes an https address without one equal to the same address with 443
  // spelled out. Any other scheme without a port ends in ":-1", which still compares consistently.
  const int Default = Scheme == QLatin1String("https")  ? 443
                      : Scheme == QLatin1String("http") ? 80
                                                        : -1;
  return Scheme + "://" + Url.host().toLower() + ":" + QString::number(Url.port(Default));
}

bool TBrowserPage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) {
  if (IsQtResource(Url) && Type != NavigationTypeTyped) {
    emit ConsoleMessage("Refused a page's navigation to " + Url.toString(), 0,
                        QStringLiteral("Helmview"));
    return false;
  }
  // Frames' addresses are remembered as well as the main frame's, but refused ones are not. The
  // 33rd entry pushes out the oldest.
  FAsked.push_back(Url);
  if (FAsked.size() > AskedKept)
    FAsked.pop_front();
  if (IsMainFrame)
    emit MainFrameNavigationRequested(Url);
  else
    emit FrameNavigationRequested(Url, Type == NavigationTypeRedirect);
  return QWebEnginePage::acceptNavigationRequest(Url, Type, IsMainFrame);
}

bool TBrowserPage::AskedFor(const QUrl& Url) const {
  // The search runs from the newest entry, and the whole address must match, fragment included.
  return std::find(FAsked.rbegin(), FAsked.rend(), Url) != FAsked.rend();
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
  // Default ports are filled in on both sides, so an implied 443 and a written one count as the
  // same origin.
  const bool SameOrigin = Scheme == Target.scheme() && Referrer.host() == Target.host() &&
                          Referrer.port(Scheme == "https" ? 443 : 80) ==
                              Target.port(Target.scheme() == "https" ? 443 : 80);
  // From page /x?q=1#t on one https host, a request to that host gets the address with /x?q=1,
  // while another https host gets only the origin and a final slash. User name and password are
  // dropped in both cases.
  if (SameOrigin)
    return Referrer.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
  return Referrer
             .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                       QUrl::RemoveFragment)
             .toEncoded() +
         "/";
}

void TReferrerInterceptor::ExpectPopup(const void* Popup, const QUrl& Url, const QUrl& Origin) {
  std::lock_guard Guard(FLock);
  // The fragment is removed here and again in interceptRequest; the two must agree or the pop-up's
  // request would not be recognised.
  FPopups.push_back({Popup, Url.adjusted(QUrl::RemoveFragment), OriginOf(Origin)});
}

void TReferrerInterceptor::ForgetPopup(const void* Popup) {
  std::lock_guard Guard(FLock);
  std::erase_if(FPopups, [Popup](const TExpected& Expected) { return Expected.Popup == Popup; });
}

void TReferrerInterceptor::interceptRequest(QWebEngineUrlRequestInfo& Info) {
  // A valid initiator means that a page asked; an address typed into the window has none and
  // passes.
  if (IsQtResource(Info.requestUrl()) && Info.initiator().isValid()) {
    Info.block(true);
    return;
  }
  if (Info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeXhr)
    ++FScriptRequests;
  if (Info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
    std::unique_lock Guard(FLock);
    const QUrl Url = Info.requestUrl().adjusted(QUrl::RemoveFragment);
    // The match is by address alone, so of two pop-ups expected at the same address the one
    // registered first is decided first.
    const auto It = std::find_if(FPopups.begin(), FPopups.end(),
                                 [&](const TExpected& Expected) { return Expected.Url == Url; });
    if (It != FPopups.end()) {
      // The entry is copied because erasing it ends the life of what the iterator points to.
      const TExpected Expected = *It;
      FPopups.erase(It);
      // The lock is released before any signal: a directly connected slot that calls ForgetPopup
      // would otherwise wait for a mutex its own thread holds.
      Guard.unlock();
      const QString Initiator = OriginOf(Info.initiator());
      // A pop-up whose opener has no origin is refused, even if the initiator has none either; two
      // empty texts do not count as a match.
      if (!Expected.Origin.isEmpty() && Initiator == Expected.Origin) {
        emit PopupDecided(quintptr(Expected.Popup), true, QString());
        return;
      }
      Info.block(true);
      emit PopupDecided(
          quintptr(Expected.Popup), false,
          "it was asked for by " +
              (Initiator.isEmpty() ? QStringLiteral("an unknown origin") : Initiator) +
              ", not by the window's page (" + Expected.Origin + ")");
      return;
    }
  }
  // A page's own requests already carry the page's address as far as the page's referrer
  // policy allows, and the engine cancels any request whose referrer breaks that policy; a
  // referrer is only ours to give where no page asks: an address typed into the window.
  if (Info.initiator().isValid() ||
      Info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeTyped ||
      Info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
    return;
  // Referrer() takes FLock itself, which works because the guard above ended with its block.
  const QByteArray Value = ReferrerFor(Referrer(), Info.requestUrl());
  if (!Value.isEmpty())
    Info.setHttpHeader("Referer", Value);
}
