/*
 * Points TMPDIR at a fresh folder for the run; the old value and whether it was set are saved
 * first, so that TearDown can restore either state.
 */
#include "uOwnTempFolder.h"

#include <cstdlib>

void TOwnTempFolder::SetUp() {
  const char* Old = std::getenv("TMPDIR");
  FHadTmpDir = Old != nullptr;
  FOldTmpDir = Old ? Old : "";
  FFolder = std::make_unique<TTempFolder>(FPrefix);
  ASSERT_FALSE(FFolder->Path().empty()) << "cannot create a temporary folder " << FPrefix;
  setenv("TMPDIR", FFolder->Path().c_str(), 1);
}

void TOwnTempFolder::TearDown() {
  if (FHadTmpDir)
    setenv("TMPDIR", FOldTmpDir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  FFolder.reset();
}
