#pragma once
// A fresh folder below the system temporary folder (TMPDIR), removed with everything in it.
#include <string>

class TTempFolder {
public:
  // Prefix starts the folder's name ("<Prefix>.XXXXXX"); the rest is random, so that programs
  // run side by side never meet.
  explicit TTempFolder(const std::string& Prefix = "kv-test");
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // "" when the folder could not be created.
  const std::string& Path() const { return FPath; }
  // Path + "/" + Name.
  std::string File(const std::string& Name) const { return FPath + "/" + Name; }

private:
  std::string FPath;
};
