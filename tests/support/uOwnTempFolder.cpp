#include "uOwnTempFolder.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

void TOwnTempFolder::SetUp() {
  const char* Old = std::getenv("TMPDIR");
  FHadTmpDir = Old != nullptr;
  FOldTmpDir = Old ? Old : "";
  std::string Pattern = (fs::temp_directory_path() / (FPrefix + ".XXXXXX")).string();
  ASSERT_NE(mkdtemp(Pattern.data()), nullptr) << "cannot create " << Pattern;
  FFolder = Pattern;
  setenv("TMPDIR", FFolder.c_str(), 1);
}

void TOwnTempFolder::TearDown() {
  if (FHadTmpDir)
    setenv("TMPDIR", FOldTmpDir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  std::error_code Ignored;
  if (!FFolder.empty())
    fs::remove_all(FFolder, Ignored);
}
