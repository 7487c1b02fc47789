#include "uDownloads.h"

#include "../common/CoreApi.h"

std::string DownloadName(const std::string& SuggestedName) {
  if (SuggestedName.empty() || SuggestedName == "qwe_download")
    return "DownloadedFile";
  return SuggestedName;
}

std::string DownloadFileName(const std::string& Folder, const std::string& SuggestedName,
                             bool Overwrite) {
  std::string Path = DownloadName(SuggestedName);
  if (!Folder.empty()) {
    ForceFolders(Folder);
    Path = IncludeSlash(Folder) + Path;
  }
  return Overwrite ? Path : UniqueFileName(Path);
}

std::string DownloadProgressText(const std::string& Path, int64_t Received, int64_t Total) {
  if (Total > 0)
    return Path + " : " + std::to_string(Received * 100 / Total) + "%";
  return Path + " : " + std::to_string(Received) + " bytes received";
}
