#pragma once
// A temporary folder of the test program's own, for it and every process it starts (TMPDIR):
// test programs run side by side never share an engine profile (cookies, logons, cache),
// exchange files or settings.
#include "uTempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class TOwnTempFolder : public ::testing::Environment {
public:
  // Prefix names the folder below the system temporary folder ("<Prefix>.XXXXXX").
  explicit TOwnTempFolder(std::string Prefix) : FPrefix(std::move(Prefix)) {}
  // Creates the folder and points TMPDIR at it.
  void SetUp() override;
  // Removes it with everything in it and restores TMPDIR.
  void TearDown() override;

private:
  std::string FPrefix;
  std::unique_ptr<TTempFolder> FFolder;
  std::string FOldTmpDir;
  bool FHadTmpDir = false;
};
