#pragma once
// A fresh folder per test below the system temporary folder, removed afterwards; its name is
// random so that parallel runs never meet.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class TTestFolder {
public:
  TTestFolder() {
    std::random_device Random;
    FPath = std::filesystem::temp_directory_path() /
            ("kv_common_test_" + std::to_string(Random()) + std::to_string(Random()));
    std::filesystem::create_directories(FPath);
  }
  ~TTestFolder() {
    std::error_code Error;
    std::filesystem::remove_all(FPath, Error);
  }
  const std::filesystem::path& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }

private:
  std::filesystem::path FPath;
};

inline std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

inline void WriteFile(const std::filesystem::path& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}
