#include "uCEFClass.h"

#include "../common/CoreApi.h"
#include "../common/uCipherKeys.h"
#include "../common/uDownloadJournal.h"
#include "../common/uSessionLitter.h"
#include "../common/uSimpleCrypt.h"
#include "../common/uStringLists.h"
#include "../common/uText.h"
#include "../platform/uMessages.h"
#include "../platform/uSysPaths.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

namespace {

// A page load's limit, in seconds; also the limit of a large answer Helmview is producing.
constexpr int LOAD_TIMEOUT_SEC = 60;
// Start-up limits of Helmview, in milliseconds.
constexpr int64_t PROCESS_TIMEOUT_MS = 15000;
constexpr int64_t WINDOW_TIMEOUT_MS = 15000;
// The first page's ready answer: on a busy machine (several Helmviews starting at once) it can
// take longer than a command's answer. A Helmview that ends meanwhile still fails at once.
constexpr int FIRST_PAGE_TIMEOUT_SEC = 15;
// A wait blocks on the queue until a message arrives, its time is up, or this interval has
// passed: only whether Helmview still runs cannot wake it. Each wake-up costs processor time,
// so the interval is as long as a prompt "CEF is not running" allows.
constexpr int CHECK_INTERVAL_MS = 100;
// The longest wait between two looks at running downloads: their ends are announced, this is
// only the limit for a notice that never comes.
constexpr int DOWNLOAD_LOOK_MS = 500;

constexpr const char* NOT_RUNNING = "CEF is not running";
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

int64_t TickCount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Blocks on the queue for at most one check interval and at most until Deadline.
void WaitUntilNextCheck(int64_t Deadline) {
  int64_t Left = Deadline - TickCount();
  WaitForMessages(static_cast<int>(std::clamp<int64_t>(Left, 0, CHECK_INTERVAL_MS)));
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

void PauseWithMessages(int Ms) {
  int64_t Deadline = TickCount() + Ms;
  do {
    ProcessMessages();
    WaitUntilNextCheck(Deadline);
  } while (TickCount() < Deadline);
  ProcessMessages();
}

TCEFObject::TCEFObject(const std::string& CEFPath) : FCEFPath(CEFPath) {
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
    FRunResult = rrCantRun;
    return;
  }
  // Sessions of a process that was killed cannot remove their files: the next one does.
  static std::once_flag LitterSwept;
  std::call_once(LitterSwept, [this] { RemoveDeadSessionFiles(FExchangeFolder); });
  FWin = CreateMessageWindow([this](HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
    return WndProc(Wnd, Msg, wParam, lParam);
  });
  if (FWin == 0 || !PostMessage(FWin, WM_CEF_LAUNCH, 0, 0)) {
    // Without its window the session can never launch: fail at once instead of waiting.
    FLastError = LastErrorText();
    FRunResult = rrCantRun;
  }
}

TCEFObject::~TCEFObject() {
  // A stopped session is still asked to exit, but waits for nothing: Helmview finishes its
  // downloads on its own.
  FStopReason.clear();
  Await("Helmview did not answer the request to close");
  if (!FExitSent && SendCommand("EXIT")) {
    FExitSent = true;
    WaitForReadyAnswer(CEF_READY, 2);
  }
  if (FWin != 0)
    DestroyWindow(FWin);
  std::error_code Ec;
  if (!FCMDFile.empty())
    std::filesystem::remove(FCMDFile, Ec);
  // Answers announced after the last wait, or never announced, are nobody's.
  if (FCEFWin != 0) {
    const std::string Prefix = AnswerFilePrefix(FExchangeFolder, FCEFWin);
    for (const auto& Entry : std::filesystem::directory_iterator(FExchangeFolder, Ec)) {
      const std::string Name = Entry.path().string();
      if (Name.starts_with(Prefix) && Name.ends_with(".out.exch"))
        std::filesystem::remove(Entry.path(), Ec);
    }
  }
  RemoveLeftDownloads();
  FCEFWin = 0;
  CloseProcessHandles(FProcessInfo);
  std::lock_guard Guard(LiveLock);
  LiveSessions.erase(this);
}

void TCEFObject::RemoveLeftDownloads() {
  // A Helmview that was killed cannot remove the files of its unfinished downloads; one that
  // still runs (frozen, say) may yet finish them.
  uint32_t ExitCode = 0;
  if (FCEFWin != 0 && GetExitCodeProcess(FProcessInfo.hProcess, ExitCode) &&
      ExitCode != STILL_ACTIVE)
    RemoveJournaledDownloads(DownloadJournalFileName(FExchangeFolder, FCEFWin));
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
      FCEFWin = static_cast<HWND>(lParam);
      FCMDFile = CommandFileName(FExchangeFolder, FCEFWin);
    } else if (wParam == EXCHANGE_ANSWER && FCEFWin != 0) {
      ReadAnswer(static_cast<uint32_t>(lParam));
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

void TCEFObject::ReadAnswer(uint32_t Number) {
  const std::string File = AnswerFileName(FExchangeFolder, FCEFWin, Number);
  TInboxItem Item;
  std::string Text;
  if (!DecryptFromFile(File, Text, Item.Error))
    Item.Failed = true;
  else if (!DecodeAnswer(Text, Item.Answer))
    Item.Failed = true, Item.Error = "The answer of Helmview cannot be read";
  std::error_code Ec;
  std::filesystem::remove(File, Ec);
  ++FWordsRead;
  // A session found frozen takes in nothing more: what Helmview writes once it wakes answers
  // commands this session has given up on.
  if (FUnresponsive) {
    ++FDroppedAnswers;
    return;
  }
  // What came last, for a look between commands; a wait takes only its command's answer.
  if (!Item.Failed && Item.Answer.Kind != akWorking)
    FLastRead = Item.Answer.Text;
  FInbox.push_back(std::move(Item));
}

void TCEFObject::LaunchHelmview() {
  // Helmview is told where the exchange files are, so that both ends agree whatever its own
  // settings or environment say.
  std::vector<std::string> Args{IncludeSlash(FCEFPath) + "Helmview", std::to_string(FWin),
                                std::string(EXCHANGE_FOLDER_SWITCH) + FExchangeFolder};
  if (FWindowPlace)
    Args.push_back(WindowPlaceArgument(*FWindowPlace));
  if (CreateProcess(Args, FProcessInfo)) {
    FRunResult = rrRunning;
  } else {
    FLastError = LastErrorText();
    FRunResult = rrCantRun;
  }
}

bool TCEFObject::IsRunning() const {
  uint32_t ExitCode = 0;
  return !FUnresponsive && FProcessInfo.hProcess != 0 &&
         GetExitCodeProcess(FProcessInfo.hProcess, ExitCode) && ExitCode == STILL_ACTIVE;
}

bool TCEFObject::WaitForProcess() {
  int64_t Start = TickCount();
  for (;;) {
    ProcessMessages();
    if (FRunResult == rrCantRun) {
      FLastError = std::string(NOT_RUNNING) + "\r\n" + FLastError;
      return false;
    }
    if (IsRunning() || TickCount() - Start > PROCESS_TIMEOUT_MS)
      break;
    WaitUntilNextCheck(Start + PROCESS_TIMEOUT_MS + 1);
  }
  if (TickCount() - Start > PROCESS_TIMEOUT_MS) {
    FLastError =
        "Helmview did not start within " + std::to_string(PROCESS_TIMEOUT_MS / 1000) + " s";
    return false;
  }
  return true;
}

bool TCEFObject::WaitForWindow() {
  int64_t Start = TickCount();
  for (;;) {
    ProcessMessages();
    if (IsInitialized() || TickCount() - Start > WINDOW_TIMEOUT_MS)
      break;
    // A Helmview that ended during start-up will never announce its window.
    if (!IsRunning()) {
      FLastError = NOT_RUNNING;
      return false;
    }
    WaitUntilNextCheck(Start + WINDOW_TIMEOUT_MS + 1);
  }
  if (TickCount() - Start > WINDOW_TIMEOUT_MS) {
    FLastError = "Helmview did not announce its window within " +
                 std::to_string(WINDOW_TIMEOUT_MS / 1000) + " s";
    return false;
  }
  return true;
}

bool TCEFObject::WaitForReady() {
  if (!WaitForProcess() || !WaitForWindow())
    return false;
  Await("Helmview did not show its first page");
  return WaitForReadyAnswer(CEF_READY, FIRST_PAGE_TIMEOUT_SEC);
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
  FDroppedAnswers += FInbox.size();
  FInbox.clear();
  if (Stopped()) {
    FLastError = FStopReason;
    return false;
  }
  const uint32_t Seq = FSeq + 1;
  std::string Error;
  if (!EncryptToFile(FCMDFile, EncodeCommand(Seq, Command), Error)) {
    FLastError = Error;
    return false;
  }
  FSeq = Seq;
  // A command that cannot be announced would never be answered.
  if (!PostMessage(FCEFWin, WM_CEF_EXCHANGE, EXCHANGE_COMMAND, LPARAM(Seq))) {
    FLastError = NOT_RUNNING;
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
  FDroppedAnswers += FInbox.size();
  FInbox.clear();
  std::string Error;
  if (Encipher) {
    if (!EncryptToFile(FCMDFile, EncodeCommand(FSeq + 1, Data), Error)) {
      FLastError = Error;
      return false;
    }
  } else if (!(std::ofstream(FCMDFile, std::ios::binary | std::ios::trunc) << Data)) {
    FLastError = "Can't write \"" + FCMDFile + "\"";
    return false;
  }
  ++FSeq;
  if (!PostMessage(FCEFWin, WM_CEF_EXCHANGE, EXCHANGE_COMMAND, LPARAM(FSeq))) {
    FLastError = NOT_RUNNING;
    return false;
  }
  FTimedOut = false;
  return WaitForAnswer(TimeoutSec) && !FAnswerFailed;
}

bool TCEFObject::TakeAnswer(bool& Working) {
  while (!FInbox.empty()) {
    TInboxItem Item = std::move(FInbox.front());
    FInbox.pop_front();
    if (Item.Failed) {
      // Whose answer it was cannot be told: the command in hand fails with the reason.
      FResponse.clear();
      FLastError = Item.Error;
      FAnswerFailed = true;
      return true;
    }
    const TExchangeAnswer& Answer = Item.Answer;
    // Before the first command only the first page's ready answer counts.
    const bool Ours = FSeq == 0 ? Answer.Kind == akNotice && Answer.Text == CEF_READY
                                : Answer.Seq == FSeq && Answer.Kind != akNotice;
    if (!Ours) {
      ++FDroppedAnswers;
      continue;
    }
    if (Answer.Kind == akWorking) {
      Working = true;
      continue;
    }
    FResponse = Answer.Text;
    FLastError.clear();
    FAnswerFailed = false;
    return true;
  }
  return false;
}

bool TCEFObject::WaitForAnswer(int TimeoutSec) {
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

  int64_t Limit = static_cast<int64_t>(TimeoutSec) * 1000;
  int64_t Start = TickCount();
  for (;;) {
    ProcessMessages();
    if (Stopped()) {
      FLastError = FStopReason;
      return false;
    }
    bool Working = false;
    if (TakeAnswer(Working))
      return true;
    // Helmview is alive and producing a large answer: its size no longer counts against the
    // limit for an answer to start, only the load limit does, from the last word of work.
    if (Working && Limit > 0) {
      Limit = static_cast<int64_t>(LOAD_TIMEOUT_SEC) * 1000;
      Start = TickCount();
    }
    if (!IsRunning()) {
      FLastError = NOT_RUNNING;
      RemoveLeftDownloads();
      return false;
    }
    if (Limit > 0 && TickCount() - Start > Limit) {
      TimeOut(static_cast<int>(Limit / 1000));
      return false;
    }
    WaitUntilNextCheck(Limit > 0 ? Start + Limit + 1 : TickCount() + CHECK_INTERVAL_MS);
  }
}

bool TCEFObject::WaitForReadyAnswer(const std::string& Expected, int TimeoutSec) {
  // One limit for the whole wait: answers that are not the ready one do not extend it.
  const int64_t Deadline = TickCount() + static_cast<int64_t>(TimeoutSec) * 1000;
  for (;;) {
    int Left = 0;
    if (TimeoutSec > 0) {
      const int64_t Ms = Deadline - TickCount();
      if (Ms <= 0) {
        TimeOut(TimeoutSec);
        return false;
      }
      Left = static_cast<int>((Ms + 999) / 1000);
    }
    if (!WaitForAnswer(Left)) {
      if (FTimedOut)
        TimeOut(TimeoutSec); // the sentence names the whole wait, not what was left of it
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
  const int64_t Limit = static_cast<int64_t>(TimeoutSec) * 1000;
  const int64_t Start = TickCount();
  for (;;) {
    if (TickCount() - Start > Limit) {
      TimeOut(TimeoutSec);
      return false;
    }
    ProcessMessages();
    if (Stopped()) {
      FLastError = FStopReason;
      return false;
    }
    bool Working = false;
    if (TakeAnswer(Working)) {
      if (FAnswerFailed)
        return false;
      if (FResponse == Expected) {
        FmSeconds = static_cast<int32_t>(TickCount() - Start);
        return true;
      }
      // The load failed (Helmview reports it as a host error): no ready answer will follow.
      if (IsErrorAnswer(FResponse)) {
        FLastError = AnswerErrorText(FResponse);
        return false;
      }
      continue;
    }
    // A Helmview that has ended will not finish the load.
    if (!IsRunning()) {
      FLastError = NOT_RUNNING;
      RemoveLeftDownloads();
      return false;
    }
    WaitUntilNextCheck(Start + Limit + 1);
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
  if (WaitForAnswer(2)) {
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
    FUnresponsive = true;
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
  if (!WaitForAnswer(2)) {
    ProbeAfterTimeOut(false);
    return false;
  }
  return !FAnswerFailed;
}

bool TCEFObject::DataCommand(const std::string& Command, std::string& Data) {
  Data.clear();
  if (!SendCommand(Command))
    return false;
  if (!WaitForAnswer(2)) {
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
  if (!WaitForAnswer(2)) {
    ProbeAfterTimeOut(true);
    return false;
  }
  if (FAnswerFailed)
    return false;
  if (FResponse == CEF_OK) {
    Await("The next page did not finish loading after " + FClicked);
    if (!WaitForLoad || WaitForLoadAnswer(CEF_READY, 60))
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
  if (!ReadyCommand(OpenCommand(Address), LOAD_TIMEOUT_SEC))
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
  return ReadyCommand(DownloadDefsCommand(Folder, Overwrite), 2);
}

bool TCEFObject::SetFormElement(int Frame, const std::string& Form, const std::string& Field,
                                int FieldNum, TFormFieldType FieldType, const std::string& Value) {
  Await("The page did not answer the setting of field \"" + Field + "\"");
  if (!SendCommand(SetFormElementCommand(Frame, Form, Field, FieldNum, FieldType, Value)))
    return false;
  if (!WaitForAnswer(2)) {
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
  if (!WaitForAnswer(LimitSec + 10)) {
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
  return ReadyCommand(AuthParamCommand(AutoLogon, Credentials, Address), 2);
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
  return ReadyCommand(SwitchCommand("WINDOWLOCK", Lock), 2);
}

bool TCEFObject::WaitForDone() {
  return ReadyCommand("WAITFORDONE", 0);
}

bool TCEFObject::CloseCEF() {
  Await("Helmview did not answer the request to close");
  if (!SendCommand("EXIT"))
    return false;
  FExitSent = true;
  WaitForReadyAnswer(CEF_READY, 2);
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
  ShowWindowAsync(FCEFWin, !Hide);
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
  const uint64_t Seen = FWordsRead;
  const int64_t Deadline = TickCount() + LimitMs;
  // A notice read with the last answer is already news.
  if (!FInbox.empty())
    return;
  for (;;) {
    ProcessMessages();
    if (FWordsRead != Seen || Stopped() || !IsRunning() || TickCount() >= Deadline)
      return;
    WaitUntilNextCheck(Deadline);
  }
}
