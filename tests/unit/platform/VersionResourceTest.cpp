/*
 * Reads version information back from prebuilt probe files and checks that files without usable
 * information are turned down. A successful read fills the two version strings and a map of
 * blocks, each block mapping names to texts. The same result object is passed to several reads, so
 * a read must replace what was there before.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "uVersionResource.h"

namespace {

std::string TempCopy(const std::string& From, size_t Bytes, const std::string& Name) {
  std::ifstream In(From, std::ios::binary);
  std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::string To = std::filesystem::temp_directory_path() / (Name + "-" + std::to_string(getpid()));
  // substr stops at the end of the data, so a count beyond the file size would copy it whole.
  std::ofstream(To, std::ios::binary) << Data.substr(0, Bytes);
  return To;
}

} // namespace

TEST(VersionResource, ReadsEveryBlockBack) {
  TVersionResource Res;
  ASSERT_TRUE(ReadVersionResource(KV_PROBE_FULL, Res));
  EXPECT_EQ(Res.FileVersion, "7.5.0.10");
  EXPECT_EQ(Res.ProductVersion, "7.5.0.0");
  ASSERT_EQ(Res.Blocks.size(), 2u);
  const auto& English = Res.Blocks["040904E4"];
  EXPECT_EQ(English.size(), 3u);
  // The quotes and the backslash must come back as plain characters, without any escaping left in
  // the text.
  EXPECT_EQ(English.at("FileDescription"), "Probe \"quoted\" C:\\path");
  EXPECT_EQ(English.at("ProductName"), "Korvane");
  EXPECT_EQ(English.at("Comments"), "a=b");
  EXPECT_EQ(Res.Blocks["040704B0"].at("FileDescription"), "Sonde");

  ASSERT_TRUE(ReadVersionResource(KV_PROBE_OTHER, Res));
  EXPECT_EQ(Res.FileVersion, "1.2.3.4");
  // This block was present after the first read; finding it now would mean that old blocks had
  // been kept.
  EXPECT_EQ(Res.Blocks.count("040904E4"), 0u);
  EXPECT_EQ(Res.Blocks.count("040704B0"), 1u);

  ASSERT_TRUE(ReadVersionResource(KV_PROBE_ELF32, Res));
  EXPECT_EQ(Res.FileVersion, "3.2.1.0");
  EXPECT_EQ(Res.ProductVersion, "3.2.0.0");
  EXPECT_EQ(Res.Blocks["040904E4"]["ProductName"], "Elf32");
}

TEST(VersionResource, FilesWithoutItGiveFalse) {
  std::string Full = KV_PROBE_FULL;
  // One copy loses its last 64 bytes and the other keeps only its first 64, so both begin like a
  // valid file but are incomplete.
  std::string Truncated = TempCopy(Full, std::filesystem::file_size(Full) - 64, "kvtrunc");
  std::string Header = TempCopy(Full, 64, "kvheader");
  // The array borrows the character data of Truncated and Header, which therefore have to stay
  // unchanged until the loop is done.
  const char* Cases[] = {KV_PROBE_NONE,     "/nonexistent/file", "/etc/hostname",
                         Truncated.c_str(), Header.c_str(),      "/tmp"};
  for (const char* Name : Cases) {
    SCOPED_TRACE(Name);
    TVersionResource Res;
    // A failed read must also empty the result, not just return false.
    Res.FileVersion = "stale";
    EXPECT_FALSE(ReadVersionResource(Name, Res));
    EXPECT_EQ(Res.FileVersion, "");
    EXPECT_TRUE(Res.Blocks.empty());
  }
  std::filesystem::remove(Truncated);
  std::filesystem::remove(Header);
}
