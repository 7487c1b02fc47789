/*
 * Turns a file's version resource into "name=value" lines and looks single values up in such a
 * list. The name table fixes which strings are taken and in what order, and a lookup needs only
 * the finished list, not the file.
 */
#include "uFileVersion.h"

#include "../platform/uVersionResource.h"

namespace {

constexpr const char* VersionNames[] = {"CompanyName",      "FileDescription", "FileVersion",
                                        "InternalName",     "LegalCopyright",  "LegalTradeMarks",
                                        "OriginalFilename", "ProductName",     "ProductVersion",
                                        "Comments",         "Author"};

constexpr const char* UsEnglishBlock = "040904E4";

} // namespace

bool ReadVersionInfo(const std::string& FileName, std::vector<std::string>& List) {
  List.clear();
  TVersionResource Resource;
  if (!ReadVersionResource(FileName, Resource))
    return false;
  const auto Block = Resource.Blocks.find(UsEnglishBlock);
  // A resource without this block still counts as success, with List left empty.
  if (Block == Resource.Blocks.end())
    return true;
  for (const char* Name : VersionNames) {
    const auto Value = Block->second.find(Name);
    if (Value != Block->second.end() && !Value->second.empty())
      List.push_back(std::string(Name) + "=" + Value->second);
  }
  return true;
}

std::string VersionValue(const std::vector<std::string>& List, const std::string& Name) {
  // The "=" belongs to the prefix so that a name can't match a longer one: "File" doesn't find
  // "FileVersion=1.2", while "FileVersion" yields "1.2".
  const std::string Prefix = Name + "=";
  for (const auto& Line : List)
    if (Line.compare(0, Prefix.size(), Prefix) == 0)
      return Line.substr(Prefix.size());
  return {};
}
