#include "uSysPaths.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "uSysError.h"

namespace {

std::string EnvFolder(const char* Name) {
  const char* Value = getenv(Name);
  if (!Value || Value[0] != '/')
    return "";
  std::string Folder = Value;
  while (Folder.size() > 1 && Folder.back() == '/')
    Folder.pop_back();
  return Folder;
}

// Checks that Folder is a real folder of ours that nobody else may enter.
bool IsPrivateFolder(const std::string& Folder, std::string& Error) {
  struct stat Info;
  if (lstat(Folder.c_str(), &Info) != 0) {
    int Code = errno;
    SetLastOSError(Code);
    Error = "Cannot use the folder " + Folder + ": " + SysErrorMessage(Code);
    return false;
  }
  if (S_ISLNK(Info.st_mode)) {
    SetLastOSError(ELOOP);
    Error = "The folder " + Folder + " is a symbolic link; it is not used";
    return false;
  }
  if (!S_ISDIR(Info.st_mode)) {
    SetLastOSError(ENOTDIR);
    Error = Folder + " is not a folder";
    return false;
  }
  if (Info.st_uid != geteuid()) {
    SetLastOSError(EPERM);
    Error = "The folder " + Folder + " belongs to another user; it is not used";
    return false;
  }
  if (Info.st_mode & (S_IRWXG | S_IRWXO)) {
    SetLastOSError(EPERM);
    Error = "Other users have access to the folder " + Folder + "; it is not used";
    return false;
  }
  return true;
}

// Folder below Parent, created with mode 0700 when missing, refused when not private.
std::string MakePrivateFolder(const std::string& Parent, const std::string& Name,
                              std::string& Error) {
  std::string Folder = Parent + "/" + Name;
  if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) {
    int Code = errno;
    SetLastOSError(Code);
    Error = "Cannot create the folder " + Folder + ": " + SysErrorMessage(Code);
    return "";
  }
  if (!IsPrivateFolder(Folder, Error))
    return "";
  Error.clear();
  return Folder;
}

} // namespace

std::string PrivateTempFolder(std::string& Error) {
  // The user's runtime folder is private by definition and nobody else can take a name in it;
  // a name in the shared temporary folder another user could take first, for good.
  std::string Runtime = EnvFolder("XDG_RUNTIME_DIR");
  std::string Ignored;
  if (!Runtime.empty() && IsPrivateFolder(Runtime, Ignored))
    return MakePrivateFolder(Runtime, "webhelm", Error);
  std::string Base = EnvFolder("TMPDIR");
  if (Base.empty())
    Base = "/tmp";
  return MakePrivateFolder(Base, "webhelm-" + std::to_string(geteuid()), Error);
}

std::string PrivateRuntimeFolder(std::string& Error) {
  std::string Runtime = EnvFolder("XDG_RUNTIME_DIR");
  if (!Runtime.empty()) {
    std::string Ignored;
    if (IsPrivateFolder(Runtime, Ignored)) {
      Error.clear();
      return Runtime;
    }
  }
  return MakePrivateFolder("/tmp", "kvrun-" + std::to_string(geteuid()), Error);
}

std::string ModuleFileName(const void* Address) {
  Dl_info Info;
  if (dladdr(Address, &Info) == 0 || !Info.dli_fname || !Info.dli_fname[0]) {
    SetLastOSError(ENOENT);
    return "";
  }
  // The main program is reported by the name it was started with, which may be relative.
  if (Info.dli_fname[0] != '/')
    return ExecutableFileName();
  char Resolved[PATH_MAX];
  if (realpath(Info.dli_fname, Resolved))
    return Resolved;
  return Info.dli_fname;
}

std::string ExecutableFileName() {
  char Buffer[PATH_MAX];
  ssize_t Length = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
  if (Length <= 0) {
    SetLastOSError(errno);
    return "";
  }
  return std::string(Buffer, static_cast<size_t>(Length));
}

bool RemoveOwnFile(const std::string& File) {
  struct stat Info;
  if (lstat(File.c_str(), &Info) != 0 || Info.st_uid != getuid() ||
      !(S_ISREG(Info.st_mode) || S_ISSOCK(Info.st_mode)))
    return false;
  return unlink(File.c_str()) == 0;
}
