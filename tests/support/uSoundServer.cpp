/*
 * Runs a script that starts a sound server and prints NAME=value lines, from which Start keeps the
 * address, the PID and the folder that Stop needs later. TSharedSoundServer exports the address as
 * PULSE_SERVER, so commands started afterwards inherit it and reach the same server. The remaining
 * functions ask or set the server through pactl, independently of the code under test.
 */
#include "uSoundServer.h"

#include "uWaitUntil.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#ifndef KV_SOURCE_DIR
#error KV_SOURCE_DIR must name the source tree
#endif

bool TSoundServer::Start(std::string& Error) {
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
    // Only the first '=' splits the line, so a value may contain more of them; lines without one
    // are skipped.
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
  // A PID of 0 or below would make kill address a process group instead of one process. What was
  // read before a failure stays in the members, so Stop can still clean up.
  if (Status != 0 || FAddress.empty() || FPid <= 0) {
    Error = "The sound server did not start (" + Command + ")";
    return false;
  }
  return true;
}

void TSoundServer::Stop() {
  if (FPid > 0) {
    kill(FPid, SIGKILL);
    // The server is not our child; wait until whoever reaps it has done so.
    const int Pid = FPid;
    // Signal 0 only probes: kill fails once the PID is gone. The folder is removed after this
    // wait, which lasts 2 seconds at most.
    WaitUntil([Pid] { return kill(Pid, 0) != 0; }, 2000);
    FPid = 0;
  }
  if (!FFolder.empty()) {
    std::error_code Ignored;
    std::filesystem::remove_all(FFolder, Ignored);
    FFolder.clear();
  }
  FAddress.clear();
}

void TSoundServer::Freeze() const {
  // The server is halted, not ended: its connections stay open but get no answer.
  kill(FPid, SIGSTOP);
}

bool TSharedSoundServer::Ensure(std::string& Error) {
  const char* Given = getenv("PULSE_SERVER");
  // An empty PULSE_SERVER counts as not set.
  if (Given && *Given)
    return true;
  if (!FOwn.Start(Error))
    return false;
  setenv("PULSE_SERVER", FOwn.Address().c_str(), 1);
  return true;
}

void TSoundServerEnvironment::SetUp() {
  std::string Error;
  ASSERT_TRUE(FServer.Ensure(Error)) << Error;
}

std::string RunCapture(const std::string& Command, int* ExitCode) {
  std::string Output;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (!Pipe)
    return Output;
  char Buf[4096];
  size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, Pipe)) > 0)
    Output.append(Buf, N);
  const int Status = pclose(Pipe);
  // A command ended by a signal has no exit code of its own and gives -1.
  if (ExitCode)
    *ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Output;
}

std::vector<long> ServerVolumes() {
  const std::string Text = RunCapture("pactl get-sink-volume @DEFAULT_SINK@ 2>&1");
  std::vector<long> Volumes;
  // From "front-left: 32768 / 50% / -18.06 dB" this takes 32768, once for each channel of the
  // line.
  static const std::regex Channel(R"(:\s*(\d+)\s*/\s*\d+%)");
  const std::string FirstLine = Text.substr(0, Text.find('\n'));
  for (auto It = std::sregex_iterator(FirstLine.begin(), FirstLine.end(), Channel);
       It != std::sregex_iterator(); ++It)
    Volumes.push_back(std::stol((*It)[1]));
  return Volumes;
}

int ServerPercent() {
  long Max = -1;
  for (long V : ServerVolumes())
    Max = std::max(Max, V);
  // Adding half of 65536 rounds to the nearest percent: 45000 gives (4500000 + 32768) / 65536 =
  // 69.
  return Max < 0 ? -1 : int((Max * 100 + 32768) / 65536);
}

bool ServerMuted() {
  // An answer that could not be read counts as not muted.
  return RunCapture("pactl get-sink-mute @DEFAULT_SINK@ 2>&1").find("yes") != std::string::npos;
}

void ServerSetVolume(const std::string& Channels) {
  RunCapture("pactl set-sink-volume @DEFAULT_SINK@ " + Channels + " 2>&1");
}

void ServerSetMute(bool Muted) {
  RunCapture(std::string("pactl set-sink-mute @DEFAULT_SINK@ ") + (Muted ? "1" : "0") + " 2>&1");
}
