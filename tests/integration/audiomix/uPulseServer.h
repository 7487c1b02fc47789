#pragma once
// A private sound server for the sound tests and the benchmark, started through
// scripts/test.d/pulse.sh (the same script scripts/test uses) and stopped by its PID.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#ifndef KV_SOURCE_DIR
#error KV_SOURCE_DIR must name the source tree
#endif

class TPulseServer {
public:
  TPulseServer() = default;
  ~TPulseServer() { Stop(); }
  TPulseServer(const TPulseServer&) = delete;
  TPulseServer& operator=(const TPulseServer&) = delete;

  // Starts a server with a null sink as its default sink. False, with Error, when it did not.
  bool Start(std::string& Error) {
    const std::string Command = std::string("bash '") + KV_SOURCE_DIR + "/scripts/test.d/pulse.sh'";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe) {
      Error = "Can't run " + Command;
      return false;
    }
    char Line[1024];
    while (fgets(Line, sizeof Line, Pipe)) {
      std::string Text(Line);
      while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
        Text.pop_back();
      const auto Eq = Text.find('=');
      if (Eq == std::string::npos)
        continue;
      const std::string Name = Text.substr(0, Eq), Value = Text.substr(Eq + 1);
      if (Name == "PULSE_SERVER")
        FAddress = Value;
      if (Name == "PULSE_PID")
        FPid = atoi(Value.c_str());
      if (Name == "FOLDER")
        FFolder = Value;
    }
    const int Status = pclose(Pipe);
    if (Status != 0 || FAddress.empty() || FPid <= 0) {
      Error = "The sound server did not start (" + Command + ")";
      return false;
    }
    return true;
  }

  // Stops the server by its PID (also a frozen one) and removes its folder.
  void Stop() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      // The server is not our child; wait until whoever reaps it has done so.
      for (int I = 0; I < 200 && kill(FPid, 0) == 0; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      FPid = 0;
    }
    if (!FFolder.empty()) {
      std::error_code Ignored;
      std::filesystem::remove_all(FFolder, Ignored);
      FFolder.clear();
    }
    FAddress.clear();
  }

  void Freeze() const { kill(FPid, SIGSTOP); }
  const std::string& Address() const { return FAddress; }
  int Pid() const { return FPid; }

private:
  std::string FAddress, FFolder;
  int FPid = 0;
};

// The server the tests of a program use: the one PULSE_SERVER names (scripts/test starts it),
// else a private one started for this program and stopped at its end.
class TSharedPulseServer {
public:
  bool Ensure(std::string& Error) {
    const char* Given = getenv("PULSE_SERVER");
    if (Given && *Given)
      return true;
    if (!FOwn.Start(Error))
      return false;
    setenv("PULSE_SERVER", FOwn.Address().c_str(), 1);
    return true;
  }

private:
  TPulseServer FOwn;
};

// Runs a shell command with the tests' environment and returns its standard output.
inline std::string RunCapture(const std::string& Command, int* ExitCode = nullptr) {
  std::string Output;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (!Pipe)
    return Output;
  char Buf[4096];
  size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, Pipe)) > 0)
    Output.append(Buf, N);
  const int Status = pclose(Pipe);
  if (ExitCode)
    *ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Output;
}

// The default sink's channel volumes as the server itself reports them (pactl), in its raw
// units (65536 is 100 %).
inline std::vector<long> ServerVolumes() {
  const std::string Text = RunCapture("pactl get-sink-volume @DEFAULT_SINK@ 2>&1");
  std::vector<long> Volumes;
  static const std::regex Channel(R"(:\s*(\d+)\s*/\s*\d+%)");
  const std::string FirstLine = Text.substr(0, Text.find('\n'));
  for (auto It = std::sregex_iterator(FirstLine.begin(), FirstLine.end(), Channel);
       It != std::sregex_iterator(); ++It)
    Volumes.push_back(std::stol((*It)[1]));
  return Volumes;
}

// The loudest channel in percent as pactl shows it (rounded), -1 when it could not be read.
inline int ServerPercent() {
  long Max = -1;
  for (long V : ServerVolumes())
    Max = std::max(Max, V);
  return Max < 0 ? -1 : int((Max * 100 + 32768) / 65536);
}

inline bool ServerMuted() {
  return RunCapture("pactl get-sink-mute @DEFAULT_SINK@ 2>&1").find("yes") != std::string::npos;
}

inline void ServerSetVolume(const std::string& Channels) {
  RunCapture("pactl set-sink-volume @DEFAULT_SINK@ " + Channels + " 2>&1");
}

inline void ServerSetMute(bool Muted) {
  RunCapture(std::string("pactl set-sink-mute @DEFAULT_SINK@ ") + (Muted ? "1" : "0") + " 2>&1");
}
