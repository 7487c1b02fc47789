/*
 * Holds an flock lock through the open descriptor in FHandle; Unlock gives it up by closing that
 * descriptor.
 */
#include "uFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "uSysError.h"

bool TFileLock::Lock(const std::string& File) {
  Unlock();
  const int Handle = open(File.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Handle < 0) {
    SetLastOSError(errno);
    return false;
  }
  int Result;
  // A signal may interrupt the wait, which then starts again.
  do
    Result = flock(Handle, LOCK_EX);
  while (Result != 0 && errno == EINTR);
  if (Result != 0) {
    // Stored before close, which may change errno.
    SetLastOSError(errno);
    close(Handle);
    return false;
  }
  FHandle = Handle;
  return true;
}

void TFileLock::Unlock() {
  if (FHandle >= 0) {
    close(FHandle);
    FHandle = -1;
  }
}
