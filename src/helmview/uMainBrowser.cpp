#include "uMainBrowser.h"

#include "../common/CoreApi.h"
#include "../common/uDownloadJournal.h"
#include "../common/uExchange.h"
#include "../common/uSimpleCrypt.h"
#include "../platform/uIniFile.h"
#include "../platform/uSysPaths.h"
#include "uAnswerQueue.h"
#include "uAuthentication.h"
#include "uBrowserPage.h"
#include "uClickQuiet.h"
#include "uDownloads.h"
#include "uEngineLog.h"
#include "uFormStorage.h"
#include "uLoadState.h"
#include "uLogin.h"
#include "uMyExtension.h"
#include "uPageScripts.h"
#include "uPageWatch.h"
#include "uPopupStack.h"
#include "uRendererWatch.h"
#include "uScreenCapture.h"
#include "ui_uMainBrowser.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QStyle>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>
#include <unordered_map>

namespace {

constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr int ClientWatchMs = 2000;
// How long the engine takes to show the page laid out anew after the window was maximised: it
// tells of no frame it has shown, so this is a time, and taken only when the size changes.
constexpr int SnapshotSettleMs = 200;
// How long a pop-up whose page has loaded may take to close itself before its ready answer.
constexpr int PopupSettleMs = 250;
// How long a closing Helmview waits for the client to take the report of lost downloads (the
// client asks every 500 ms while downloads run).
constexpr int LostReportWaitMs = 5000;
// A script's result larger than this is announced as work in progress first: writing and
// reading it may take longer than the client's wait for an answer to start.
constexpr qsizetype LargeAnswerChars = 1 << 20;
// How long after its last load a page keeps the browser from closing: a page may start a
// download by a timer or a script shortly after it has loaded, and that download is the task's
// file, not to be dropped by the close.
constexpr int CloseGraceMs = 2000;
// How long after a load that ended aborted its download may take to be asked for; a load that
// was only stopped or replaced asks for none, and this limit ends the wait for it.
constexpr int DownloadRequestLimitMs = 2000;

// Runs the event loop for Ms milliseconds.
void Settle(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, Qt::PreciseTimer, &Loop, &QEventLoop::quit);
  Loop.exec();
}

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

} // namespace

TMainBrowser::TMainBrowser(const TCEFGlobal& Global, QWebEngineProfile* Profile, QWidget* Parent)
    : QMainWindow(Parent), ui(new Ui::TMainBrowser), FGlobal(Global), FProfile(Profile) {
  ui->setupUi(this);
  for (int I = 0; I < 2; ++I) {
    FStatus[I] = new QLabel(this);
    statusBar()->addWidget(FStatus[I], I);
  }
  FStatus[0]->setFixedWidth(150);
  ui->SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  ui->SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  ui->SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  ui->SpeedButton4->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
  ui->pNavig->hide();
  ui->pDone->hide();
  setMinimumSize(200, 120);

  FLoad = new TLoadState(this);
  connect(FLoad, &TLoadState::StatusText, this, [this](const QString& Text) {
    if (!FClosing)
      ShowStatusText(0, Text.toStdString());
  });
  connect(FLoad, &TLoadState::LoadEnded, this, &TMainBrowser::WebhelmLoadEnded);
  connect(FLoad, &TLoadState::FrameAddressChanged, this, &TMainBrowser::WebhelmAddressChange);
  connect(FLoad, &TLoadState::ClickSettled, this, [this] {
    FLoadOwner = FLoadCommand;
    PostLoadAnswer(acReady, CEF_READY);
  });
  FWait = new TPageWait(this);
  connect(FWait, &TPageWait::Met, this, [this] { PostAnswer(FWaitCommand, acLinks, CEF_OK); });
  connect(FWait, &TPageWait::Failed, this, [this](const std::string& Error) {
    PostErrorAnswer(FWaitCommand, Error.empty() ? std::string(CEF_WAIT_NOT_MET) : Error);
  });
  FRendererWatch = new TRendererWatch(this);
  connect(FRendererWatch, &TRendererWatch::RendererEnded, this,
          [this](qint64 Pid, const QString& Error) {
            QString Text =
                QStringLiteral("The page's renderer (process %1) did not answer ").arg(Pid);
            Text += Error.isEmpty() ? QStringLiteral("and was ended")
                                    : "and could not be ended: " + Error;
            WebhelmConsoleMessage(Text, 0, QStringLiteral("Helmview"));
          });

  // A host that died without ending its session would leave a locked window nobody can close.
  if (FGlobal.ClientWindow) {
    FClientWatch.setInterval(ClientWatchMs);
    connect(&FClientWatch, &QTimer::timeout, this, [this] {
      // Only a client that is really gone ends the session, not a failure to look.
      if (!FClosing && WindowGone(FGlobal.ClientWindow))
        close();
    });
    FClientWatch.start();
  }
  FCloseGrace.setSingleShot(true);
  connect(&FCloseGrace, &QTimer::timeout, this, &TMainBrowser::CloseGraceTimer);
  FDownloadExpected.setSingleShot(true);
  FDownloadExpected.setInterval(DownloadRequestLimitMs);

  FInterceptor = new TReferrerInterceptor(this);
  FProfile->setUrlRequestInterceptor(FInterceptor);
  FClickQuiet = new TClickQuiet([this] { return FInterceptor->ScriptRequests(); },
                                [this] { return FLoad->ClickSettling(); }, this);
  connect(FLoad, &TLoadState::ClickSettleStarted, FClickQuiet, &TClickQuiet::Watch);
  connect(FClickQuiet, &TClickQuiet::Quiet, FLoad, &TLoadState::ClickQuiet);
  FPopups = new TPopupStack(*this, FInterceptor, FLoad, this);
  connect(FInterceptor, &TReferrerInterceptor::PopupDecided, FPopups, &TPopupStack::Decided,
          Qt::QueuedConnection);
  connect(FProfile, &QWebEngineProfile::downloadRequested, this,
          &TMainBrowser::WebhelmBeforeDownload);
  FDownloads = new TDownloads(IncludeSlash(FGlobal.TempFolder) + "cefdownloads", this);
  FDownloads->SetLimits(
      ReadDownloadLimits(ConfigFileName("webhelm", "CEFConfig.ini", FGlobal.AppFolder)));
  connect(FDownloads, &TDownloads::DownloadEnded, this,
          [this](const QString& Notice) { PostNotice(Notice.toStdString()); });
  connect(FDownloads, &TDownloads::StatusText, this,
          [this](const QString& Text) { ShowStatusText(1, Text.toStdString()); });
  FAuthentication = new TAuthentication(this);
  connect(FAuthentication, &TAuthentication::LogonFailed, this,
          [this](const QString& Message, const QUrl& Url) {
            ShowStatusText(1, Message.toStdString());
            // Until the new page has replaced the old one, only its own address can ask as part
            // of its load: anything else is left over from the page before.
            const bool Leftover = !FMainCommitted && OriginOf(Url) != OriginOf(FNavigationUrl);
            if (FLoad->InLoading() && !Leftover)
              FLoadError = Message.toStdString();
            else
              WebhelmConsoleMessage(Message, 0, QStringLiteral("Helmview"));
          });
  FFrameRelay = new TFrameRelay(this);
  connect(
      FFrameRelay, &TFrameRelay::FrameResults, this,
      [this](uint32_t Seq, const QList<QPair<QString, QString>>& Results, const QString& Error) {
        if (Seq != FRelayed)
          return DropUnasked("a frame's result nobody asked for");
        FRelayed = 0;
        if (Error.isEmpty())
          WebhelmScriptResults(Seq, Results);
        else
          PostErrorAnswer(Seq, "The frame cannot run Helmview's script: " + Error.toStdString());
        FAnswers->ScriptFinished();
      });
  FFrameWatch = new TFrameLoadWatch(this);
  connect(FFrameWatch, &TFrameLoadWatch::FrameLoaded, this, [this](const QUrl& Address) {
    if (!FClosing)
      FLoad->FrameLoaded(Address);
  });
  connect(&TEngineLog::Instance(), &TEngineLog::LinesAvailable, this,
          &TMainBrowser::WebhelmEngineLog, Qt::QueuedConnection);
  WebhelmEngineLog();
  if (!FGlobal.Unsandboxed.empty())
    WebhelmConsoleMessage(Q("The browser runs without its sandbox: " + FGlobal.Unsandboxed), 0,
                          QStringLiteral("Helmview"));

  connect(ui->bDone, &QPushButton::clicked, this, &TMainBrowser::bDoneClick);
  connect(ui->eURL, &QLineEdit::returnPressed, this, &TMainBrowser::eURLReturnPressed);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, [this] {
    if (FPage)
      FPage->triggerAction(QWebEnginePage::Back);
  });
  connect(ui->SpeedButton2, &QToolButton::clicked, this, [this] {
    if (FPage)
      FPage->triggerAction(QWebEnginePage::Forward);
  });
  connect(ui->SpeedButton3, &QToolButton::clicked, this, [this] {
    if (FPage)
      FPage->triggerAction(QWebEnginePage::Reload);
  });
  connect(ui->SpeedButton4, &QToolButton::clicked, this, [this] {
    if (!FPage)
      return;
    FPage->triggerAction(QWebEnginePage::Stop);
    if (FLoad->InFrameLoading())
      FLoad->EndLoading();
  });
  FormCreate();
  Placement().RestorePlacement(*this);
  // A settings dialog's live page goes beside the dialog, wherever the last window was.
  if (FGlobal.WindowPlace) {
    setWindowState(Qt::WindowNoState);
    setGeometry(FGlobal.WindowPlace->Left, FGlobal.WindowPlace->Top, FGlobal.WindowPlace->Width,
                FGlobal.WindowPlace->Height);
  }
}

TMainBrowser::~TMainBrowser() {
  if (FHandle)
    DestroyWindow(FHandle);
  delete FView;
  delete FPage;
  if (FProfile) {
    FProfile->setUrlRequestInterceptor(nullptr);
    disconnect(FProfile, nullptr, this, nullptr);
  }
}

void TMainBrowser::FormCreate() {
  FHandle = CreateMessageWindow([this](HWND, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
    return WndProc(Msg, wParam, lParam);
  });
  FAnswers = new TAnswerQueue(
      FHandle, [this](int Code, const TExchangeAnswer& Answer) { ShowResult(Code, Answer); }, this);
  FExchangeFolder = FGlobal.ExchangeFolder.empty() ? FGlobal.TempFolder : FGlobal.ExchangeFolder;
  FCmdDataFile = CommandFileName(FExchangeFolder, FHandle);
  FDownloads->SetJournal(DownloadJournalFileName(FExchangeFolder, FHandle));
}

// ---------------------------------------------------------------------------------------------
// Window

TFormStorage TMainBrowser::Placement() const {
  return TFormStorage(IncludeSlash(FGlobal.TempFolder) +
                          QFileInfo(Q(ExecutableFileName())).completeBaseName().toStdString() +
                          ".ini",
                      "MainForm", TPlacementKeys::WindowPlacement);
}

void TMainBrowser::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (!FPage && !FClosing)
    CreateBrowser();
}

void TMainBrowser::CreateBrowser() {
  FPage = NewPage();
  FView = new QWebEngineView(ui->CEFWindowParent);
  ui->CEFWindowParent->layout()->addWidget(FView);
  FView->setPage(FPage);
  FPage->load(QUrl(QStringLiteral("about:blank")));
}

TBrowserPage* TMainBrowser::NewPage() {
  auto* Page = new TBrowserPage(FProfile, this);
  if (!InstallScriptBridge(Page, FFrameWatch, FFrameRelay))
    ShowStatusText(1, "The script interface cannot be installed");
  Page->NewWindow = [this, Page] { return FPopups->Open(Page); };
  Page->AcceptDialogs = FGlobal.AcceptDialogs;
  // Only a window handed to the user on a real screen has someone to answer a page's dialog.
  Page->PersonAnswers = [this] {
    return FInWaitForDone && isVisible() && QGuiApplication::platformName() != "offscreen" &&
           QGuiApplication::platformName() != "minimal";
  };
  // Pop-ups opened by the scripts' clicks have no user gesture behind them.
  Page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  // Only the current page's loads count; a replaced page may still report its own.
  connect(Page, &QWebEnginePage::loadingChanged, this,
          [this, Page](const QWebEngineLoadingInfo& Info) {
            if (FPopups->PopupLoading(Page, Info))
              return;
            if (Page != FPage || FClosing)
              return;
            const bool Started = Info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
            // A load started again in a new renderer goes on as the one given up, but is the
            // latest command's, like every load that starts.
            if (Started)
              FLoadOwner = FLoadCommand;
            if (FRendererWatch->Restarting(Page))
              return;
            // A load given up with the renderer that held it may report its end, without a
            // cause, after the next load has started: it is no failure of that load.
            if (Info.status() == QWebEngineLoadingInfo::LoadFailedStatus && Info.errorCode() == 0 &&
                Info.errorString().isEmpty() && Info.url() != FNavigationUrl)
              return;
            // A load that turns into a download ends aborted before the download is asked
            // for: it counts as running from then on.
            if (Started)
              FDownloadExpected.stop();
            else if (LoadAborted(Info))
              FDownloadExpected.start();
            if (Started) {
              FLoad->LoadStarted();
            } else {
              FLoad->LoadFinished(Info);
              FSinceLoadEnd.start();
            }
          });
  connect(Page, &QWebEnginePage::urlChanged, this, [this, Page](const QUrl& Url) {
    if (Page != FPage)
      return;
    FMainCommitted = true;
    WebhelmAddressChange(Url);
    FLoad->AddressChanged();
    FWait->PageChanged(Page, FLoad->InLoading());
  });
  connect(Page, &TBrowserPage::MainFrameNavigationRequested, this, [this, Page](const QUrl& Url) {
    if (Page != FPage)
      return;
    FNavigationUrl = Url;
    FMainCommitted = false;
    FLoad->MainFrameNavigation();
  });
  connect(Page, &TBrowserPage::FrameNavigationRequested, this,
          [this, Page](const QUrl& Url, bool Redirect) {
            if (Page != FPage || FClosing)
              return;
            if (!FLoad->InLoading())
              FLoadOwner = FLoadCommand;
            FLoad->FrameNavigation(Url, Redirect);
          });
  // A pop-up that closes itself gives the window back to its opener; the first page stays.
  connect(Page, &QWebEnginePage::windowCloseRequested, FPopups,
          [this, Page] { FPopups->Close(Page); });
  connect(Page, &TBrowserPage::ConsoleMessage, this, &TMainBrowser::WebhelmConsoleMessage);
  connect(Page, &QWebEnginePage::authenticationRequired, FAuthentication,
          &TAuthentication::AuthenticationRequired);
  connect(Page, &QWebEnginePage::proxyAuthenticationRequired, FAuthentication,
          &TAuthentication::ProxyAuthenticationRequired);
  return Page;
}

void TMainBrowser::PopupShown(TBrowserPage* Popup) {
  FPage = Popup;
  if (FView)
    FView->setPage(Popup);
  // Its load started while it was not yet the window's page; it is the load of the click that
  // opened it.
  if (Popup->LoadSeen && !Popup->Committed) {
    FLoadOwner = FLoadCommand;
    FLoad->LoadStarted();
  }
}

void TMainBrowser::OpenerShown(TBrowserPage* Opener, TBrowserPage* Popup) {
  FPage = Opener;
  if (FView)
    FView->setPage(Opener);
  WebhelmAddressChange(Opener->url());
  FWait->PageChanged(Opener, false);
  if (FLoad->InLoading())
    FLoad->EndLoading();
  else if (!Popup->LoadSeen) {
    FLoadOwner = FLoadCommand;
    PostLoadAnswer(acReady, CEF_READY); // the click that opened it is done
  }
}

void TMainBrowser::PopupRefused(const QString& Message) {
  WebhelmConsoleMessage(Message, 0, QStringLiteral("Helmview"));
}

void TMainBrowser::closeEvent(QCloseEvent* Event) {
  // The user cannot close a locked window; EXIT's close is not the user's.
  if (FWindowLocked && Event->spontaneous() && !FClosing) {
    Event->ignore();
    showMinimized();
    return;
  }
  if (FCanClose) {
    Event->accept();
    return;
  }
  Event->ignore();
  if (FClosing)
    return;
  FClosing = true;
  Placement().SavePlacement(*this);
  // The page stays, and stays visible (a hidden page's timers are slowed), until its grace has
  // passed; downloads it starts meanwhile are taken.
  const int Grace = FSinceLoadEnd.isValid() ? CloseGraceMs - int(FSinceLoadEnd.elapsed()) : 0;
  if (Grace > 0) {
    FCloseGrace.start(Grace);
    return;
  }
  CloseGraceTimer();
}

void TMainBrowser::CloseGraceTimer() {
  hide();
  // Running downloads are the user's files: the browser closes when they have ended (a stalled
  // one is given up, so this wait has an end).
  if (FDownloads->InFileDownloading())
    connect(FDownloads, &TDownloads::AllEnded, this, &TMainBrowser::CloseAfterReport,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
  else
    CloseAfterReport();
}

void TMainBrowser::CloseAfterReport() {
  // A download lost after EXIT is only named once the client has asked for the report: stay
  // for that ask, but not for a client that never asks.
  if (!FDownloads->HasUnreportedLosses()) {
    CloseBrowser();
    return;
  }
  // A client that has gone asks for nothing: the losses go to the error output instead.
  if (!FGlobal.ClientWindow || WindowGone(FGlobal.ClientWindow)) {
    for (const std::string& Line : FDownloads->TakeReport()) {
      TLostDownload Lost;
      if (DecodeLostDownload(Line, Lost))
        std::fprintf(stderr, "Helmview: the download of \"%s\" %s and is not saved: %s\n",
                     Lost.Path.c_str(), Lost.Kind == lkGivenUp ? "was given up" : "failed",
                     Lost.Reason.c_str());
    }
    CloseBrowser();
    return;
  }
  connect(FDownloads, &TDownloads::LossesReported, this, &TMainBrowser::CloseBrowser,
          Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
  QTimer::singleShot(LostReportWaitMs, this, &TMainBrowser::CloseBrowser);
}

void TMainBrowser::CloseBrowser() {
  if (FCanClose)
    return;
  // A dialog waiting for the user runs inside its page: close it and let its page return
  // before the page goes.
  for (TBrowserPage* Page : findChildren<TBrowserPage*>()) {
    if (Page->InDialog()) {
      Page->CancelDialog();
      QTimer::singleShot(0, this, &TMainBrowser::CloseBrowser);
      return;
    }
  }
  delete FView;
  FView = nullptr;
  delete FPage;
  FPage = nullptr;
  FCanClose = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        close();
        emit BrowserClosed();
      },
      Qt::QueuedConnection);
}

LRESULT TMainBrowser::WndProc(uint32_t Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
  case WM_CEF_EXCHANGE:
    CommandProcess(uint32_t(lParam));
    return 0;
  case WM_CEF_ANSWER:
    ShowResult(int(wParam), FAnswers->Take());
    return 0;
  case WM_SHOWWINDOW:
    if (wParam)
      show();
    else
      hide();
    return 0;
  case WM_SYSCOMMAND:
    if (wParam == SC_MINIMIZE || (wParam == SC_CLOSE && FWindowLocked)) {
      showMinimized();
    } else if (wParam == SC_CLOSE) {
      close();
    }
    return 0;
  case WM_COMMAND:
    // A button pressed by another program of this user (docs/buttons.md): OK and Cancel answer
    // the logon dialog while it is up; otherwise OK presses Done while the user is asked for
    // it. Any other dialog is the user's alone.
    if (auto* Login = qobject_cast<TLoginForm*>(QApplication::activeModalWidget())) {
      if (wParam == IDOK)
        Login->accept();
      else if (wParam == IDCANCEL)
        Login->reject();
    } else if (wParam == IDOK && FInWaitForDone && !QApplication::activeModalWidget()) {
      bDoneClick();
    }
    return 0;
  case WM_CLOSE:
    close();
    return 0;
  default:
    return 0;
  }
}

void TMainBrowser::ShowStatusText(int ANum, const std::string& aText) {
  if (FClosing || ANum < 0 || ANum > 1)
    return;
  FStatus[ANum]->setText(Q(aText));
}

// ---------------------------------------------------------------------------------------------
// The exchange

void TMainBrowser::CommandProcess(uint32_t Announced) {
  std::string Data, Text, Error;
  uint32_t Seq = 0;
  if (!DecryptFromFile(FCmdDataFile, Data, Error) || !DecodeCommand(Data, Seq, Text))
    Seq = Announced; // unreadable: answered as the empty command
  // A command announced twice, or overwritten by a later one before it was read, is not run
  // again: its client has given up on it.
  if (Seq != Announced || Seq <= FLastCommand) {
    DropUnasked("a command that was replaced or announced again");
    return;
  }
  FLastCommand = Seq;
  std::string Word, Params;
  SplitCommand(Text, Word, Params);
  if (const TCommandHandler Handler = CommandHandler(Word))
    (this->*Handler)(Seq, Params);
  else
    RunPageScript(Seq, Word, Params);
}

TMainBrowser::TCommandHandler TMainBrowser::CommandHandler(const std::string& Word) {
  static const std::unordered_map<std::string, TCommandHandler> Handlers = {
      {"OPEN", &TMainBrowser::OpenAddress},
      {"EXIT", &TMainBrowser::ExitBrowser},
      {"WINDOWLOCK", &TMainBrowser::SetWindowLock},
      {"WAITFORDONE", &TMainBrowser::SetWaitForDone},
      {"WAITFOR", &TMainBrowser::WaitForCondition},
      {"CONSOLEMSG", &TMainBrowser::GetConsoleMSG},
      {"DOWNLOADDEFS", &TMainBrowser::SetDownloadDefs},
      {"DOWNLOADSTATUS", &TMainBrowser::ReturnDownloadStatus},
      {"SETAUTHPARAM", &TMainBrowser::SetAuthParam},
      {"SNAPSHOT", &TMainBrowser::DoSnapshot},
      {"PAGEURL", &TMainBrowser::ReturnPageUrl},
  };
  const auto Found = Handlers.find(Word);
  return Found == Handlers.end() ? nullptr : Found->second;
}

void TMainBrowser::RunPageScript(uint32_t Seq, const std::string& Word, const std::string& Params) {
  std::string Script;
  if (!BuildPageScript(Word, Params, Script)) {
    PostErrorAnswer(Seq, "Unknown command \"" + Word + "\"");
  } else if (!FPage || FClosing) {
    PostErrorAnswer(Seq, "Browser is not ready");
  } else {
    if (Word == "SUBMITFORM" || Word == "BUTTONCLICK" || Word == "LINKCLICK") {
      FLoadCommand = Seq;
      FLoad->ClickSent();
      FClickQuiet->ClickSent(FPage);
      FPage->Popups = 0;
      FDownloads->TaskActed();
    }
    FAnswers->ScriptStarted();
    // In Helmview's own world: nothing the page runs can see the script or answer for it.
    QString Run = CapturingScript(Q(Script));
    const int Frame = CommandFrame(Word, Params);
    std::string Own;
    FRelayed = 0;
    if (Frame >= 0 && BuildFrameOwnScript(Word, Params, Own)) {
      Run = RelayingScript(Frame, Seq, Q(Script),
                           Q(ScriptLiteral(CapturingScript(Q(Own)).toStdString())));
      FRelayed = Seq;
    }
    FPage->runJavaScript(Run, HelmviewWorldId(), [this, Seq](const QVariant& Value) {
      // A frame of another origin answers through the relay, or the script limit ends the wait.
      if (IsRelayed(Value))
        return;
      if (FRelayed == Seq)
        FRelayed = 0;
      WebhelmScriptResults(Seq, CapturedResults(Value));
      FAnswers->ScriptFinished();
    });
  }
}

void TMainBrowser::PostLoadAnswer(int Code, const std::string& Text) {
  FAnswers->PostPage(Code, {FLoadOwner == 0 ? akNotice : akAnswer, FLoadOwner, Text});
}

void TMainBrowser::PostAnswer(uint32_t Seq, int Code, const std::string& Text) {
  FAnswers->Post(Code, {akAnswer, Seq, Text});
}

void TMainBrowser::PostErrorAnswer(uint32_t Seq, const std::string& Text) {
  PostAnswer(Seq, acLinks, std::string(CEF_HOST_ERROR) + Text);
}

void TMainBrowser::PostNotice(const std::string& Text) {
  FAnswers->Post(acHtml, {akNotice, 0, Text});
}

void TMainBrowser::DropUnasked(const std::string& What) {
  WebhelmConsoleMessage(QStringLiteral("Helmview dropped %1").arg(Q(What)), 0,
                        QStringLiteral("Helmview"));
}

void TMainBrowser::ShowResult(int Code, const TExchangeAnswer& Answer) {
  if (FInWaitForDone)
    return;
  TExchangeAnswer Sent = Answer;
  if (Code == acReady && Sent.Kind != akWorking)
    Sent.Text = CEF_READY;
  const uint32_t Number = ++FAnswerNumber;
  const std::string File = AnswerFileName(FExchangeFolder, FHandle, Number);
  std::string Error;
  if (!EncryptToNewFile(File, EncodeAnswer(Sent), Error)) {
    ShowStatusText(1, Error);
    return;
  }
  if (FGlobal.ClientWindow) {
    ShowStatusText(1, "Ok");
    // A client that is gone (a Helmview woken after its session gave it up) reads nothing more
    // and has already removed its exchange files: leave no answer behind it.
    if (!PostMessage(FGlobal.ClientWindow, WM_CEF_EXCHANGE, EXCHANGE_ANSWER, LPARAM(Number)) &&
        WindowGone(FGlobal.ClientWindow))
      std::remove(File.c_str());
  }
}

// ---------------------------------------------------------------------------------------------
// Commands on the window

void TMainBrowser::OpenAddress(uint32_t Seq, const std::string& Address) {
  if (!FPage || FClosing) {
    PostErrorAnswer(Seq, "Browser is not ready");
    return;
  }
  FLoadCommand = Seq;
  // The engine reports the end of a load in progress as the end of the new one, without a
  // start of its own: the load in progress is this command's now.
  if (FLoad->InLoading())
    FLoadOwner = Seq;
  const QUrl Url = QUrl::fromUserInput(Q(Address));
  FInterceptor->SetReferrer(QUrl());
  FAuthentication->Opening(Url);
  FNavigationUrl = Url;
  FMainCommitted = false;
  FPage->Popups = 0;
  FDownloads->TaskActed();
  FRendererWatch->Load(FPage, Url);
}

void TMainBrowser::SetWindowLock(uint32_t Seq, const std::string& AParams) {
  FWindowLocked = ParseSwitchParam(AParams);
  PostAnswer(Seq, acReady, CEF_READY);
}

void TMainBrowser::ExitBrowser(uint32_t Seq, const std::string& /*AParams*/) {
  PostAnswer(Seq, acReady, CEF_READY);
  PostMessage(FHandle, WM_CLOSE, 0, 0);
}

void TMainBrowser::ReturnPageUrl(uint32_t Seq, const std::string& /*AParams*/) {
  if (!FPage || FClosing)
    PostErrorAnswer(Seq, "Browser is not ready");
  else
    PostAnswer(Seq, acLinks, FPage->url().toString().toStdString());
}

void TMainBrowser::SetWaitForDone(uint32_t Seq, const std::string& /*AParams*/) {
  ui->pNavig->show();
  ui->pDone->show();
  FInWaitForDone = true;
  FDoneCommand = Seq;
}

void TMainBrowser::WaitForCondition(uint32_t Seq, const std::string& AParams) {
  TWaitForParams Wait;
  std::string Error;
  if (!ParseWaitForParams(AParams, Wait, Error)) {
    PostErrorAnswer(Seq, Error);
  } else if (!FPage || FClosing) {
    PostErrorAnswer(Seq, "Browser is not ready");
  } else {
    FWaitCommand = Seq;
    FWait->Start(FPage, Wait, FLoad->InLoading());
  }
}

void TMainBrowser::bDoneClick() {
  ui->pNavig->hide();
  ui->pDone->hide();
  FInWaitForDone = false;
  PostAnswer(FDoneCommand, acReady, CEF_READY);
}

void TMainBrowser::GetConsoleMSG(uint32_t Seq, const std::string& AParams) {
  PostAnswer(Seq, acConsole, FConsole.Text());
  if (ParseSwitchParam(AParams))
    FConsole.Clear();
}

void TMainBrowser::eURLReturnPressed() {
  if (FPage)
    FRendererWatch->Load(FPage, QUrl::fromUserInput(ui->eURL->text().trimmed()));
}

// ---------------------------------------------------------------------------------------------
// Browser events

void TMainBrowser::WebhelmLoadEnded(const std::string& Failure, bool Answer, bool Final) {
  FAuthentication->LoadEnded();
  if (FPage)
    FWait->PageChanged(FPage, false);
  // A logon that failed says more than the page the server answered with.
  const std::string Error = FLoadError.empty() ? Failure : FLoadError;
  FLoadError.clear();
  if (!Answer)
    return;
  if (!Error.empty()) {
    PostLoadAnswer(acLinks, std::string(CEF_HOST_ERROR) + Error);
    return;
  }
  if (!Final && FPage) {
    CheckClientRedirect();
    return;
  }
  PostLoadReady();
}

void TMainBrowser::CheckClientRedirect() {
  // A script of the page that navigates from its load handler has asked for it by the time
  // the page answers this look; a meta refresh tells its delay.
  const int Probe = ++FRedirectProbe;
  TBrowserPage* Page = FPage;
  auto Decide = [this, Probe, Page](int DueMs) {
    if (Probe != FRedirectProbe || FClosing || FLoad->InLoading())
      return; // another load has started: its end answers
    ++FRedirectProbe;
    if (Page != FPage) // a pop-up that closed itself as it loaded: the window is its opener's
      PostLoadReady();
    else if (FLoad->NavigatedSinceEnd())
      FLoad->AwaitRedirect(RedirectStartLimitMs);
    else if (DueMs >= 0)
      FLoad->AwaitRedirect(DueMs + RedirectStartLimitMs);
    else
      PostLoadReady();
  };
  // A renderer that does not answer the look leaves the page as it is.
  QTimer::singleShot(RedirectStartLimitMs, this, [Decide] { Decide(-1); });
  ProbeMetaRefresh(Page, Decide);
}

void TMainBrowser::PostLoadReady() {
  // A pop-up's page often hands its result to the opener and closes itself as it loads (an
  // "add related item" window): the ready answer waits for that, so that the next command finds
  // the opener again.
  if (FPage && FPage->Opener) {
    const uint32_t Owner = FLoadOwner;
    QTimer::singleShot(PopupSettleMs, this, [this, Owner] {
      FAnswers->PostPage(acReady, {Owner == 0 ? akNotice : akAnswer, Owner, CEF_READY});
    });
    return;
  }
  PostLoadAnswer(acReady, CEF_READY);
}

void TMainBrowser::WebhelmAddressChange(const QUrl& Url) {
  FInterceptor->SetReferrer(Url);
  ui->eURL->setText(Url.toString());
}

void TMainBrowser::WebhelmConsoleMessage(const QString& Message, int LineNumber,
                                         const QString& SourceID) {
  if (FWait->TakeReport(Message))
    return;
  FConsole.Add(Message.toStdString(), SourceID.toStdString(), LineNumber);
}

void TMainBrowser::WebhelmEngineLog() {
  for (const QString& Line : TEngineLog::Instance().TakeLines())
    WebhelmConsoleMessage(Line, 0, QStringLiteral("engine"));
}

void TMainBrowser::WebhelmScriptResults(uint32_t Seq,
                                        const QList<QPair<QString, QString>>& Results) {
  bool Answered = false;
  for (const auto& [Text, Tag] : Results) {
    int Code = 0;
    std::string Pending;
    // Only the first result answers, and only while no later command has come.
    if (Answered || Seq != FLastCommand ||
        !TranslateScriptResult(Tag.toStdString(), Text.toStdString(), Code, Pending)) {
      DropUnasked("a script result nobody asked for (\"" + Tag.left(40).toStdString() + "\")");
      continue;
    }
    Answered = true;
    if (Text.size() > LargeAnswerChars)
      FAnswers->Post(Code, {akWorking, Seq, {}});
    PostAnswer(Seq, Code, Pending);
    if (Code == acSubmit || Code == acButtonClick || Code == acLinkClick)
      FLoad->ClickAnswered(Pending == CEF_OK);
  }
}

// ---------------------------------------------------------------------------------------------
// Downloads and logons

void TMainBrowser::SetDownloadDefs(uint32_t Seq, const std::string& AParams) {
  const TDownloadDefs Defs = ParseDownloadDefs(AParams);
  FDownloads->SetDownloadDefs(Defs.Folder, Defs.Overwrite);
  PostAnswer(Seq, acReady, CEF_READY);
}

void TMainBrowser::ReturnDownloadStatus(uint32_t Seq, const std::string& AParams) {
  // A download that runs or is about to be asked for is waited for; one that a closing page
  // starts later in its grace, after its client has gone, is finished here alone, as after a
  // stopped job.
  const bool Running = FDownloads->InFileDownloading() || FDownloadExpected.isActive();
  // Only a client that asks for the report gets lines after the status.
  PostAnswer(Seq, acLinks,
             EncodeDownloadStatus(Running, ParseSwitchParam(AParams) ? FDownloads->TakeReport()
                                                                     : std::vector<std::string>()));
}

void TMainBrowser::WebhelmBeforeDownload(QWebEngineDownloadRequest* Download) {
  // Not accepting a request cancels it. While the browser closes, a download of its page is
  // still taken (the page lives until then). The engine cannot name the page of a download whose
  // document has been replaced meanwhile (and fails when asked): the pages' own records of what
  // they asked for decide. A download that answers no navigation (a link's download attribute)
  // comes from the document on screen.
  FDownloadExpected.stop();
  if (!Download || !FPage)
    return;
  if (!FPage->AskedFor(Download->url())) {
    for (const TBrowserPage* Page : findChildren<TBrowserPage*>())
      if (Page != FPage && Page->AskedFor(Download->url()))
        return;
  }
  const std::string Refusal = FDownloads->Refusal(Download);
  if (!Refusal.empty()) {
    WebhelmConsoleMessage(Q(Refusal), 0, QStringLiteral("Helmview"));
  } else {
    ShowResult(acHtml, {akNotice, 0, NOTICE_DOWNLOAD_BEGUN});
    FDownloads->Accept(Download);
  }
  if (FLoad->InFrameLoading())
    FLoad->EndLoading();
}

void TMainBrowser::SetAuthParam(uint32_t Seq, const std::string& AParams) {
  const TAuthParams Auth = ParseAuthParams(AParams);
  // Credentials belong to the address the step opens, or else to the page it works on.
  const QUrl For =
      Auth.Address.empty() ? (FPage ? FPage->url() : QUrl()) : QUrl::fromUserInput(Q(Auth.Address));
  FAuthentication->SetAuthParam(Auth.AutoLogin, Auth.Credentials, For);
  PostAnswer(Seq, acReady, CEF_READY);
}

// ---------------------------------------------------------------------------------------------
// Snapshot

void TMainBrowser::DoSnapshot(uint32_t Seq, const std::string& AParams) {
  TSnapshotParams Snapshot;
  std::string Error;
  if (!ParseSnapshotParams(AParams, Snapshot, Error)) {
    PostErrorAnswer(Seq, Error);
    return;
  }
  const std::string& File = Snapshot.FileName;
  const bool Maximize = Snapshot.Maximize;
  // Only a change of the window's state needs time before the page shows at the new size.
  const bool Resize = Maximize && !(isVisible() && isMaximized());
  if (Maximize) {
    showMaximized();
    if (Resize)
      Settle(SnapshotSettleMs);
  }
  QImage Bitmap;
  if (!CaptureWindow(this, Bitmap)) {
    Error = "The window cannot be captured";
  } else {
    const std::string Folder = ExcludeSlash(QFileInfo(Q(File)).path().toStdString());
    if (!Folder.empty() && Folder != "." && !ForceFolders(Folder)) {
      Error = "Can't create folder \"" + Folder + "\"";
    } else {
      const std::string Path = Snapshot.Overwrite ? File : UniqueFileName(File);
      if (!SaveSnapshot(Bitmap, Path, TSnapshotFormat(Snapshot.Format), Error))
        Error = "Can not save the file \"" + Path + "\"";
    }
  }
  // The picture is taken: the answer need not wait for the window to be restored, and the next
  // capture that maximises waits for its own new size.
  if (Maximize)
    showNormal();
  if (!Error.empty())
    PostErrorAnswer(Seq, Error);
  else
    PostAnswer(Seq, acLinks, CEF_OK);
}
