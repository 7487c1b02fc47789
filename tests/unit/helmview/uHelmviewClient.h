#pragma once
// A bare client of the command exchange for tests: starts the real Helmview with its own message
// window, sends enciphered commands and reads the announced answers.
#include "uMessages.h"
#include "uProcess.h"

#include <functional>
#include <string>

class THelmviewClient {
public:
  THelmviewClient() = default;
  THelmviewClient(const THelmviewClient&) = delete;
  THelmviewClient& operator=(const THelmviewClient&) = delete;
  // Asks a Helmview that still runs to exit, then leaves it to end.
  ~THelmviewClient();

  // Starts Program with the client window, waits for the handshake and the ready answer of the
  // first page. False with LastError filled otherwise.
  bool Start(const std::string& Program, int TimeoutMs = 60000);
  // Writes the command file and announces it.
  bool Send(const std::string& Command);
  // The next announced answer; false on time-out or an unreadable answer.
  bool NextAnswer(std::string& Answer, int TimeoutMs = 20000);
  // Answers until one equals Expected (notices and ready answers in between are skipped).
  bool WaitFor(const std::string& Expected, int TimeoutMs = 20000);
  // Send then NextAnswer; the answer text, or "<no answer: ...>".
  std::string Ask(const std::string& Command, int TimeoutMs = 20000);
  // True when the process has ended within TimeoutMs; its exit code then in ExitCode.
  bool WaitForExit(uint32_t& ExitCode, int TimeoutMs);

  // Destroys the client window, as a host that dies without ending the session does.
  void DropWindow();

  HWND CEFWin() const { return FCEFWin; }
  const std::string& CommandFile() const { return FCmdFile; }
  const std::string& LastError() const { return FLastError; }

private:
  HWND FWin = 0;
  HWND FCEFWin = 0;
  int FPendingAnswers = 0;
  TProcessInformation FInfo;
  std::string FCmdFile, FOutFile, FLastError;
  bool WaitMessages(int TimeoutMs, const std::function<bool()>& Done);
};
