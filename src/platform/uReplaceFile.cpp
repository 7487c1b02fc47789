/*
 * Builds the new content in a temporary file in the target's own folder, flushes it, then renames
 * it over the target in one step. A failed write, flush, close or rename deletes the temporary
 * file and reports the errno of the first step that failed.
 */
#include "uReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "uSysError.h"

namespace {

bool WriteAll(int Fd, const std::string& Text) {
  size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t Count = write(Fd, Text.data() + Done, Text.size() - Done);
    if (Count < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    Done += static_cast<size_t>(Count);
  }
  return true;
}

} // namespace

bool ReplaceFile(const std::string& FileName, const std::string& Text) {
  std::string TempName = FileName + ".XXXXXX";
  const int Fd = mkstemp(TempName.data());
  if (Fd < 0) {
    SetLastOSError(errno);
    return false;
  }
  struct stat Old;
  if (stat(FileName.c_str(), &Old) == 0) {
    // Only root may give a file away; anyone else's files are their own already.
    if (fchown(Fd, Old.st_uid, Old.st_gid) != 0 && geteuid() == 0) {
      const int Code = errno;
      close(Fd);
      unlink(TempName.c_str());
      SetLastOSError(Code);
      return false;
    }
    // Comes after fchown, because changing the owner can clear the set-id bits that this restores.
    fchmod(Fd, Old.st_mode & 07777);
  }
  bool Ok = WriteAll(Fd, Text) && fsync(Fd) == 0;
  // Saved before close and unlink can overwrite errno; used only when Ok is false.
  int Code = errno;
  if (close(Fd) != 0 && Ok) {
    Ok = false;
    Code = errno;
  }
  if (Ok && rename(TempName.c_str(), FileName.c_str()) != 0) {
    Ok = false;
    Code = errno;
  }
  if (!Ok) {
    unlink(TempName.c_str());
    SetLastOSError(Code);
  }
  return Ok;
}
