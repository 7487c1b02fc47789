#include "uTestFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>

std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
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
