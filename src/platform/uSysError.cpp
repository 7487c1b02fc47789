/*
 * Keeps one error number per thread, apart from errno, so later system calls do not disturb it.
 */
#include "uSysError.h"

#include <cstring>

namespace {
thread_local int LastOSError = 0;
}

int GetLastOSError() {
  return LastOSError;
}

void SetLastOSError(int Code) {
  LastOSError = Code;
}

std::string SysErrorMessage(int Code) {
  char Buffer[512];
  // The GNU form returns either Buffer or a static text.
  const char* Text = strerror_r(Code, Buffer, sizeof Buffer);
  std::string Result = Text ? Text : "";
  // glibc words an unlisted number as "Unknown error 9999".
  if (Result.rfind("Unknown error", 0) == 0)
    return "";
  for (char& Ch : Result)
    if (Ch == '\r' || Ch == '\n')
      Ch = ' ';
  return Result;
}
