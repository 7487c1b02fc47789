/*
 * Makes a uniquely named folder with mkdtemp and deletes it on destruction; after a failure the
 * path stays empty and nothing is deleted.
 */
#include "uTempFolder.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TTempFolder::TTempFolder(const std::string& Prefix) {
  std::error_code Error;
  std::string Pattern = (fs::temp_directory_path(Error) / (Prefix + ".XXXXXX")).string();
  if (!Error && mkdtemp(Pattern.data()) != nullptr)
    FPath = Pattern;
}

TTempFolder::~TTempFolder() {
  std::error_code Ignored;
  if (!FPath.empty())
    fs::remove_all(FPath, Ignored);
}
