#pragma once
// A byte stream held in memory, and moving texts into and out of it. Texts are UTF-8 inside;
// the "Text" routines carry them as UTF-16LE code units, the "Ansi" ones as their bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

// Reads and writes at one position, like a file; writing past the end extends the stream.
class TMemoryStream {
public:
  TMemoryStream() = default;
  // The stream holds Data, positioned at its start.
  explicit TMemoryStream(TBytes Data) : FData(std::move(Data)) {}
  size_t Size() const { return FData.size(); }
  size_t Position() const { return FPosition; }
  // Positions past the end are clamped to the end.
  void SetPosition(size_t Position) {
    FPosition = Position < FData.size() ? Position : FData.size();
  }
  // Copies up to Count bytes from the position; the number copied (0 at the end).
  size_t Read(void* Buffer, size_t Count);
  // Writes Count bytes at the position and moves past them. False when memory runs out; the
  // stream is then unchanged.
  bool Write(const void* Buffer, size_t Count);
  const TBytes& Bytes() const { return FData; }

private:
  TBytes FData;
  size_t FPosition = 0;
};

// Writes the text's UTF-16LE code units at the stream's position, no terminator.
bool SaveTextToStream(const std::string& Text, TMemoryStream& Stream);
// Writes the text's bytes at the stream's position, no terminator.
bool SaveAnsiToStream(const std::string& Text, TMemoryStream& Stream);
// The rest of the stream read as UTF-16LE text, up to its first zero character; a lone last
// byte is the low byte of a last character. The position ends at the end.
std::string LoadTextFromStream(TMemoryStream& Stream);
// The rest of the stream as single-byte text, up to its first zero byte.
std::string LoadAnsiFromStream(TMemoryStream& Stream);
