#include "uDownloads.h"

#include "../common/CoreApi.h"

#include <QFileInfo>
#include <QWebEngineDownloadRequest>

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

TDownloads::TDownloads(const std::string& Folder, QObject* Parent)
    : QObject(Parent), FDownloadFolder(Folder) {}

void TDownloads::SetDownloadDefs(const std::string& Folder, bool Overwrite) {
  FDownloadFolder = Folder;
  FOverwrite = Overwrite;
}

void TDownloads::Accept(QWebEngineDownloadRequest* Download) {
  const QFileInfo Target(QString::fromStdString(
      DownloadFileName(FDownloadFolder, Download->suggestedFileName().toStdString(), FOverwrite)));
  Download->setDownloadDirectory(Target.absolutePath());
  Download->setDownloadFileName(Target.fileName());
  connect(Download, &QWebEngineDownloadRequest::stateChanged, this,
          [this, Download] { DownloadUpdated(Download); });
  connect(Download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, Download] {
    if (Download->state() == QWebEngineDownloadRequest::DownloadInProgress)
      DownloadUpdated(Download);
  });
  Download->accept();
}

void TDownloads::DownloadUpdated(QWebEngineDownloadRequest* Download) {
  const QString Path = Download->downloadDirectory() + "/" + Download->downloadFileName();
  switch (Download->state()) {
  case QWebEngineDownloadRequest::DownloadCompleted:
    FInFileDownloading = false;
    emit StatusText(Path + " completed");
    emit DownloadEnded(QStringLiteral("Download Completed"));
    break;
  case QWebEngineDownloadRequest::DownloadCancelled:
  case QWebEngineDownloadRequest::DownloadInterrupted:
    FInFileDownloading = false;
    emit StatusText(Path + " canceled");
    emit DownloadEnded(QStringLiteral("Download Cancelled"));
    break;
  case QWebEngineDownloadRequest::DownloadInProgress:
    FInFileDownloading = true;
    emit StatusText(QString::fromStdString(DownloadProgressText(
        Path.toStdString(), Download->receivedBytes(), Download->totalBytes())));
    break;
  default:
    break;
  }
}
