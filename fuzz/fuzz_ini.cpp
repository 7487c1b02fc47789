// The ini reader and the settings store's key handling: any file content reads, what is written
// reads back after a save, and no key leads out of the settings folder.
#include "uFuzzCheck.h"
#include "uIniFile.h"
#include "uText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The settings folder of the current user, as the key check sees it: never written to.
const std::string& Folder() {
  static const std::string Name = [] {
    std::string Path = ScratchFolder() + "/fuzz_ini." + std::to_string(getpid());
    setenv("XDG_CONFIG_HOME", Path.c_str(), 1);
    return Path;
  }();
  return Name;
}

// What the reader reads and the writer writes; gone after each execution, since libFuzzer
// ends without running exit handlers.
const std::string& ScratchFile() {
  static const std::string Name =
      ScratchFolder() + "/fuzz_ini." + std::to_string(getpid()) + ".ini";
  return Name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  const uintptr_t Root = Provider.ConsumeBool() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::string Key = Provider.ConsumeRandomLengthString(128);
  const std::string Section = Provider.ConsumeRandomLengthString(16);
  const std::string Name = Provider.ConsumeRandomLengthString(16);
  const std::string Value = Provider.ConsumeRandomLengthString(64);
  const std::string Content = Provider.ConsumeRemainingBytesAsString();

  // The settings file of any key lies below the settings folder of its scope.
  const std::string Base = Root == HKEY_LOCAL_MACHINE ? "/etc/xdg/" : Folder() + "/";
  const std::string Path = SettingsFileName(Root, Key);
  Require(Path.rfind(Base, 0) == 0 && Path.size() > Base.size() + 4, "below the folder");
  Require(Path.compare(Path.size() - 4, 4, ".ini") == 0, "an ini file");
  // Each folder and the file name below the base is a real name: none empty, "." or "..".
  std::string Part;
  std::istringstream Parts(Path.substr(Base.size()));
  while (std::getline(Parts, Part, '/'))
    Require(!Part.empty() && Part != "." && Part != "..", "no part climbs or stays");

  // Any content reads; a value written to a plain section and key reads back after a save.
  const std::string& File = ScratchFile();
  if (std::FILE* Out = std::fopen(File.c_str(), "wb")) {
    std::fwrite(Content.data(), 1, Content.size(), Out);
    std::fclose(Out);
  }
  TIniFile Ini(File);
  (void)Ini.ReadInteger(Section, Name, 0);
  const bool Plain = !Trim(Section).empty() && Trim(Section) == Section &&
                     Section.find_first_of("[]\n\r\f\v") == std::string::npos &&
                     Section[0] != ';' && Section[0] != '#' && !Trim(Name).empty() &&
                     Trim(Name) == Name && Name.find_first_of("=[\n\r") == std::string::npos &&
                     Name[0] != ';' && Name[0] != '#';
  if (Plain) {
    Ini.WriteString(Section, Name, Value);
    Require(Ini.UpdateFile(), "the file is written");
    const TIniFile Again(File);
    std::string Expected = Value;
    for (char& Ch : Expected)
      if (Ch == '\r' || Ch == '\n')
        Ch = ' ';
    Require(Again.ReadString(Section, Name, "absent") == Trim(Expected),
            "a written value reads back");
  }
  std::remove(File.c_str());
  return 0;
}
