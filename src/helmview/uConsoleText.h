#pragma once
// TConsoleText: the console messages of the pages, kept until CONSOLEMSG clears them. Each
// message is kept as "<message>\r\nsource: <source>; \nline: <line>\r\n", message and source
// escaped as EscapeControls does (uEscapeText.h), so that the line breaks are only these.
//
// A page that logs in a loop must not grow Helmview without end over a long session: beyond
// Limit bytes the oldest messages are dropped, and the text then starts with one line saying
// how many were.
#include <cstddef>
#include <deque>
#include <string>

class TConsoleText {
public:
  static constexpr size_t Limit = 256 * 1024;

  void Add(const std::string& Message, const std::string& Source, int Line);
  // All messages kept, oldest first; empty when there are none.
  std::string Text() const;
  void Clear();

private:
  std::deque<std::string> FMessages;
  size_t FBytes = 0;
  size_t FDropped = 0;
};
