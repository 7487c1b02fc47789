#include "uConsoleText.h"

#include "../common/uEscapeText.h"

namespace {

// Text cut to at most Bytes bytes, never within a UTF-8 sequence.
std::string CutUtf8(const std::string& Text, size_t Bytes) {
  if (Text.size() <= Bytes)
    return Text;
  while (Bytes > 0 && (static_cast<unsigned char>(Text[Bytes]) & 0xC0) == 0x80)
    --Bytes;
  return Text.substr(0, Bytes);
}

} // namespace

void TConsoleText::Add(const std::string& Message, const std::string& Source, int Line) {
  // A page's text cannot forge an entry of its own, nor reach a terminal as anything but text.
  std::string Entry =
      "\r\nsource: " + EscapeControls(Source) + "; \nline: " + std::to_string(Line) + "\r\n";
  Entry = CutUtf8(EscapeControls(Message), Limit > Entry.size() ? Limit - Entry.size() : 0) + Entry;
  FBytes += Entry.size();
  FMessages.push_back(std::move(Entry));
  while (FBytes > Limit && FMessages.size() > 1) {
    FBytes -= FMessages.front().size();
    FMessages.pop_front();
    ++FDropped;
  }
}

std::string TConsoleText::Text() const {
  std::string Result;
  if (FDropped > 0)
    Result = std::to_string(FDropped) + " earlier console messages were dropped\r\n";
  Result.reserve(Result.size() + FBytes);
  for (const std::string& Message : FMessages)
    Result += Message;
  return Result;
}

void TConsoleText::Clear() {
  FMessages.clear();
  FBytes = 0;
  FDropped = 0;
}
