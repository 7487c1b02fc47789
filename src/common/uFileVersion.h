#pragma once
// The version strings of a built file.
#include <string>
#include <vector>

// Clears List, then fills it with "name=value" lines for each of CompanyName, FileDescription,
// FileVersion, InternalName, LegalCopyright, LegalTradeMarks, OriginalFilename, ProductName,
// ProductVersion, Comments, Author (in this order) that the file's US English / code page 1252
// block (040904E4) holds with a non-empty value. False when the file has no version
// information; true otherwise, even when no value was found.
bool ReadVersionInfo(const std::string& FileName, std::vector<std::string>& List);
// The value of Name in such a list, empty when absent.
std::string VersionValue(const std::vector<std::string>& List, const std::string& Name);
