#include "uCEFClass.h"

#include "../common/CoreApi.h"
#include "../common/uCipherKeys.h"
#include "../common/uSimpleCrypt.h"
#include "../common/uStringLists.h"
#include "../common/uText.h"
#include "../platform/uMessages.h"
#include "../platform/uSysPaths.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

namespace {

// The longest wait between two looks at running downloads: their ends are announced, this is
// only the limit for a notice that never comes.
constexpr int DOWNLOAD_LOOK_MS = 500;

constexpr const char* NOT_RUNNING = CEF_NOT_RUNNING;
constexpr const char* NOT_INITIALIZED = "CEF is not initialized";
// The source under which Helmview hands on the engine's own log: never part of a step's error.
constexpr const char* ENGINE_SOURCE = "engine";
// How many of the page's last console messages a time-out's error names.
constexpr size_t CONSOLE_LINES = 3;
constexpr size_t CONSOLE_LINE_CHARS = 300;
// How much of the console messages that time-outs took out of Helmview is kept for
// ConsoleMessages: as much as Helmview itself keeps.
constexpr size_t TAKEN_CONSOLE_BYTES = 256 * 1024;

std::mutex LiveLock;
std::set<const TCEFObject*> LiveSessions;

// A limit of Seconds from now; none for 0.
TDeadline SecondsDeadline(int Seconds) {
  return Seconds > 0 ? TDeadline(static_cast<int64_t>(Seconds) * 1000) : TDeadline::Never();
}

bool IsErrorAnswer(const std::string& Answer) {
  return Answer.starts_with(CEF_SCRIPT_ERROR);
}

// The answer with every "|" replaced by ": ".
std::string AnswerErrorText(const std::string& Answer) {
  std::string Text;
  for (char Ch : Answer) {
    if (Ch == '|')
      Text += ": ";
    else
      Text += Ch;
  }
  return Text;
}

// The page's last few console messages, one line each, for an error.
std::string PageConsoleLines(const std::string& Console) {
  std::vector<TConsoleMessage> Messages = PageConsoleMessages(Console);
  if (Messages.size() > CONSOLE_LINES)
    Messages.erase(Messages.begin(), Messages.end() - CONSOLE_LINES);
  std::string Text;
  for (TConsoleMessage& Message : Messages) {
    if (Message.Text.size() > CONSOLE_LINE_CHARS)
      Message.Text = Message.Text.substr(0, CONSOLE_LINE_CHARS) + "...";
    Text += "\r\nConsole: " + Message.Line();
  }
  return Text;
}

} // namespace

std::vector<TConsoleMessage> PageConsoleMessages(const std::string& Console) {
  std::vector<TConsoleMessage> Lines;
  size_t Pos = 0;
  for (;;) {
    const size_t Source = Console.find("\r\nsource: ", Pos);
    if (Source == std::string::npos)
      break;
    const size_t Semicolon = Console.find("; \nline: ", Source);
    const size_t End =
        Semicolon == std::string::npos ? std::string::npos : Console.find("\r\n", Semicolon);
    if (End == std::string::npos)
      break;
    std::string Message = Console.substr(Pos, Source - Pos);
    const std::string From = Console.substr(Source + 10, Semicolon - Source - 10);
    const std::string Line = Console.substr(Semicolon + 9, End - Semicolon - 9);
    Pos = End + 2;
    // The first entry may follow the line that counts dropped messages.
    const size_t Dropped = Message.find(" earlier console messages were dropped\r\n");
    if (Dropped != std::string::npos)
      Message = Message.substr(Message.find('\n', Dropped) + 1);
    if (From == ENGINE_SOURCE)
      continue;
    std::replace_if(
        Message.begin(), Message.end(), [](char C) { return C == '\r' || C == '\n'; }, ' ');
    Lines.push_back({Message, From + (Line == "0" ? "" : ", line " + Line)});
  }
  return Lines;
}

TCEFObject::TCEFObject(const std::string& CEFPath) : FCEFPath(CEFPath), FProcess(CEFPath) {
  {
    std::lock_guard Guard(LiveLock);
    LiveSessions.insert(this);
  }
  // Both ends read the keys from the CEFConfig.ini beside Helmview.
  LoadCipherKeys(FCEFPath);
  // The exchange files must never land anywhere but in the private folder: without one there is
  // no session, and Helmview is not even started.
  std::string FolderError;
  FExchangeFolder = PrivateTempFolder(FolderError);
  if (FExchangeFolder.empty()) {
    FLastError = FolderError;
    FProcess.CannotRun(FLastError);
    return;
  }
  RemoveDeadSessionFilesOnce(FExchangeFolder);
  FWin = CreateMessageWindow([this](HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
    return WndProc(Wnd, Msg, wParam, lParam);
  });
  if (FWin == 0 || !PostMessage(FWin, WM_CEF_LAUNCH, 0, 0)) {
    // Without its window the session can never launch: fail at once instead of waiting.
    FLastError = LastErrorText();
    FProcess.CannotRun(FLastError);
  }
}

TCEFObject::~TCEFObject() {
  // A stopped session is still asked to exit, but waits for nothing: Helmview finishes its
  // downloads on its own.
  FStopReason.clear();
  Await("Helmview did not answer the request to close");
  if (!FExitSent && SendCommand("EXIT")) {
    FExitSent = true;
    WaitForReadyAnswer(CEF_READY, FLimits.AnswerSec);
  }
  if (FWin != 0)
    DestroyWindow(FWin);
  // Then the link removes its files, and the process the leftovers of its downloads.
  std::lock_guard Guard(LiveLock);
  LiveSessions.erase(this);
}

bool TCEFObject::Exists(const TCEFObject* Session) {
  std::lock_guard Guard(LiveLock);
  return LiveSessions.count(Session) != 0;
}

void TCEFObject::Stop(const std::string& Reason) {
  FStopReason = Reason.empty() ? std::string("Stopped") : Reason;
}

LRESULT TCEFObject::WndProc(HWND, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
  case WM_CEF_EXCHANGE:
    if (wParam == EXCHANGE_HANDSHAKE) {
      FProcess.Handshake(static_cast<HWND>(lParam));
      FLink.Connect(FExchangeFolder, FProcess.Window());
    } else if (wParam == EXCHANGE_ANSWER && FLink.Connected()) {
      FLink.Read(static_cast<uint32_t>(lParam));
    }
    return 0;
  case WM_QUERYENDSESSION:
    return 1;
  case WM_CEF_LAUNCH:
    LaunchHelmview();
    return 0;
  default:
    return 0;
  }
}

void TCEFObject::LaunchHelmview() {
  FProcess.Launch(FWin, FExchangeFolder, FLastError);
}

bool TCEFObject::IsRunning() const {
  return !FLink.Abandoned() && FProcess.Running();
}

bool TCEFObject::WaitForReady() {
  if (!FProcess.WaitForStart(FLimits.StartSec, FLastError))
    return false;
  Await("Helmview did not show its first page");
  return WaitForReadyAnswer(CEF_READY, FLimits.FirstPageSec);
}

bool TCEFObject::CheckUsable() {
  if (!IsRunning()) {
    FLastError = NOT_RUNNING;
    return false;
  }
  if (!IsInitialized()) {
    FLastError = NOT_INITIALIZED;
    return false;
  }
  return true;
}

bool TCEFObject::SendCommand(const std::string& Command) {
  if (Stopped()) {
    FLastError = FStopReason;
    return false;
  }
  if (!CheckUsable())
    return false;
  // What came meanwhile answers no command of this session any more: it is dropped, so that
  // the wait that follows sees only what answers this command.
  ProcessMessages();
  FLink.DropQueued();
  if (Stopped()) {
    FLastError = FStopReason;
    return false;
  }
  std::string Error;
  if (!FLink.Send(Command, true, Error)) {
    FLastError = Error;
    return false;
  }
  FTimedOut = false;
  return true;
}

void TCEFObject::Await(const std::string& Sentence) {
  FAwaited = Sentence;
}

void TCEFObject::TimeOut(int TimeoutSec) {
  FTimedOut = true;
  FLastError = FAwaited + " within " + std::to_string(TimeoutSec) + " s";
}

bool TCEFObject::SendRaw(const std::string& Data, bool Encipher, int TimeoutSec) {
  if (!CheckUsable())
    return false;
  ProcessMessages();
  FLink.DropQueued();
  std::string Error;
  if (!FLink.Send(Data, Encipher, Error)) {
    FLastError = Error;
    return false;
  }
  FTimedOut = false;
  return WaitForAnswer(TimeoutSec) && !FAnswerFailed;
}

bool TCEFObject::WaitForAnswer(int TimeoutSec) {
  TDeadline Deadline = SecondsDeadline(TimeoutSec);
  return WaitForAnswer(Deadline);
}

bool TCEFObject::WaitForAnswer(TDeadline& Deadline) {
  if (!CheckUsable())
    return false;
  if (OnLock)
    OnLock(this);
  struct TUnlockGuard {
    TCEFObject* Session;
    ~TUnlockGuard() {
      if (Session->OnUnlock)
        Session->OnUnlock(Session);
    }
  } Guard{this};
  return AwaitAnswer(Deadline, true);
}

bool TCEFObject::AwaitAnswer(TDeadline& Deadline, bool WorkLimits) {
  // Helmview alive and producing a large answer: its size no longer counts against the limit
  // for an answer to start, only the load limit does, from the last word of work.
  const int64_t WorkLimitMs = WorkLimits ? static_cast<int64_t>(FLimits.LoadSec) * 1000 : 0;
  TExchangeLink::TTaken Taken;
  switch (FLink.WaitForAnswer(
      Deadline, WorkLimitMs, [this] { return Stopped(); }, [this] { return IsRunning(); }, Taken)) {
  case awAnswer:
    FAnswerFailed = Taken.Failed;
    FResponse = Taken.Text;
    FLastError = Taken.Error;
    return true;
  case awStopped:
    FLastError = FStopReason;
    return false;
  case awEnded:
    FLastError = NOT_RUNNING;
    FProcess.RemoveLeftDownloads();
    return false;
  case awTimedOut:
    TimeOut(static_cast<int>(Deadline.LimitMs() / 1000));
    return false;
  }
  return false;
}

bool TCEFObject::WaitForReadyAnswer(const std::string& Expected, int TimeoutSec) {
  // One limit for the whole wait: answers that are not the ready one do not extend it.
  const TDeadline Whole = SecondsDeadline(TimeoutSec);
  for (;;) {
    TDeadline Deadline = Whole; // a large answer's work extends only the wait for it
    if (!WaitForAnswer(Deadline)) {
      if (FTimedOut)
        TimeOut(TimeoutSec); // the sentence names the whole wait
      return false;
    }
    if (FAnswerFailed)
      return false;
    if (Expected.empty() || FResponse == Expected)
      return true;
    // A host error ("Browser is not ready") is the answer: the ready answer will not come.
    if (IsErrorAnswer(FResponse)) {
      FLastError = AnswerErrorText(FResponse);
      return false;
    }
  }
}

bool TCEFObject::WaitForLoadAnswer(const std::string& Expected, int TimeoutSec) {
  TDeadline Deadline(static_cast<int64_t>(TimeoutSec) * 1000);
  for (;;) {
    if (!AwaitAnswer(Deadline, false) || FAnswerFailed)
      return false;
    if (FResponse == Expected) {
      FmSeconds = static_cast<int32_t>(Deadline.ElapsedMs());
      return true;
    }
    // The load failed (Helmview reports it as a host error): no ready answer will follow.
    if (IsErrorAnswer(FResponse)) {
      FLastError = AnswerErrorText(FResponse);
      return false;
    }
  }
}

void TCEFObject::ProbeAfterTimeOut(bool AppendConsole) {
  if (!FTimedOut)
    return;
  const std::string Remembered = FLastError;
  // CONSOLEMSG is answered by Helmview itself, whatever the page does. "0" leaves the console
  // lines in Helmview, for the time-out of a later command that appends them.
  if (!SendCommand(SwitchCommand("CONSOLEMSG", AppendConsole)))
    return;
  if (WaitForAnswer(FLimits.AnswerSec)) {
    // Answered, even with a file that could not be read: Helmview is alive.
    if (!AppendConsole)
      FLastError = Remembered;
    else if (!FAnswerFailed)
      FLastError = Remembered + PageConsoleLines(KeepTakenConsole(FResponse));
    else
      FLastError = Remembered;
    return;
  }
  // Even that timed out: Helmview is frozen, and whatever it answers after waking would be
  // taken for a later command's answer.
  if (FTimedOut) {
    FLink.Abandon();
    FLastError = Remembered + "; Helmview does not answer any more";
  }
}

const std::string& TCEFObject::KeepTakenConsole(const std::string& Console) {
  for (const TConsoleMessage& Message : PageConsoleMessages(Console)) {
    FTakenConsole.push_back(Message.Line());
    FTakenConsoleBytes += FTakenConsole.back().size();
  }
  while (FTakenConsoleBytes > TAKEN_CONSOLE_BYTES) {
    FTakenConsoleBytes -= FTakenConsole.front().size();
    FTakenConsole.pop_front();
  }
  return Console;
}

bool TCEFObject::AnswerCommand(const std::string& Command) {
  if (!SendCommand(Command))
    return false;
  if (!WaitForAnswer(FLimits.AnswerSec)) {
    ProbeAfterTimeOut(false);
    return false;
  }
  return !FAnswerFailed;
}

bool TCEFObject::DataCommand(const std::string& Command, std::string& Data) {
  Data.clear();
  if (!SendCommand(Command))
    return false;
  if (!WaitForAnswer(FLimits.AnswerSec)) {
    ProbeAfterTimeOut(true);
    return false;
  }
  if (FAnswerFailed)
    return false;
  if (IsErrorAnswer(FResponse)) {
    FLastError = AnswerErrorText(FResponse);
    return false;
  }
  Data = FResponse;
  return true;
}

bool TCEFObject::ClickCommand(const std::string& Command, bool WaitForLoad) {
  Await("The page did not answer " + FClicked);
  if (!SendCommand(Command))
    return false;
  if (!WaitForAnswer(FLimits.AnswerSec)) {
    ProbeAfterTimeOut(true);
    return false;
  }
  if (FAnswerFailed)
    return false;
  if (FResponse == CEF_OK) {
    Await("The next page did not finish loading after " + FClicked);
    if (!WaitForLoad || WaitForLoadAnswer(CEF_READY, FLimits.LoadSec))
      return true;
    ProbeAfterTimeOut(false);
    return false;
  }
  // The page finished loading before the "OK" was read.
  if (FResponse == CEF_READY)
    return true;
  FLastError = AnswerErrorText(FResponse);
  return false;
}

bool TCEFObject::ReadyCommand(const std::string& Command, int TimeoutSec) {
  if (!SendCommand(Command))
    return false;
  if (WaitForReadyAnswer(CEF_READY, TimeoutSec))
    return true;
  ProbeAfterTimeOut(false);
  return false;
}

bool TCEFObject::Open(const std::string& Address) {
  if (Address.empty())
    return true;
  Await("The page \"" + Address + "\" did not finish loading");
  if (!ReadyCommand(OpenCommand(Address), FLimits.LoadSec))
    return false;
  FPageGoneCause.clear();
  return true;
}

bool TCEFObject::GetFrameCount(int& Count) {
  Await("The page did not answer the frame count");
  if (!AnswerCommand("FRAMECOUNT"))
    return false;
  Count = StrToIntDef(FResponse, 0);
  return true;
}

bool TCEFObject::GetHTML(int Frame, std::string& HTML) {
  Await("The page did not answer the HTML read");
  return DataCommand(FrameCommand("GETHTML", Frame), HTML);
}

bool TCEFObject::GetText(int Frame, std::string& Text) {
  Await("The page did not answer the text read");
  return DataCommand(FrameCommand("GETTEXT", Frame), Text);
}

bool TCEFObject::GetLinks(int Frame, std::string& Links) {
  Await("The page did not answer the links read");
  return DataCommand(FrameCommand("GETLINKS", Frame), Links);
}

bool TCEFObject::GetForms(int Frame, std::string& Forms) {
  Await("The page did not answer the form fields read");
  return DataCommand(FrameCommand("GETFORMS", Frame), Forms);
}

bool TCEFObject::GetSelectOptions(int Frame, const std::string& Form, const std::string& Field,
                                  std::string& Options) {
  Await("The page did not answer the options read of field \"" + Field + "\"");
  return DataCommand(SelectOptionsCommand(Frame, Form, Field), Options);
}

bool TCEFObject::SetDownloadDefs(const std::string& Folder, bool Overwrite) {
  FSettings.HasDownloadDefs = true;
  FSettings.DownloadFolder = Folder;
  FSettings.Overwrite = Overwrite;
  Await("Helmview did not answer the download settings");
  return ReadyCommand(DownloadDefsCommand(Folder, Overwrite), FLimits.AnswerSec);
}

bool TCEFObject::SetFormElement(int Frame, const std::string& Form, const std::string& Field,
                                int FieldNum, TFormFieldType FieldType, const std::string& Value) {
  Await("The page did not answer the setting of field \"" + Field + "\"");
  if (!SendCommand(SetFormElementCommand(Frame, Form, Field, FieldNum, FieldType, Value)))
    return false;
  if (!WaitForAnswer(FLimits.AnswerSec)) {
    ProbeAfterTimeOut(true);
    return false;
  }
  if (FAnswerFailed)
    return false;
  if (FResponse == CEF_OK)
    return true;
  FLastError = AnswerErrorText(FResponse);
  return false;
}

bool TCEFObject::SubmitForm(int Frame, const std::string& Form, bool WaitForLoad) {
  FClicked = "the submit of form \"" + Form + "\"";
  return ClickCommand(SubmitFormCommand(Frame, Form), WaitForLoad);
}

bool TCEFObject::ButtonClick(int Frame, const std::string& Form, const std::string& Field,
                             bool WaitForLoad) {
  FClicked = "the click on button \"" + Field + "\"";
  return ClickCommand(ButtonClickCommand(Frame, Form, Field), WaitForLoad);
}

bool TCEFObject::LinkClick(int Frame, const std::string& Link, bool LinkExact,
                           const std::string& Text, bool TextExact, bool CaseSensitive,
                           bool WaitForLoad) {
  FClicked = "the click on the link " + (Text.empty() ? "to \"" + Link + "\"" : "\"" + Text + "\"");
  return ClickCommand(LinkClickCommand(Frame, Link, LinkExact, Text, TextExact, CaseSensitive),
                      WaitForLoad);
}

bool TCEFObject::WaitFor(int Kind, const std::string& Value, int LimitSec, bool& Met) {
  Met = false;
  if (!SendCommand(WaitForCommand(Kind, Value, LimitSec)))
    return false;
  // Helmview answers at its limit at the latest; the margin is for a busy machine.
  if (!WaitForAnswer(LimitSec + FLimits.WaitForMarginSec)) {
    ProbeAfterTimeOut(true);
    return false;
  }
  if (FAnswerFailed)
    return false;
  if (FResponse == CEF_OK) {
    Met = true;
    return true;
  }
  if (FResponse == std::string(CEF_HOST_ERROR) + CEF_WAIT_NOT_MET)
    return true;
  FLastError = AnswerErrorText(FResponse);
  return false;
}

bool TCEFObject::SetAuthParam(bool AutoLogon, const std::string& User, const std::string& Password,
                              const std::string& Address) {
  FSettings.HasAuthParam = true;
  FSettings.AutoLogon = AutoLogon;
  FSettings.User = User;
  FSettings.Password = Password;
  FSettings.Address = Address;
  std::string Credentials;
  if (!EncryptText(CommaTextJoin({User, Password}), Credentials, LogonKey())) {
    FLastError = "Can't encrypt information";
    return false;
  }
  Await("Helmview did not answer the logon settings");
  return ReadyCommand(AuthParamCommand(AutoLogon, Credentials, Address), FLimits.AnswerSec);
}

bool TCEFObject::ApplySettings(const TSettings& Settings) {
  bool Result = true;
  if (Settings.HasDownloadDefs)
    Result = SetDownloadDefs(Settings.DownloadFolder, Settings.Overwrite);
  if (Settings.HasAuthParam)
    Result = SetAuthParam(Settings.AutoLogon, Settings.User, Settings.Password, Settings.Address) &&
             Result;
  return Result;
}

bool TCEFObject::CEFLock(bool Lock) {
  Await("Helmview did not answer the window lock");
  return ReadyCommand(SwitchCommand("WINDOWLOCK", Lock), FLimits.AnswerSec);
}

bool TCEFObject::WaitForDone() {
  return ReadyCommand("WAITFORDONE", 0);
}

bool TCEFObject::CloseCEF() {
  Await("Helmview did not answer the request to close");
  if (!SendCommand("EXIT"))
    return false;
  FExitSent = true;
  WaitForReadyAnswer(CEF_READY, FLimits.AnswerSec);
  // A download the last page started after the last look is saved before Helmview ends.
  AwaitDownloads();
  return true;
}

bool TCEFObject::Snapshot(const std::string& FileName, int ImageFormat, bool Maximize,
                          bool Overwrite) {
  Await("Helmview did not answer the snapshot");
  if (!AnswerCommand(SnapshotCommand(FileName, ImageFormat, Maximize, Overwrite)))
    return false;
  if (IsErrorAnswer(FResponse)) {
    FLastError = AnswerErrorText(FResponse);
    return false;
  }
  return true;
}

bool TCEFObject::PageAddress(std::string& Address) {
  Address.clear();
  Await("Helmview did not answer the page address");
  if (!AnswerCommand("PAGEURL"))
    return false;
  if (IsErrorAnswer(FResponse)) {
    FLastError = AnswerErrorText(FResponse);
    return false;
  }
  Address = FResponse;
  return true;
}

bool TCEFObject::ConsoleMessages(std::vector<std::string>& Lines) {
  Lines.clear();
  Await("Helmview did not answer the console read");
  if (!AnswerCommand("CONSOLEMSG 0"))
    return false;
  Lines.assign(FTakenConsole.begin(), FTakenConsole.end());
  for (const TConsoleMessage& Message : PageConsoleMessages(FResponse))
    Lines.push_back(Message.Line());
  return true;
}

bool TCEFObject::HideBrowser(bool Hide) {
  if (!CheckUsable())
    return false;
  ShowWindowAsync(FProcess.Window(), !Hide);
  return true;
}

bool TCEFObject::DownloadStatus(bool& Status) {
  // "1" asks for the report lines after the status line.
  Await("Helmview did not answer the download status");
  if (!AnswerCommand(SwitchCommand("DOWNLOADSTATUS", true)))
    return false;
  if (IsErrorAnswer(FResponse)) {
    FLastError = AnswerErrorText(FResponse);
    return false;
  }
  std::vector<TLostDownload> Lost;
  DecodeDownloadStatus(FResponse, Status, Lost);
  for (const TLostDownload& Item : Lost)
    FLostDownloads.push_back("The download of \"" + Item.Path + "\" " +
                             (Item.Kind == lkGivenUp ? "was given up" : "failed") +
                             " and is not saved: " + Item.Reason);
  return true;
}

std::vector<std::string> TCEFObject::TakeLostDownloads() {
  return std::exchange(FLostDownloads, {});
}

void TCEFObject::AwaitDownloads() {
  bool Running = false;
  while (!Stopped() && DownloadStatus(Running) && Running)
    WaitForNextWord(DOWNLOAD_LOOK_MS);
}

void TCEFObject::WaitForNextWord(int LimitMs) {
  // A notice read with the last answer is already news.
  if (FLink.HasQueued())
    return;
  const uint64_t Seen = FLink.WordsRead();
  WaitWithMessages(TDeadline(LimitMs),
                   [&] { return FLink.WordsRead() != Seen || Stopped() || !IsRunning(); });
}
