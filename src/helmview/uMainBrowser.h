#pragma once
// TMainBrowser, Helmview's only main window: the embedded browser with its address field,
// navigation and Done buttons and status bar. Its window handle is a platform message window:
// the client posts commands to it (WM_CEF_EXCHANGE) and shows or hides it (WM_SHOWWINDOW); each
// answer goes to an exchange file of its own, numbered, and is announced to the client
// (docs/exchange.md).
#include "../common/uExchange.h"
#include "../platform/uMessages.h"
#include "uCEFGlobal.h"
#include "uConsoleText.h"
#include "uPopupStack.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <string>

class QLabel;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QWebEnginePage;
class TAuthentication;
class TBrowserPage;
class TDownloads;
class TFormStorage;
class TReferrerInterceptor;
class TFrameLoadWatch;
class TFrameRelay;
class TLoadState;
class TClickQuiet;
class TPageWait;
class TAnswerQueue;
class TRendererWatch;
namespace Ui {
class TMainBrowser;
}

class TMainBrowser : public QMainWindow, private TPopupWindow {
  Q_OBJECT
public:
  TMainBrowser(const TCEFGlobal& Global, QWebEngineProfile* Profile, QWidget* Parent = nullptr);
  ~TMainBrowser() override;

  // The window handle the client talks to; 0 when the message window could not be created.
  HWND Handle() const { return FHandle; }
  const std::string& CmdDataFile() const { return FCmdDataFile; }
  // The exchange folder: the answers' files are named by AnswerFileName.
  const std::string& ExchangeFolder() const { return FExchangeFolder; }

signals:
  // The browser has been closed for good; the application may end.
  void BrowserClosed();

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  std::unique_ptr<Ui::TMainBrowser> ui;
  QLabel* FStatus[2] = {nullptr, nullptr};
  QTimer FClientWatch;      // closes Helmview once its client window is gone for good
  QTimer FCloseGrace;       // runs while a closing page may still start a download
  QTimer FDownloadExpected; // runs from a load's aborted end until its download is asked for

  TCEFGlobal FGlobal;
  QWebEngineProfile* FProfile;
  TReferrerInterceptor* FInterceptor;
  TFrameLoadWatch* FFrameWatch;
  TFrameRelay* FFrameRelay;
  TLoadState* FLoad;
  TClickQuiet* FClickQuiet;
  TPageWait* FWait;
  uint32_t FRelayed = 0;  // the command whose script a frame of another origin runs
  int FRedirectProbe = 0; // number of the latest look for a client-side redirect
  TRendererWatch* FRendererWatch;
  TAnswerQueue* FAnswers = nullptr;
  TDownloads* FDownloads;
  TAuthentication* FAuthentication;
  TPopupStack* FPopups;
  QWebEngineView* FView = nullptr;
  TBrowserPage* FPage = nullptr;
  HWND FHandle = 0;

  bool FCanClose = false;
  QElapsedTimer FSinceLoadEnd; // since the current page's last load ended
  bool FClosing = false;
  std::string FLoadError;     // why the load in progress failed; its end answers with it
  QUrl FNavigationUrl;        // where the window's latest main-frame navigation goes
  bool FMainCommitted = true; // that navigation's page has replaced the one before
  std::string FCmdDataFile, FExchangeFolder;
  uint32_t FLastCommand = 0; // the number of the last command taken
  uint32_t FLoadCommand = 0; // the last command that can start a load (OPEN, a click)
  uint32_t FLoadOwner = 0;   // the command whose load is in progress or ended last
  uint32_t FDoneCommand = 0; // WAITFORDONE's, answered when Done is pressed
  uint32_t FWaitCommand = 0; // WAITFOR's, answered when its condition is met or its time is up
  uint32_t FAnswerNumber = 0;
  bool FWindowLocked = false;
  bool FInWaitForDone = false;
  TConsoleText FConsole;

  LRESULT WndProc(uint32_t Msg, WPARAM wParam, LPARAM lParam);
  void FormCreate();
  void CreateBrowser();
  // TPopupWindow: the pop-ups' stack works on the window's page.
  TBrowserPage* WindowPage() const override { return FPage; }
  bool WindowClosing() const override { return FClosing; }
  TBrowserPage* NewPage() override;
  void PopupShown(TBrowserPage* Popup) override;
  void OpenerShown(TBrowserPage* Opener, TBrowserPage* Popup) override;
  void PopupRefused(const QString& Message) override;
  // Window placement in <temp>/<program>.ini, section "MainForm".
  TFormStorage Placement() const;

  // The exchange.
  void CommandProcess(uint32_t Announced);
  // A command word's own handler; nullptr for the words a page script answers (RunPageScript).
  using TCommandHandler = void (TMainBrowser::*)(uint32_t Seq, const std::string& Params);
  static TCommandHandler CommandHandler(const std::string& Word);
  // Seq: the number of the command answered.
  void PostAnswer(uint32_t Seq, int Code, const std::string& Text);
  void PostErrorAnswer(uint32_t Seq, const std::string& Text);
  // A load's end, answered to the command that started the load; held behind a running
  // command's script.
  void PostLoadAnswer(int Code, const std::string& Text);
  void PostNotice(const std::string& Text);
  void ShowResult(int Code, const TExchangeAnswer& Answer);
  // Something that answers no command in hand is dropped, and the console says so.
  void DropUnasked(const std::string& What);
  void ShowStatusText(int ANum, const std::string& aText);

  // Commands.
  void OpenAddress(uint32_t Seq, const std::string& Address);
  void RunPageScript(uint32_t Seq, const std::string& Word, const std::string& Params);
  void SetWindowLock(uint32_t Seq, const std::string& AParams);
  // The ready answer goes out before the close: both travel through the same queue.
  void ExitBrowser(uint32_t Seq, const std::string& AParams);
  // Answered here, not by a page script: what the page's scripts say is no evidence.
  void ReturnPageUrl(uint32_t Seq, const std::string& AParams);
  void SetWaitForDone(uint32_t Seq, const std::string& AParams);
  void WaitForCondition(uint32_t Seq, const std::string& AParams);
  void GetConsoleMSG(uint32_t Seq, const std::string& AParams);
  void SetDownloadDefs(uint32_t Seq, const std::string& AParams);
  void ReturnDownloadStatus(uint32_t Seq, const std::string& AParams);
  void SetAuthParam(uint32_t Seq, const std::string& AParams);
  void DoSnapshot(uint32_t Seq, const std::string& AParams);
  // The end of the close's grace for the page (CloseGraceMs after its last load).
  void CloseGraceTimer();
  void CloseAfterReport();
  void CloseBrowser();

  // Browser events.
  void WebhelmLoadEnded(const std::string& Failure, bool Answer, bool Final);
  // The page has just loaded: unless it is on its way elsewhere, its load is over.
  void CheckClientRedirect();
  void PostLoadReady();
  void WebhelmAddressChange(const QUrl& Url);
  void WebhelmConsoleMessage(const QString& Message, int LineNumber, const QString& SourceID);
  // The engine's own log lines become console messages with the source "engine".
  void WebhelmEngineLog();
  // The results a command's script sent: the first is the command's answer.
  void WebhelmScriptResults(uint32_t Seq, const QList<QPair<QString, QString>>& Results);
  void WebhelmBeforeDownload(QWebEngineDownloadRequest* Download);

  void bDoneClick();
  void eURLReturnPressed();
};
