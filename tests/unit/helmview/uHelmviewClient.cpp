/*
 * Drives one Helmview process over a file and posted window messages. A command goes into a single
 * enciphered file and a message then carries its number; the numbers of answers come back to the
 * client window, whose handler queues them until NextAnswer reads the matching files. Start must
 * succeed before anything is sent, because the handshake supplies both the peer window and the
 * command file name.
 */
#include "uHelmviewClient.h"

#include "CoreApi.h"
#include "uExchange.h"
#include "uSimpleCrypt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

// Without a handshake there is no window to post EXIT to, so that step is skipped. The result of
// the 15 s wait is ignored: the handles are closed even if the process is still running.
THelmviewClient::~THelmviewClient() {
  uint32_t Code = 0;
  if (FInfo.hProcess && GetExitCodeProcess(FInfo.hProcess, Code) && Code == STILL_ACTIVE &&
      FCEFWin) {
    Send("EXIT");
    WaitForExit(Code, 15000);
  }
  CloseProcessHandles(FInfo);
  if (FWin)
    DestroyWindow(FWin);
}

void THelmviewClient::DropWindow() {
  DestroyWindow(FWin);
  // Zeroed so that the destructor does not destroy the same window again.
  FWin = 0;
}

// Done is tested before the clock, so a condition that already holds succeeds even with a time-out
// of 0.
bool THelmviewClient::WaitMessages(int TimeoutMs, const std::function<bool()>& Done) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        End - std::chrono::steady_clock::now());
    if (Left.count() <= 0)
      return false;
    // Waits in slices of at most 50 ms (120 ms left gives 50, 7 left gives 7), because the process
    // end that WaitForExit looks for may bring no message.
    if (!WaitMessage(int(std::min<long long>(Left.count(), 50))))
      continue;
    TMsg Msg;
    while (PeekMessage(Msg))
      DispatchMessage(Msg);
  }
  return true;
}

bool THelmviewClient::Start(const std::string& Program, int TimeoutMs) {
  FWin = CreateMessageWindow([this](HWND, uint32_t Msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (Msg != WM_CEF_EXCHANGE)
      return 0;
    // 0 is the handshake, with the peer's window in lParam; 2 announces an answer, with its number
    // there.
    if (wParam == 0) {
      FCEFWin = HWND(lParam);
      FCmdFile = CommandFileName(TempFolder(), FCEFWin);
    } else if (wParam == 2) {
      FPendingAnswers.push_back(uint32_t(lParam));
    }
    return 0;
  });
  if (!FWin) {
    FLastError = "no client window";
    return false;
  }
  if (!CreateProcess({Program, std::to_string(FWin)}, FInfo)) {
    FLastError = "cannot start " + Program + ": " + LastErrorText();
    return false;
  }
  if (!WaitMessages(TimeoutMs, [this] { return FCEFWin != 0; })) {
    FLastError = "no handshake";
    return false;
  }
  std::string Answer;
  if (!NextAnswer(Answer, TimeoutMs) || Answer != CEF_READY) {
    FLastError = "no ready answer: " + Answer;
    return false;
  }
  return true;
}

bool THelmviewClient::Send(const std::string& Command) {
  std::string Error;
  // The file must be complete before the message is posted. A failed write still uses up its
  // number.
  if (!EncryptToFile(FCmdFile, EncodeCommand(++FSeq, Command), Error)) {
    FLastError = Error;
    return false;
  }
  return PostMessage(FCEFWin, WM_CEF_EXCHANGE, 1, LPARAM(FSeq));
}

bool THelmviewClient::SendRaw(const std::string& Bytes) {
  // The temporary stream closes at the end of this statement, before the announcement.
  std::ofstream(FCmdFile, std::ios::binary | std::ios::trunc) << Bytes;
  return PostMessage(FCEFWin, WM_CEF_EXCHANGE, 1, LPARAM(++FSeq));
}

bool THelmviewClient::NextAnswer(std::string& Answer, int TimeoutMs) {
  Answer.clear();
  for (;;) {
    // Each skipped word of work starts the full TimeoutMs again.
    if (!WaitMessages(TimeoutMs, [this] { return !FPendingAnswers.empty(); })) {
      FLastError = "time-out";
      return false;
    }
    const std::string File = AnswerFileName(TempFolder(), FCEFWin, FPendingAnswers.front());
    FPendingAnswers.pop_front();
    std::string Data, Error;
    const bool Read = DecryptFromFile(File, Data, Error);
    std::remove(File.c_str());
    TExchangeAnswer Decoded;
    if (!Read || !DecodeAnswer(Data, Decoded)) {
      FLastError = Read ? "unreadable answer" : Error;
      return false;
    }
    if (Decoded.Kind == akWorking)
      continue;
    FAnswerSeq = Decoded.Seq;
    Answer = Decoded.Text;
    return true;
  }
}

bool THelmviewClient::WaitFor(const std::string& Expected, int TimeoutMs) {
  // One deadline covers all the answers read here, so a stream of notices cannot prolong the wait.
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  std::string Answer;
  while (true) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        End - std::chrono::steady_clock::now());
    if (Left.count() <= 0 || !NextAnswer(Answer, int(Left.count())))
      return false;
    if (Answer == Expected)
      return true;
  }
}

std::string THelmviewClient::Ask(const std::string& Command, int TimeoutMs) {
  if (!Send(Command))
    return "<no answer: " + FLastError + ">";
  std::string Answer;
  if (!NextAnswer(Answer, TimeoutMs))
    return "<no answer: " + FLastError + ">";
  return Answer;
}

bool THelmviewClient::WaitForExit(uint32_t& ExitCode, int TimeoutMs) {
  return WaitMessages(TimeoutMs, [this, &ExitCode] {
    return GetExitCodeProcess(FInfo.hProcess, ExitCode) && ExitCode != STILL_ACTIVE;
  });
}
