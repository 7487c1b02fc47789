#pragma once
// Downloads saved unattended: where each one is saved, how its progress reads in the status bar,
// and TDownloads, which takes the engine's download requests and reports their course.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QWebEngineDownloadRequest;

// The name a download is saved under, a bare file name whatever the server sent: the last
// component of the suggested name (slash and backslash both separate), control and direction
// characters replaced by "_", blanks at either end and leading dots dropped (no hidden file, no
// "." or ".."), cut to 200 bytes keeping a short extension; "DownloadedFile" when nothing is left
// (the engine's placeholder "qwe_download" counts as nothing).
std::string DownloadName(const std::string& SuggestedName);

// The path a download is saved to, always directly in Folder: Folder (created with its missing
// parents; a failure shows later as a cancelled download) + "/" + DownloadName, or the name alone
// when Folder is empty (the current folder). Without Overwrite the first free "name(n).ext" when
// the path is taken.
std::string DownloadFileName(const std::string& Folder, const std::string& SuggestedName,
                             bool Overwrite);

// "<path> : <n>%" when the size is known, else "<path> : <bytes> bytes received".
std::string DownloadProgressText(const std::string& Path, int64_t Received, int64_t Total);

// A download that receives nothing for this long is given up: live servers and proxies keep a
// connection that carries a file busy (their own idle limits are commonly 30 to 60 s), so a
// silence this long means the file will not come, and the task's end must not wait on it.
constexpr int DownloadStallSeconds = 30;

// What one page may download: a server that trickles a file for ever, or a page that starts
// download after download, must not hold the task or fill the disk. Section "downloads" of
// CEFConfig.ini: maxsize (MiB), maxseconds, maxperpage; 0 or less keeps the default.
struct TDownloadLimits {
  int64_t MaxBytes = int64_t(2048) * 1024 * 1024; // one file
  int MaxSeconds = 600;                           // one download, start to end
  int MaxPerPage = 20; // downloads started between two actions of the task
};
TDownloadLimits ReadDownloadLimits(const std::string& IniFile);

// Why downloads must not go to Folder (made absolute against the current folder), empty when
// they may: below a folder that every user may write to and that keeps its entries to their
// owners (sticky, as /tmp), each part of the path that exists must be a folder or link of this
// user (or of root), not one another user planted there.
std::string UnsafeDownloadFolder(const std::string& Folder);

class TDownloads : public QObject {
  Q_OBJECT
public:
  // Folder: where downloads go until SetDownloadDefs says otherwise.
  explicit TDownloads(const std::string& Folder, QObject* Parent = nullptr);

  // DOWNLOADDEFS: the folder exactly as it arrives (empty: the current folder) and whether an
  // existing file is replaced.
  void SetDownloadDefs(const std::string& Folder, bool Overwrite);
  void SetLimits(const TDownloadLimits& Limits) { FLimits = Limits; }
  // The task has acted on the page (opened an address, clicked): its page may download anew.
  void TaskActed() { FStartedForPage = 0; }
  // Why Download is not to be saved (the folder, or one download too many for the page), with
  // its report line kept for TakeReport; empty when Accept may take it.
  std::string Refusal(QWebEngineDownloadRequest* Download);
  // True while any download runs, from its acceptance to its end.
  bool InFileDownloading() const { return !FRunning.empty(); }
  // One line per running download ("Running|<path>"), then one per download that ended without
  // its file since the last call ("Given up|<reason>|<path>", "Failed|<reason>|<path>").
  std::vector<std::string> TakeReport();
  // True while lost downloads wait for the client to take their report.
  bool HasUnreportedLosses() const { return !FLost.empty(); }
  // Saves Download to its path without asking and follows it to its end. The caller has
  // decided that the download is wanted (one not accepted is dropped by the engine).
  void Accept(QWebEngineDownloadRequest* Download);
  // The journal that lists the engine's intermediate file of each running download, for the
  // client to remove should this program be killed (uDownloadJournal.h).
  void SetJournal(const std::string& Journal) { FJournal = Journal; }

signals:
  // "Download Completed" or "Download Cancelled": the notice for the client.
  void DownloadEnded(const QString& Notice);
  // Progress and end for the status bar.
  void StatusText(const QString& Text);
  // The last running download has ended.
  void AllEnded();
  // The client has taken the report of the lost downloads.
  void LossesReported();

private:
  std::string FDownloadFolder;
  bool FOverwrite = false;
  TDownloadLimits FLimits;
  int FStartedForPage = 0;
  struct TRunning {
    QString Path;
    QString Intermediate; // the file the engine writes, once found
    int64_t Received = 0;
    QElapsedTimer SinceProgress;
    QElapsedTimer SinceStart;
  };
  std::map<QWebEngineDownloadRequest*, TRunning> FRunning;
  std::vector<std::string> FLost; // report lines of downloads that ended without their file
  QTimer FStallWatch;
  std::string FJournal;
  void DownloadUpdated(QWebEngineDownloadRequest* Download);
  void StallWatchTimer();
  // Cancels a running download (the engine removes its partial file) and reports why.
  void GiveUp(QWebEngineDownloadRequest* Download, const std::string& Reason);
  void Ended(QWebEngineDownloadRequest* Download);
  void FindIntermediate(QWebEngineDownloadRequest* Download, TRunning& Entry);
  void WriteJournal();
};
