#include "uHelmviewClient.h"

#include "CoreApi.h"
#include "uExchange.h"
#include "uSimpleCrypt.h"

#include <algorithm>
#include <chrono>
#include <functional>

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
  FWin = 0;
}

bool THelmviewClient::WaitMessages(int TimeoutMs, const std::function<bool()>& Done) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        End - std::chrono::steady_clock::now());
    if (Left.count() <= 0)
      return false;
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
    if (wParam == 0) {
      FCEFWin = HWND(lParam);
      FCmdFile = CommandFileName(TempFolder(), FCEFWin);
      FOutFile = AnswerFileName(TempFolder(), FCEFWin);
    } else if (wParam == 2) {
      ++FPendingAnswers;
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
  if (!EncryptToFile(FCmdFile, Command, Error)) {
    FLastError = Error;
    return false;
  }
  return PostMessage(FCEFWin, WM_CEF_EXCHANGE, 1, 0);
}

bool THelmviewClient::NextAnswer(std::string& Answer, int TimeoutMs) {
  Answer.clear();
  if (!WaitMessages(TimeoutMs, [this] { return FPendingAnswers > 0; })) {
    FLastError = "time-out";
    return false;
  }
  --FPendingAnswers;
  std::string Error;
  if (!DecryptFromFile(FOutFile, Answer, Error)) {
    FLastError = Error;
    return false;
  }
  return true;
}

bool THelmviewClient::WaitFor(const std::string& Expected, int TimeoutMs) {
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
