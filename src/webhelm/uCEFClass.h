#pragma once
// TCEFObject: the plug-in's side of one browser session. It starts Helmview, sends one command
// at a time through the enciphered exchange files, waits for the answer while keeping the
// calling thread's message queue moving, and judges the answer. Commands are numbered; only an
// answer that names the command in hand is taken, each answer file is read once and removed,
// and everything else (notices, answers to commands given up) is dropped (docs/exchange.md).
//
// A session belongs to the thread that created it: its hidden message window is that thread's,
// and every wait drains that thread's queue (the host's own messages included, so the caller may
// be re-entered while a session waits). Waits block on the queue between their checks instead
// of spinning.
//
// Every operation that returns bool returns true on success and leaves the reason of a failure
// in LastError. Nothing throws.
//
// A command whose wait runs out fails with a sentence naming what it waited for and how long
// ("The page did not answer the text read within 2 s"). Helmview is then asked for its console
// lines, which it answers whatever the page does; data commands, clicks and SETFORMELEMENT add
// the page's last few console messages, one line each, never the engine's own log. When that ask
// times out too, Helmview is frozen ("; Helmview does not answer any more" is added), and the
// session is dead for good (IsRunning is false) although its process still exists. A slow page
// or a script that never returns leaves the session running.
#include "../common/uExchange.h"
#include "../common/uWindowPlace.h"
#include "../platform/uProcess.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Launch state of a session.
enum TRunResult : int32_t {
  rrNotTried = 0, // nothing attempted yet
  rrCantRun = 1,  // creating the process failed
  rrRunning = 2   // the process was created
};

// Keeps the calling thread's queue moving for Ms milliseconds without using the processor.
void PauseWithMessages(int Ms);

class TCEFObject;
using TCEFNotifyEvent = std::function<void(TCEFObject* Sender)>;

// Image formats of Snapshot.
constexpr int SNAPSHOT_BMP = sfBmp;
constexpr int SNAPSHOT_JPEG = sfJpeg;
constexpr int SNAPSHOT_PNG = sfPng;
constexpr int SNAPSHOT_GIF = sfGif;

class TCEFObject {
public:
  // CEFPath: the folder that holds Helmview (and its CEFConfig.ini with the cipher keys).
  // Creates the hidden window and posts the launch to it: Helmview starts the first time this
  // thread's queue is drained, which WaitForReady does at once.
  explicit TCEFObject(const std::string& CEFPath);
  // EXIT (unless CloseCEF sent it) with a ready wait of 2 s, then the hidden window and both
  // exchange files are removed. Helmview is never killed; a Helmview that does not exit is left
  // to itself, and it finishes the downloads still running before it does. One that has ended
  // (killed, say) leaves the files of its unfinished downloads: those it listed are removed.
  ~TCEFObject();
  TCEFObject(const TCEFObject&) = delete;
  TCEFObject& operator=(const TCEFObject&) = delete;

  // Where Helmview's window first appears; only before Helmview starts (WaitForReady).
  void SetWindowPlace(const TWindowPlace& Place) { FWindowPlace = Place; }
  // Waits up to 15 s for the process, up to 15 s for Helmview's window, then up to 15 s for the
  // ready answer of its first page. True when the session is usable.
  bool WaitForReady();

  // OPEN; waits up to 60 s for the ready answer (restarted by every other answer). An empty
  // address sends nothing and succeeds. A page that opens ends PageGone.
  bool Open(const std::string& Address);
  // FRAMECOUNT; Count is the answer read as a decimal integer, 0 when it is not one (an error
  // answer included).
  bool GetFrameCount(int& Count);
  // Data commands: the out value is the whole answer; an error answer fails. Frame < 0 is the
  // top-level window, n >= 0 its n-th child frame. A time-out appends the console lines.
  bool GetHTML(int Frame, std::string& HTML);
  bool GetText(int Frame, std::string& Text);
  bool GetLinks(int Frame, std::string& Links);
  bool GetForms(int Frame, std::string& Forms);
  bool GetSelectOptions(int Frame, const std::string& Form, const std::string& Field,
                        std::string& Options);
  // Folder for unattended downloads (empty: Helmview's default) and whether to overwrite.
  bool SetDownloadDefs(const std::string& Folder, bool Overwrite);
  // Only "OK" succeeds. For fftMemo the value is the comma text of the lines, for
  // fftMultiselect the comma text of the option texts.
  bool SetFormElement(int Frame, const std::string& Form, const std::string& Field, int FieldNum,
                      TFormFieldType FieldType, const std::string& Value);
  // "OK", then with WaitForLoad the ready answer of the page it loads (60 s). A ready answer
  // read instead of "OK" also succeeds.
  bool SubmitForm(int Frame, const std::string& Form, bool WaitForLoad);
  bool ButtonClick(int Frame, const std::string& Form, const std::string& Field, bool WaitForLoad);
  bool LinkClick(int Frame, const std::string& Link, bool LinkExact, const std::string& Text,
                 bool TextExact, bool CaseSensitive, bool WaitForLoad);
  // WAITFOR: waits until the page shows what Kind (1 text, 2 element by CSS selector, 3 part
  // of the address) and Value say, at most LimitSec seconds; Met is false when the page did not
  // in time. False (LastError) when the condition cannot be waited for or Helmview fails.
  bool WaitFor(int Kind, const std::string& Value, int LimitSec, bool& Met);
  // Credentials for logons: AutoLogon answers them without asking. They travel enciphered with
  // the logon key, and answer only the origin of Address (the address the step is about to
  // open; empty: the page shown) until another origin is opened.
  bool SetAuthParam(bool AutoLogon, const std::string& User, const std::string& Password,
                    const std::string& Address = {});
  // WINDOWLOCK: a locked window cannot be used by the user.
  bool CEFLock(bool Lock);
  // Shows the navigation and Done buttons and waits without limit until Done is pressed (or
  // Helmview ends: "CEF is not running").
  bool WaitForDone();
  // EXIT with a ready wait of 2 s, then, as long as Helmview answers, waits until the downloads
  // still running have ended (Helmview gives up one that stalls); true when the command could
  // be sent.
  bool CloseCEF();
  // SNAPSHOT of the browser window; ImageFormat is one of SNAPSHOT_*.
  bool Snapshot(const std::string& FileName, int ImageFormat, bool Maximize, bool Overwrite);
  // Hides or shows Helmview's window through the window manager; no command is sent.
  bool HideBrowser(bool Hide);
  // DOWNLOADSTATUS: Status is true while a download is in progress. Downloads that ended
  // without their file since the last call are kept for TakeLostDownloads.
  bool DownloadStatus(bool& Status);
  // One sentence per download that Helmview gave up or that failed, naming its file; emptied.
  std::vector<std::string> TakeLostDownloads();

  // The process was created, has not ended, and has not been found frozen: a session whose
  // Helmview let a command and the console probe after it both time out is dead for good, so
  // that nothing it writes later is read as the answer to another command.
  bool IsRunning() const;
  // Helmview has announced its window.
  bool IsInitialized() const { return FCEFWin != 0; }
  // Helmview let a command and the console probe after it both time out (IsRunning is false).
  bool Unresponsive() const { return FUnresponsive; }

  // A session that stands in for one whose Helmview was lost: the page the lost one showed is
  // gone until this session opens one of its own. Cause says what became of the lost Helmview.
  void MarkPageGone(const std::string& Cause) { FPageGoneCause = Cause; }
  bool PageGone() const { return !FPageGoneCause.empty(); }
  const std::string& PageGoneCause() const { return FPageGoneCause; }
  // The download and logon settings the session was given (SetDownloadDefs, SetAuthParam), so
  // that a session standing in for a lost one behaves as the task set it up.
  struct TSettings {
    bool HasDownloadDefs = false;
    std::string DownloadFolder;
    bool Overwrite = false;
    bool HasAuthParam = false;
    bool AutoLogon = false;
    std::string User;
    std::string Password;
    std::string Address; // the origin the credentials belong to
  };
  const TSettings& Settings() const { return FSettings; }
  // Gives this session the settings of another one; true when every command succeeded.
  bool ApplySettings(const TSettings& Settings);

  // Writes Data as the next command's file (Encipher: numbered and enciphered, as every command
  // is; otherwise the bytes exactly as given), announces it and waits up to TimeoutSec for its
  // answer, which Response() then holds: how Helmview takes any command text or file.
  bool SendRaw(const std::string& Data, bool Encipher, int TimeoutSec);
  // The number of the last command sent (docs/exchange.md).
  uint32_t CommandNumber() const { return FSeq; }
  // Answers read and dropped because they answered no command in hand.
  uint64_t DroppedAnswers() const { return FDroppedAnswers; }
  // Text of the last answer read, a notice, a later answer of the same command (a click's ready
  // answer after its "OK") or an answer to an earlier command included; not cleared when a new
  // command is sent.
  const std::string& Response() const { return FLastRead; }
  // Text of the answer the last command took as its own.
  const std::string& Answer() const { return FResponse; }
  const std::string& LastError() const { return FLastError; }
  void SetLastError(const std::string& Error) { FLastError = Error; }
  // Milliseconds that the last wait for a page load took.
  int32_t WaitMSeconds() const { return FmSeconds; }
  TRunResult RunResult() const { return FRunResult; }
  // Helmview's main window (0 until announced) and process id (0 until launched).
  HWND CEFWin() const { return FCEFWin; }
  uint32_t ProcessId() const { return FProcessInfo.dwProcessId; }
  // True while Session is a TCEFObject of this process that has not been destroyed.
  static bool Exists(const TCEFObject* Session);

  // Ends the wait in progress at once and refuses every later command, with Reason as
  // LastError: for a session that is closed while an action still waits on it (the host may
  // stop the task's job from inside a wait). Destroying the session still asks Helmview to exit.
  void Stop(const std::string& Reason);
  bool Stopped() const { return !FStopReason.empty(); }

  // Fired before and after each wait for an answer (after also when the wait fails).
  TCEFNotifyEvent OnLock;
  TCEFNotifyEvent OnUnlock;

private:
  // False, with LastError saying why, while Helmview is not running or has not announced itself.
  bool CheckUsable();
  // Once Helmview has ended: removes the files of its unfinished downloads that it listed.
  void RemoveLeftDownloads();
  HWND FWin = 0;
  HWND FCEFWin = 0;
  std::string FCMDFile;
  TProcessInformation FProcessInfo;
  std::string FResponse;
  std::string FLastRead;
  std::string FLastError;
  std::string FCEFPath;
  std::string FExchangeFolder; // the private folder of the exchange files
  uint32_t FSeq = 0; // the number of the command in hand (0: the first page's ready answer)
  // Answers read from their files, in the order Helmview announced them; Failed when a file
  // could not be read or deciphered (Error says why).
  struct TInboxItem {
    bool Failed = false;
    std::string Error;
    TExchangeAnswer Answer;
  };
  std::deque<TInboxItem> FInbox;
  uint64_t FDroppedAnswers = 0;
  std::optional<TWindowPlace> FWindowPlace;
  bool FAnswerFailed = false; // the last answer file could not be read or deciphered
  bool FUnresponsive = false; // Helmview let a command and the console probe time out
  std::string FStopReason;    // set by Stop
  bool FExitSent = false;
  std::string FAwaited;   // see Await
  bool FTimedOut = false; // the last wait ran out
  std::string FClicked;   // what the click command in progress does, for its sentences
  std::vector<std::string> FLostDownloads;
  std::string FPageGoneCause;
  TSettings FSettings;
  TRunResult FRunResult = rrNotTried;
  int32_t FmSeconds = 0;

  LRESULT WndProc(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam);
  void LaunchHelmview();
  bool WaitForProcess();
  bool WaitForWindow();
  bool SendCommand(const std::string& Command);
  // Reads answer file Number, removes it and queues what it holds.
  void ReadAnswer(uint32_t Number);
  // The next queued answer to the command in hand into FResponse (or FAnswerFailed); drops
  // the others. Working: set when Helmview said it is producing a large answer.
  bool TakeAnswer(bool& Working);
  // Waits for the next answer to the command in hand. TimeoutSec is the limit for Helmview to
  // start answering (0: none); once Helmview says it is working on a large answer, the load
  // limit applies instead.
  bool WaitForAnswer(int TimeoutSec);
  bool WaitForReadyAnswer(const std::string& Expected, int TimeoutSec);
  bool WaitForLoadAnswer(const std::string& Expected, int TimeoutSec);
  // What the command in progress waits for, as the start of the sentence its time-out gives.
  void Await(const std::string& Sentence);
  // The wait of the command in progress ran out after TimeoutSec: LastError says what it awaited.
  void TimeOut(int TimeoutSec);
  // After a command's wait ran out: asks Helmview for its console lines
  // (CONSOLEMSG, which it answers itself whatever the page does), with a limit of 2 s. With
  // AppendConsole the lines are cleared in Helmview and the page's last ones added to LastError
  // (the engine's log left out); without, they stay
  // for a later command and LastError is left as it is. When the ask times out too, Helmview is
  // frozen: the session is marked unresponsive. Another failure of the ask (Helmview ended, the
  // session stopped) becomes LastError.
  void ProbeAfterTimeOut(bool AppendConsole);
  bool DataCommand(const std::string& Command, std::string& Data);
  bool ClickCommand(const std::string& Command, bool WaitForLoad);
  bool ReadyCommand(const std::string& Command, int TimeoutSec);
  bool AnswerCommand(const std::string& Command);
};
