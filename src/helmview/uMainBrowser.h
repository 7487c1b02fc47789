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
class TReferrerInterceptor;
class TFrameLoadWatch;
class TLoadState;
class TAnswerQueue;
class TRendererWatch;
namespace Ui {
class TMainBrowser;
}

class TMainBrowser : public QMainWindow {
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
  QTimer FClientWatch; // closes Helmview once its client window is gone for good

  TCEFGlobal FGlobal;
  QWebEngineProfile* FProfile;
  TReferrerInterceptor* FInterceptor;
  TFrameLoadWatch* FFrameWatch;
  TLoadState* FLoad;
  TRendererWatch* FRendererWatch;
  TAnswerQueue* FAnswers = nullptr;
  TDownloads* FDownloads;
  TAuthentication* FAuthentication;
  QWebEngineView* FView = nullptr;
  TBrowserPage* FPage = nullptr;
  HWND FHandle = 0;

  bool FCanClose = false;
  QElapsedTimer FSinceLoadEnd; // since the current page's last load ended
  bool FClosing = false;
  std::string FLoadError; // why the load in progress failed; its end answers with it
  std::string FCmdDataFile, FExchangeFolder;
  uint32_t FLastCommand = 0; // the number of the last command taken
  uint32_t FLoadCommand = 0; // the last command that can start a load (OPEN, a click)
  uint32_t FLoadOwner = 0;   // the command whose load is in progress or ended last
  uint32_t FDoneCommand = 0; // WAITFORDONE's, answered when Done is pressed
  uint32_t FAnswerNumber = 0;
  bool FWindowLocked = false;
  bool FInWaitForDone = false;
  TConsoleText FConsole;

  LRESULT WndProc(uint32_t Msg, WPARAM wParam, LPARAM lParam);
  void FormCreate();
  void CreateBrowser();
  // A page wired to the form's handlers and the script interface.
  TBrowserPage* NewPage();
  // A pop-up's page takes the place of the current one, its opener, which lives on behind it.
  QWebEnginePage* OpenPopup();
  // Gives the window back to the pop-up's opener, alive and with its script interface.
  void ClosePopup(TBrowserPage* Popup);
  // A load event of a pop-up that has shown no page yet; true when it is no load of the window.
  bool WebhelmPopupLoading(TBrowserPage* Popup, const QWebEngineLoadingInfo& Info);
  // Window placement in <temp>/<program>.ini, section "MainForm".
  std::string PlacementFile() const;
  void RestorePlacement();
  void SavePlacement();

  // The exchange.
  void CommandProcess(uint32_t Announced);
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
  void SetWaitForDone(uint32_t Seq);
  void GetConsoleMSG(uint32_t Seq, const std::string& AParams);
  void SetDownloadDefs(uint32_t Seq, const std::string& AParams);
  void ReturnDownloadStatus(uint32_t Seq, const std::string& AParams);
  void SetAuthParam(uint32_t Seq, const std::string& AParams);
  void DoSnapshot(uint32_t Seq, const std::string& AParams);
  void CloseAfterReport();
  void CloseBrowser();

  // Browser events.
  void WebhelmLoadEnded(const std::string& Failure, bool Answer);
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
