/*
 * Keeps an ini file in memory as an ordered list of sections, each with its ordered key and value
 * pairs, and works out the paths of settings and configuration files. The constructor parses the
 * file once; reads and writes then work on that memory alone, and UpdateFile turns it back into
 * text. Comments and lines without a key are not stored, so UpdateFile writes the file without
 * them. Names are matched with SameText, and the first match in order wins.
 */
#include "uIniFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../common/uText.h"
#include "uReplaceFile.h"
#include "uSysError.h"

namespace {

// Creates every missing folder above FileName.
bool ForceParentFolders(const std::string& FileName) {
  // The search starts at 1 to skip the root slash: "/a/b/c.ini" creates "/a", then "/a/b". The
  // file name itself has no slash after it and is left alone.
  for (size_t Slash = FileName.find('/', 1); Slash != std::string::npos;
       Slash = FileName.find('/', Slash + 1)) {
    std::string Folder = FileName.substr(0, Slash);
    if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) {
      SetLastOSError(errno);
      return false;
    }
  }
  return true;
}

std::string HomeFolder() {
  const char* Home = getenv("HOME");
  // A relative HOME is passed over for the password database's entry.
  if (Home && Home[0] == '/')
    return Home;
  struct passwd* Entry = getpwuid(geteuid());
  return Entry && Entry->pw_dir ? Entry->pw_dir : "";
}

std::string UserConfigFolder() {
  const char* Config = getenv("XDG_CONFIG_HOME");
  return Config && Config[0] == '/' ? std::string(Config) : HomeFolder() + "/.config";
}

} // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
  std::ifstream Input(FFileName, std::ios::binary);
  std::string Line;
  TSection* Current = nullptr;
  while (std::getline(Input, Line)) {
    std::string Text = Trim(Line);
    if (Text.empty() || Text[0] == ';' || Text[0] == '#')
      continue;
    // A lone "[" fails the second test, so Text has at least two characters here and the size
    // minus 2 below cannot wrap.
    if (Text.front() == '[' && Text.back() == ']') {
      std::string Name = Trim(Text.substr(1, Text.size() - 2));
      // A section name that comes again continues the earlier section instead of adding a second
      // one.
      Current = FindSection(Name);
      if (!Current) {
        FSections.push_back({Name, {}});
        // Adding to FSections may move its elements, so Current is taken anew after each push.
        Current = &FSections.back();
      }
      continue;
    }
    size_t Equal = Text.find('=');
    // Keys ahead of the first section header belong nowhere and are dropped.
    if (!Current || Equal == std::string::npos)
      continue;
    std::string Key = Trim(Text.substr(0, Equal));
    // Only the first equals sign splits the line: "a=b=c" gives key "a" and value "b=c".
    std::string Value = Trim(Text.substr(Equal + 1));
    // The first of repeated keys wins, as on reading.
    bool Known = false;
    for (auto& Pair : Current->Values)
      Known = Known || SameText(Pair.first, Key);
    if (!Known && !Key.empty())
      Current->Values.emplace_back(Key, Value);
  }
}

TIniFile::TSection* TIniFile::FindSection(const std::string& Section) {
  for (TSection& S : FSections)
    if (SameText(S.Name, Section))
      return &S;
  return nullptr;
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& Section) const {
  for (const TSection& S : FSections)
    if (SameText(S.Name, Section))
      return &S;
  return nullptr;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
  if (const TSection* S = FindSection(Section))
    for (const auto& Pair : S->Values)
      if (SameText(Pair.first, Key))
        return Pair.second;
  return Default;
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Key, int Default) const {
  // Blanks around the number are read over: a value read back from the file comes trimmed.
  return StrToIntDef(Trim(ReadString(Section, Key, "")), Default);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key,
                           const std::string& Value) {
  // A line break inside would start a new line of the file and could forge another key.
  std::string Clean = Value;
  for (char& Ch : Clean)
    if (Ch == '\r' || Ch == '\n')
      Ch = ' ';
  TSection* S = FindSection(Section);
  if (!S) {
    FSections.push_back({Section, {}});
    S = &FSections.back();
  }
  for (auto& Pair : S->Values)
    if (SameText(Pair.first, Key)) {
      // A known key keeps its place and its spelling; only the value changes.
      Pair.second = Clean;
      return;
    }
  S->Values.emplace_back(Key, Clean);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int Value) {
  WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::EraseSection(const std::string& Section) {
  for (auto It = FSections.begin(); It != FSections.end(); ++It)
    if (SameText(It->Name, Section)) {
      // Erasing invalidates It, so the loop must end here.
      FSections.erase(It);
      return;
    }
}

bool TIniFile::UpdateFile() {
  std::ostringstream Text;
  for (const TSection& S : FSections) {
    Text << '[' << S.Name << "]\n";
    for (const auto& Pair : S.Values)
      Text << Pair.first << '=' << Pair.second << '\n';
    Text << '\n';
  }
  // The folders must exist before the new file can be written next to the old one.
  if (!ForceParentFolders(FFileName))
    return false;
  return ReplaceFile(FFileName, Text.str());
}

std::string ConfigFileName(const std::string& Folder, const std::string& Name,
                           const std::string& Beside) {
  for (const std::string& Base : {UserConfigFolder(), std::string("/etc/xdg")}) {
    const std::string File = Base + "/" + Folder + "/" + Name;
    struct stat Info;
    if (stat(File.c_str(), &Info) == 0 && S_ISREG(Info.st_mode))
      return File;
  }
  // An empty Beside leaves the bare Name, which is relative to the current folder.
  return (Beside.empty() || Beside.back() == '/' ? Beside : Beside + "/") + Name;
}

std::string SettingsFileName(uintptr_t Root, const std::string& Key) {
  const std::string Base = Root == HKEY_LOCAL_MACHINE ? "/etc/xdg" : UserConfigFolder();
  // Each part of the key becomes a folder; empty, "." and ".." parts are dropped so that a key
  // can never lead outside the settings folder.
  std::string Path = Base;
  std::string Part;
  std::istringstream Parts(Key);
  bool Any = false;
  while (std::getline(Parts, Part, '\\')) {
    // A slash inside a part must not add a folder level: "a/b" becomes the single name "a_b".
    for (char& Ch : Part)
      if (Ch == '/')
        Ch = '_';
    if (Part.empty() || Part == "." || Part == "..")
      continue;
    // With user folder "/home/u/.config", the key "Software\Maker\Product" ends as
    // "/home/u/.config/Software/Maker/Product.ini".
    Path += "/" + Part;
    Any = true;
  }
  // A key with no usable part still needs a file name.
  if (!Any)
    Path += "/default";
  return Path + ".ini";
}
