#pragma once
// Version information embedded in a built file (see cmake/KvVersionInfo.cmake) and read back
// from the file, like a version resource.
#include <map>
#include <string>

struct TVersionResource {
  std::string FileVersion, ProductVersion; // the numeric versions, "a.b.c.d"
  // String blocks by language and code page ("040904E4"), each name -> value.
  std::map<std::string, std::map<std::string, std::string>> Blocks;
};

// False when the file cannot be read or carries no version information.
bool ReadVersionResource(const std::string& FileName, TVersionResource& Resource);
