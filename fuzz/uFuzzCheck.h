#pragma once
// What every fuzz target shares: a property check that stops the run whatever NDEBUG says, so
// that libFuzzer keeps the input that broke it; and a scratch folder for the targets that read
// files, in memory where the system has one, since a disk write per execution is most of a run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline void Require(bool Holds, const char* Property) {
  if (Holds)
    return;
  std::fprintf(stderr, "fuzz: property broken: %s\n", Property);
  std::abort();
}

// "/dev/shm" when it is a folder, else "/tmp".
inline const std::string& ScratchFolder() {
  static const std::string Folder = [] {
    struct stat Info;
    return stat("/dev/shm", &Info) == 0 && S_ISDIR(Info.st_mode) ? std::string("/dev/shm")
                                                                 : std::string("/tmp");
  }();
  return Folder;
}
