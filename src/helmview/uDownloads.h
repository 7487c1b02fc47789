#pragma once
// Where a download is saved and how its progress reads in the status bar.
#include <cstdint>
#include <string>

// The name a download is saved under: the suggested name, "DownloadedFile" when there is none
// (the engine's placeholder "qwe_download" counts as none).
std::string DownloadName(const std::string& SuggestedName);

// The path a download is saved to: Folder (created with its missing parents; a failure shows
// later as a cancelled download) + "/" + DownloadName, or the name alone when Folder is empty
// (the current folder). Without Overwrite the first free "name(n).ext" when the path is taken.
std::string DownloadFileName(const std::string& Folder, const std::string& SuggestedName,
                             bool Overwrite);

// "<path> : <n>%" when the size is known, else "<path> : <bytes> bytes received".
std::string DownloadProgressText(const std::string& Path, int64_t Received, int64_t Total);
