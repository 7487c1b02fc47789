#pragma once
// A private sound server for the sound tests and the benchmark, started through
// scripts/test.d/pulse.sh (the same script scripts/test uses) and stopped by its PID, and the
// server's own view of its default sink (pactl).
#include <gtest/gtest.h>

#include <string>
#include <vector>

class TSoundServer {
public:
  TSoundServer() = default;
  ~TSoundServer() { Stop(); }
  TSoundServer(const TSoundServer&) = delete;
  TSoundServer& operator=(const TSoundServer&) = delete;

  // Starts a server with a null sink as its default sink. False, with Error, when it did not.
  bool Start(std::string& Error);
  // Stops the server by its PID (also a frozen one) and removes its folder.
  void Stop();
  void Freeze() const;
  const std::string& Address() const { return FAddress; }
  int Pid() const { return FPid; }

private:
  std::string FAddress, FFolder;
  int FPid = 0;
};

// The server the tests of a program use: the one PULSE_SERVER names (scripts/test starts it),
// else a private one started for this program and stopped at its end.
class TSharedSoundServer {
public:
  bool Ensure(std::string& Error);

private:
  TSoundServer FOwn;
};

// The shared server as the environment of a test program.
class TSoundServerEnvironment : public ::testing::Environment {
public:
  void SetUp() override;

private:
  TSharedSoundServer FServer;
};

// Runs a shell command with the tests' environment and returns its standard output.
std::string RunCapture(const std::string& Command, int* ExitCode = nullptr);
// The default sink's channel volumes as the server itself reports them, in its raw units
// (65536 is 100 %).
std::vector<long> ServerVolumes();
// The loudest channel in percent as pactl shows it (rounded), -1 when it could not be read.
int ServerPercent();
bool ServerMuted();
void ServerSetVolume(const std::string& Channels);
void ServerSetMute(bool Muted);
