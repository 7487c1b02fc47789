#pragma once
// A bare client of the command exchange for tests: starts the real Helmview with its own message
// window, sends enciphered commands and reads the announced answers.
#include "uMessages.h"
#include "uProcess.h"

#include <cstdint>
#include <deque>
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
  // Writes the command file, numbered, and announces it.
  bool Send(const std::string& Command);
  // Writes Bytes as they are as the command file and announces them as the next command.
  bool SendRaw(const std::string& Bytes);
  // The text of the next announced answer of any command or notice (words of work skipped),
  // its file removed; false on time-out or an unreadable answer.
  bool NextAnswer(std::string& Answer, int TimeoutMs = 20000);
  // The number of the last command sent, and that of the command the last answer named (0 for
  // a notice).
  uint32_t LastCommand() const { return FSeq; }
  uint32_t LastAnswerSeq() const { return FAnswerSeq; }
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
  std::deque<uint32_t> FPendingAnswers; // announced answer numbers
  uint32_t FSeq = 0, FAnswerSeq = 0;
  TProcessInformation FInfo;
  std::string FCmdFile, FLastError;
  bool WaitMessages(int TimeoutMs, const std::function<bool()>& Done);
};
