#include "uTestFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>

std::string ReadWholeFile(const std::string& FileName) {
  // A file of /proc whose process ends while it is read fails the read, which the library
  // throws whatever the stream's exception mask: that process has nothing more to tell.
  try {
    std::ifstream In(FileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

void WriteWholeFile(const std::string& FileName, const std::string& Bytes) {
  std::ofstream(FileName, std::ios::binary | std::ios::trunc) << Bytes;
}

bool FileExists(const std::string& FileName) {
  std::error_code Ignored;
  return std::filesystem::is_regular_file(FileName, Ignored);
}

bool ProcessAlive(pid_t Pid) {
  const std::string Stat = ReadWholeFile("/proc/" + std::to_string(Pid) + "/stat");
  const size_t Close = Stat.rfind(')');
  if (Close == std::string::npos || Close + 2 >= Stat.size())
    return false;
  return Stat[Close + 2] != 'Z' && Stat[Close + 2] != 'X';
}
