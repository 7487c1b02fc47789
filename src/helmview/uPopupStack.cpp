#include "uPopupStack.h"

#include "uBrowserPage.h"
#include "uLoadState.h"

#include <QTimer>
#include <QWebEngineLoadingInfo>

TPopupStack::TPopupStack(TPopupWindow& Window, TReferrerInterceptor* Interceptor, TLoadState* Load,
                         QObject* Parent)
    : QObject(Parent), FWindow(Window), FInterceptor(Interceptor), FLoad(Load) {}

QWebEnginePage* TPopupStack::Open(TBrowserPage* Asker) {
  TBrowserPage* Page = FWindow.WindowPage();
  if (FWindow.WindowClosing() || !Page)
    return nullptr;
  // A page or frame may call window.open() at any time; only a click of the task opens a window,
  // and only on the page the task works on.
  QString Refusal;
  if (Asker != Page)
    Refusal = QStringLiteral("its page is not the window's page");
  else if (++Asker->Popups > MaxPopupsPerPage)
    Refusal = QStringLiteral("the page has asked for more than %1").arg(MaxPopupsPerPage);
  else if (!FLoad->ClickInProgress())
    Refusal = QStringLiteral("no action of the task opened it");
  if (!Refusal.isEmpty()) {
    FWindow.PopupRefused("Refused a pop-up asked for on " + Asker->url().toString() + ": " +
                         Refusal);
    return nullptr;
  }
  FLoad->NavigationStarted(true);
  TBrowserPage* Popup = FWindow.NewPage();
  Popup->Opener = Page;
  // It takes the window only once its first request shows that the page itself opened it, not a
  // frame of another origin inside it: its navigation names the address that request must have.
  connect(
      Popup, &TBrowserPage::MainFrameNavigationRequested, this,
      [this, Popup, Origin = Page->url()](const QUrl& Url) {
        if (Popup->Opener && Popup != FWindow.WindowPage())
          FInterceptor->ExpectPopup(Popup, Url, Origin);
      },
      Qt::SingleShotConnection);
  // A pop-up still undecided after the engine had all the time it needs is shown nowhere.
  QTimer::singleShot(RetiredPageLifeMs, Popup, [this, Popup] {
    if (Popup->Opener && Popup != FWindow.WindowPage())
      Close(Popup);
  });
  // window.open() without an address loads nothing: its opener stays the page.
  QTimer::singleShot(EmptyPopupMs, Popup, [this, Popup] {
    if (!Popup->LoadSeen)
      Close(Popup);
  });
  return Popup;
}

void TPopupStack::Decided(quintptr Id, bool Allowed, const QString& Refusal) {
  TBrowserPage* Popup = nullptr;
  for (TBrowserPage* Page : parent()->findChildren<TBrowserPage*>())
    if (quintptr(Page) == Id)
      Popup = Page;
  if (!Popup || !Popup->Opener)
    return;
  if (Allowed) {
    Adopt(Popup);
    return;
  }
  FWindow.PopupRefused("Refused a pop-up of " + Popup->requestedUrl().toString() + ": " + Refusal);
  Close(Popup);
}

void TPopupStack::Adopt(TBrowserPage* Popup) {
  if (FWindow.WindowClosing() || !Popup->Opener || Popup->Opener != FWindow.WindowPage())
    return;
  FInterceptor->ForgetPopup(Popup);
  FWindow.PopupShown(Popup);
}

void TPopupStack::Close(TBrowserPage* Popup) {
  TBrowserPage* Opener = Popup->Opener;
  if (FWindow.WindowClosing() || !Opener)
    return;
  // A pop-up of this pop-up now belongs to the opener.
  for (TBrowserPage* Page : parent()->findChildren<TBrowserPage*>())
    if (Page->Opener == Popup)
      Page->Opener = Opener;
  Popup->Opener = nullptr;
  FInterceptor->ForgetPopup(Popup);
  // Kept a while, so that what its scripts already sent still arrives.
  QTimer::singleShot(RetiredPageLifeMs, Popup, &QObject::deleteLater);
  if (Popup != FWindow.WindowPage()) {
    // Never shown (refused, or nothing to show): the click that asked for it may be done.
    FLoad->PopupGone();
    return;
  }
  FWindow.OpenerShown(Opener, Popup);
}

bool TPopupStack::PopupLoading(TBrowserPage* Page, const QWebEngineLoadingInfo& Info) {
  if (!Page->Opener || Page->Committed)
    return false;
  // The empty document a pop-up starts with is no page of its own.
  if (Info.url().isEmpty() || Info.url().scheme() == QLatin1String("about"))
    return true;
  if (Info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    Page->LoadSeen = true;
    return false;
  }
  // Not yet the window's page: its loads are not the window's either.
  if (Page != FWindow.WindowPage())
    return true;
  if (!LoadAborted(Info)) {
    Page->Committed = true;
    return false;
  }
  // Turned into a download (or into nothing): the window goes back to the opener once the
  // download has been taken, and that ends the click's load.
  QTimer::singleShot(TLoadState::ClickSettleMs, Page, [this, Page] {
    if (!Page->Committed)
      Close(Page);
  });
  return true;
}
