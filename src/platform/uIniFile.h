#pragma once
// Ini files, and the settings store that stands for the registry.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Reads the whole file when created; writes go to memory until UpdateFile. Section and key
// names ignore letter case. A missing or unreadable file reads as empty.
class TIniFile {
public:
  explicit TIniFile(std::string FileName);
  const std::string& FileName() const { return FFileName; }
  std::string ReadString(const std::string& Section, const std::string& Key,
                         const std::string& Default) const;
  int ReadInteger(const std::string& Section, const std::string& Key, int Default) const;
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Key, int Value);
  void EraseSection(const std::string& Section);
  // Writes a new file next to the old one and renames it over, so a failure never leaves a
  // damaged file. False with the last error set on failure.
  bool UpdateFile();

private:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
  };
  std::string FFileName;
  std::vector<TSection> FSections;
  TSection* FindSection(const std::string& Section);
  const TSection* FindSection(const std::string& Section) const;
};

constexpr uintptr_t HKEY_CURRENT_USER = 0x80000001;
constexpr uintptr_t HKEY_LOCAL_MACHINE = 0x80000002;
// The ini file that holds the settings of registry key Key ("Software\\Maker\\Product") under
// Root: machine scope for HKEY_LOCAL_MACHINE, user scope for any other root.
std::string SettingsFileName(uintptr_t Root, const std::string& Key);
// Where a program's configuration file Name is read from: Folder/Name in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), else in the system's (/etc/xdg),
// whichever exists first; else Beside/Name, beside the program.
std::string ConfigFileName(const std::string& Folder, const std::string& Name,
                           const std::string& Beside);
