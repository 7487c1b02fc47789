#pragma once
// A private X screen (Xvfb) for a test that needs a real display, started on a free display
// number and ended by its PID.
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class TXvfb {
public:
  TXvfb() {
    int Pipe[2];
    if (pipe(Pipe) != 0)
      return;
    FPid = fork();
    if (FPid == 0) {
      close(Pipe[0]);
      const std::string Fd = std::to_string(Pipe[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(Pipe[1]);
    // Xvfb writes the display number and a line break once it accepts clients; the pipe stays
    // open until the whole line is read, or Xvfb gives up for want of a reader.
    std::string Line;
    char Ch = 0;
    while (FPid > 0 && read(Pipe[0], &Ch, 1) == 1 && Ch != '\n')
      Line += Ch;
    close(Pipe[0]);
    if (Ch == '\n' && !Line.empty())
      FDisplay = ":" + Line;
  }
  ~TXvfb() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  // ":N", or empty when Xvfb could not be started.
  const std::string& Display() const { return FDisplay; }

private:
  pid_t FPid = -1;
  std::string FDisplay;
};
