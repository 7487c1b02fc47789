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
//
// The session's time limits are TSessionLimits: the shipped values unless SetLimits gave others.
#include "../common/uExchange.h"
#include "../common/uWindowPlace.h"
#include "uExchangeLink.h"
#include "uHelmviewProcess.h"
#include "uQueueWait.h"
#include "uSessionLimits.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// One of the page's console messages; its line breaks are blanks.
struct TConsoleMessage {
  std::string Text;
  std::string Where; // "source" or "source, line N"
  std::string Line() const { return Text + " (" + Where + ")"; }
};
// The page's own console messages in Helmview's console text ("<message>\r\nsource: <source>;
// \nline: <line>\r\n" each), the engine's log left out.
std::vector<TConsoleMessage> PageConsoleMessages(const std::string& Console);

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
  void SetWindowPlace(const TWindowPlace& Place) { FProcess.SetWindowPlace(Place); }
  // The limits of every later wait (the start's only before WaitForReady).
  void SetLimits(const TSessionLimits& Limits) { FLimits = Limits; }
  const TSessionLimits& Limits() const { return FLimits; }
  // Waits up to the start limit (15 s) for the process, as long again for Helmview's window, then
  // up to the first page's limit (15 s) for its ready answer. True when the session is usable.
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
  // still running have ended (AwaitDownloads); true when the command could be sent.
  bool CloseCEF();
  // SNAPSHOT of the browser window; ImageFormat is one of SNAPSHOT_*.
  bool Snapshot(const std::string& FileName, int ImageFormat, bool Maximize, bool Overwrite);
  // PAGEURL: the address of the page shown, as Helmview knows it (not as the page's scripts
  // say).
  bool PageAddress(std::string& Address);
  // The page's console messages, one line each ("message (source, line N)"), the engine's log
  // left out: those a time-out's probe took out of Helmview earlier, then those Helmview holds
  // now (CONSOLEMSG 0 leaves them there).
  bool ConsoleMessages(std::vector<std::string>& Lines);
  // Hides or shows Helmview's window through the window manager; no command is sent. Helmview
  // takes it before the next command, which needs no pause to find the window shown.
  bool HideBrowser(bool Hide);
  // DOWNLOADSTATUS: Status is true while a download is in progress. Downloads that ended
  // without their file since the last call are kept for TakeLostDownloads.
  bool DownloadStatus(bool& Status);
  // One sentence per download that Helmview gave up or that failed, naming its file; emptied.
  std::vector<std::string> TakeLostDownloads();
  // Returns when Helmview reports that no download is running, or when asking fails (the
  // session stopped, Helmview ended). Between two asks it waits for Helmview's next word, as the
  // end of every download is announced, at most half a second; a download that stalls is given
  // up by Helmview, so only one that makes progress is waited for.
  void AwaitDownloads();

  // The process was created, has not ended, and has not been found frozen: a session whose
  // Helmview let a command and the console probe after it both time out is dead for good, so
  // that nothing it writes later is read as the answer to another command.
  bool IsRunning() const;
  // Helmview has announced its window.
  bool IsInitialized() const { return FProcess.Window() != 0; }
  // Helmview let a command and the console probe after it both time out (IsRunning is false).
  bool Unresponsive() const { return FLink.Abandoned(); }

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
  uint32_t CommandNumber() const { return FLink.CommandNumber(); }
  // Answers read and dropped because they answered no command in hand.
  uint64_t DroppedAnswers() const { return FLink.DroppedAnswers(); }
  // Text of the last answer read, a notice, a later answer of the same command (a click's ready
  // answer after its "OK") or an answer to an earlier command included; not cleared when a new
  // command is sent.
  const std::string& Response() const { return FLink.LastRead(); }
  // Text of the answer the last command took as its own.
  const std::string& Answer() const { return FResponse; }
  const std::string& LastError() const { return FLastError; }
  void SetLastError(const std::string& Error) { FLastError = Error; }
  // Milliseconds that the last wait for a page load took.
  int32_t WaitMSeconds() const { return FmSeconds; }
  TRunResult RunResult() const { return FProcess.RunResult(); }
  // Helmview's main window (0 until announced) and process id (0 until launched).
  HWND CEFWin() const { return FProcess.Window(); }
  uint32_t ProcessId() const { return FProcess.Id(); }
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
  // Keeps the queue moving until Helmview's next answer or notice is read (one already read and
  // not taken counts), the session stops or ends, or LimitMs have passed.
  void WaitForNextWord(int LimitMs);
  HWND FWin = 0; // the hidden window Helmview's handshake and answers come to
  std::string FCEFPath;
  std::string FExchangeFolder; // the private folder of the exchange files
  TSessionLimits FLimits;
  // Declared in this order so that the link's files go before the process's leftovers.
  THelmviewProcess FProcess;
  TExchangeLink FLink;
  std::string FResponse;
  std::string FLastError;
  bool FAnswerFailed = false; // the last answer file could not be read or deciphered
  std::string FStopReason;    // set by Stop
  bool FExitSent = false;
  std::string FAwaited;   // see Await
  bool FTimedOut = false; // the last wait ran out
  std::string FClicked;   // what the click command in progress does, for its sentences
  std::vector<std::string> FLostDownloads;
  std::string FPageGoneCause;
  TSettings FSettings;
  int32_t FmSeconds = 0;

  LRESULT WndProc(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam);
  void LaunchHelmview();
  bool SendCommand(const std::string& Command);
  // Waits for the next answer to the command in hand. TimeoutSec is the limit for Helmview to
  // start answering (0: none); once Helmview says it is working on a large answer, the load
  // limit applies instead.
  bool WaitForAnswer(int TimeoutSec);
  bool WaitForAnswer(TDeadline& Deadline);
  // The answer wait itself: Deadline as WaitForAnswer's, and the load limit once Helmview works
  // on a large answer unless WorkLimits is false. Takes the answer into FResponse (or
  // FAnswerFailed), or leaves the reason the wait ended in LastError.
  bool AwaitAnswer(TDeadline& Deadline, bool WorkLimits);
  // Waits for the answer Expected to the command in hand, TimeoutSec for the whole wait (0:
  // none): answers that are not it do not extend it, and an error answer ends it.
  bool WaitForReadyAnswer(const std::string& Expected, int TimeoutSec);
  // The same for the page a click loads, without OnLock and OnUnlock and without the load limit
  // for large answers; WaitMSeconds says how long it took.
  bool WaitForLoadAnswer(const std::string& Expected, int TimeoutSec);
  // What the command in progress waits for, as the start of the sentence its time-out gives.
  void Await(const std::string& Sentence);
  // The wait of the command in progress ran out after TimeoutSec: LastError says what it awaited.
  void TimeOut(int TimeoutSec);
  // After a command's wait ran out: asks Helmview for its console lines
  // (CONSOLEMSG, which it answers itself whatever the page does), within the answer limit. With
  // AppendConsole the lines are cleared in Helmview and the page's last ones added to LastError
  // (the engine's log left out); without, they stay
  // for a later command and LastError is left as it is. When the ask times out too, Helmview is
  // frozen: the session is marked unresponsive. Another failure of the ask (Helmview ended, the
  // session stopped) becomes LastError.
  void ProbeAfterTimeOut(bool AppendConsole);
  // Keeps the page's messages of a console text that a probe took out of Helmview; Console.
  const std::string& KeepTakenConsole(const std::string& Console);
  std::deque<std::string> FTakenConsole;
  size_t FTakenConsoleBytes = 0;
  bool DataCommand(const std::string& Command, std::string& Data);
  bool ClickCommand(const std::string& Command, bool WaitForLoad);
  bool ReadyCommand(const std::string& Command, int TimeoutSec);
  bool AnswerCommand(const std::string& Command);
};
