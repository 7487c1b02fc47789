#pragma once
// The pop-ups of Helmview's window. A pop-up's page takes the window's place on top of its
// opener, which lives on behind it and takes the window back when the pop-up closes itself,
// turns into a download or loads nothing. Pages and frames are hostile: a pop-up is accepted only
// while a click of the task on the window's page is in progress, and shows only once the request
// hook has seen its first request come from that page's own origin.
#include <QObject>
#include <QString>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class TBrowserPage;
class TLoadState;
class TReferrerInterceptor;

// What the stack needs of the window it serves.
class TPopupWindow {
public:
  // The page the window shows and the task works on; nullptr before the browser is made.
  virtual TBrowserPage* WindowPage() const = 0;
  // The window is closing: from then on no pop-up is taken, shown or given back.
  virtual bool WindowClosing() const = 0;
  // A page wired to the window's handlers and the script interface, a child of the window.
  virtual TBrowserPage* NewPage() = 0;
  // Popup has become the window's page.
  virtual void PopupShown(TBrowserPage* Popup) = 0;
  // Opener is the window's page again in place of its pop-up Popup, which is retiring.
  virtual void OpenerShown(TBrowserPage* Opener, TBrowserPage* Popup) = 0;
  // A pop-up was refused; Message says which and why (a console line).
  virtual void PopupRefused(const QString& Message) = 0;

protected:
  ~TPopupWindow() = default;
};

class TPopupStack : public QObject {
  Q_OBJECT
public:
  // Pop-ups one page may ask for between two actions of the task; the rest are refused. The
  // count is the page's own (TBrowserPage::Popups): each action of the task sets it back to 0.
  static constexpr int MaxPopupsPerPage = 20;
  // How long a retired page (a pop-up closed, refused or never shown) lives on to deliver its
  // scripts' last results; also how long a pop-up may stay undecided before it is dropped.
  static constexpr int RetiredPageLifeMs = 5000;
  // How long a new pop-up may take to start a load before it counts as empty (window.open()
  // without an address) and is closed; a busy machine takes well over the click settle time to
  // start one.
  static constexpr int EmptyPopupMs = 1500;

  // Window: a QObject too, the parent of the stack and of every page.
  TPopupStack(TPopupWindow& Window, TReferrerInterceptor* Interceptor, TLoadState* Load,
              QObject* Parent);

  // Asker's window.open(), a link or a form with a target: the pop-up's new page, or nullptr
  // when refused (the refusal goes to PopupRefused).
  QWebEnginePage* Open(TBrowserPage* Asker);
  // The request hook's verdict on the first request of the pop-up whose address is Id
  // (TReferrerInterceptor::PopupDecided): it shows, or is refused and closed.
  void Decided(quintptr Id, bool Allowed, const QString& Refusal);
  // The pop-up's first request came from the window's page: it becomes the window's page.
  void Adopt(TBrowserPage* Popup);
  // Gives the window back to the pop-up's opener, alive and with its script interface; a pop-up
  // that never became the window's page is dropped. Either way the pop-up retires.
  void Close(TBrowserPage* Popup);
  // A load event of Page: true when it is a pop-up's own, no load of the window.
  bool PopupLoading(TBrowserPage* Page, const QWebEngineLoadingInfo& Info);

private:
  TPopupWindow& FWindow;
  TReferrerInterceptor* FInterceptor;
  TLoadState* FLoad;
};
