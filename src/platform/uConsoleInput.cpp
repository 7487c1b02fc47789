/*
 * Prompts and reads on the controlling terminal itself, so it works even while standard input is
 * redirected.
 */
#include "uConsoleInput.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

bool InputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

bool ReadHiddenLine(const std::string& Prompt, std::string& Line) {
  Line.clear();
  FILE* Tty = std::fopen("/dev/tty", "r+");
  if (!Tty)
    return false;
  const int Fd = fileno(Tty);
  termios Old{};
  const bool Saved = tcgetattr(Fd, &Old) == 0;
  if (Saved) {
    termios Quiet = Old;
    Quiet.c_lflag &= ~tcflag_t(ECHO);
    // The line break is still echoed, so later output starts on a new line.
    Quiet.c_lflag |= ECHONL;
    tcsetattr(Fd, TCSAFLUSH, &Quiet);
  }
  std::fputs(Prompt.c_str(), Tty);
  std::fflush(Tty);
  int C = 0;
  bool Any = false;
  while ((C = std::fgetc(Tty)) != EOF && C != '\n') {
    Any = true;
    Line += char(C);
  }
  if (Saved)
    tcsetattr(Fd, TCSAFLUSH, &Old);
  std::fclose(Tty);
  if (!Line.empty() && Line.back() == '\r')
    Line.pop_back();
  // Enter alone succeeds with an empty Line; end of input before any character fails.
  return Any || C == '\n';
}
