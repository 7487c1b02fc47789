/*
 * Decides whether a page's download may start, chooses its file name, follows it to its end and
 * reports what was lost. Refusal applies the folder and count rules, and Accept enters the
 * download in FRunning and starts it. From then on the engine's signals reach DownloadUpdated
 * while a one-second timer enforces the time limits. An entry leaves FRunning through Ended or
 * GiveUp, whichever comes first, and later events find no entry. Losses collect in FLost until
 * TakeReport hands them over, and the journal lists the partial files of running downloads.
 */
#include "uDownloads.h"

#include "../common/CoreApi.h"
#include "../common/uDownloadJournal.h"
#include "../common/uEscapeText.h"
#include "../common/uExchange.h"
#include "../platform/uIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room below the usual 255-byte limit of a name for the counter of a taken name and the engine's
// suffix of the file it writes while the download runs.
constexpr int MaxNameBytes = 200;
// Counted in UTF-16 units with the dot included, so at most 15 characters after the dot.
constexpr int MaxKeptExtension = 16;

// Drops characters from the end of Text until it takes at most Bytes in UTF-8, never leaving half
// a surrogate pair.
QString CutToBytes(QString Text, int Bytes) {
  while (!Text.isEmpty() && Text.toUtf8().size() > Bytes) {
    Text.chop(1);
    if (!Text.isEmpty() && Text.back().isHighSurrogate())
      Text.chop(1);
  }
  return Text;
}

// The file this process has open in Folder under an intermediate name of Name, other than
// those in Taken; empty when there is none (yet). The engine writes downloads in this process.
QString OpenIntermediateFile(const QString& Folder, const QString& Name,
                             const std::vector<QString>& Taken) {
  // The links in /proc/self/fd name real paths, so Folder has to be resolved to its real path
  // before comparing. The result is empty when the folder does not exist.
  const QString Canonical = QFileInfo(Folder).canonicalFilePath();
  if (Canonical.isEmpty())
    return {};
  const QFileInfoList Descriptors =
      QDir(QStringLiteral("/proc/self/fd"))
          .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& Descriptor : Descriptors) {
    const QFileInfo File(Descriptor.symLinkTarget());
    const QString Path = File.absoluteFilePath();
    // Descriptors of sockets and pipes have no target in Folder, so this comparison drops them.
    // Taken keeps two downloads with similar names from claiming the same file.
    if (File.absolutePath() == Canonical &&
        IsIntermediateName(File.fileName().toStdString(), Name.toStdString()) &&
        std::find(Taken.begin(), Taken.end(), Path) == Taken.end())
      return Path;
  }
  return {};
}

// The format category covers invisible characters such as U+202E, which reverses the display order
// and can make a name look like another.
bool HasControlCharacters(const QString& Text) {
  for (const QChar C : Text)
    if (C.category() == QChar::Other_Control || C.category() == QChar::Other_Format)
      return true;
  return false;
}

// An owner whose entries this user may trust: itself or root.
bool TrustedOwner(uid_t Owner) {
  return Owner == geteuid() || Owner == 0;
}

// Matches folders like /tmp with mode 1777: everyone may create entries there, but the sticky bit
// lets only an entry's owner, the folder's owner or root rename or remove them.
bool SharedSticky(const struct stat& Info) {
  return S_ISDIR(Info.st_mode) && (Info.st_mode & S_ISVTX) && (Info.st_mode & S_IWOTH);
}

} // namespace

TDownloadLimits ReadDownloadLimits(const std::string& IniFile) {
  const TIniFile Ini(IniFile);
  TDownloadLimits Limits;
  const int MiB = Ini.ReadInteger("downloads", "maxsize", 0);
  const int Seconds = Ini.ReadInteger("downloads", "maxseconds", 0);
  const int PerPage = Ini.ReadInteger("downloads", "maxperpage", 0);
  // Missing, zero and negative settings keep the default limit. The cast comes before the
  // multiplication because 4096 MiB is 4294967296 bytes, more than an int holds.
  if (MiB > 0)
    Limits.MaxBytes = int64_t(MiB) * 1024 * 1024;
  if (Seconds > 0)
    Limits.MaxSeconds = Seconds;
  if (PerPage > 0)
    Limits.MaxPerPage = PerPage;
  return Limits;
}

// Returns the reason for refusing the folder, or the empty text. It walks the path from the root
// one part at a time: for "/tmp/a/b" the owner of "/tmp" does not matter, but "a" and "b" must
// both belong to this user or root, because they lie below a shared sticky folder.
std::string UnsafeDownloadFolder(const std::string& Folder) {
  if (HasControlCharacters(QString::fromStdString(Folder)))
    return "its name holds control characters";
  QStringList Parts =
      QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(Folder)))
          .split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString Current = QStringLiteral("/");
  bool BelowShared = false;
  for (int Links = 0; !Parts.isEmpty();) {
    struct stat Parent {};
    if (lstat(QFile::encodeName(Current).constData(), &Parent) != 0)
      return {};
    // Once set, this holds for all deeper parts, not just for the entry directly inside the shared
    // folder.
    BelowShared = BelowShared || SharedSticky(Parent);
    const QString Next = QDir::cleanPath(Current + QLatin1Char('/') + Parts.takeFirst());
    struct stat Info {};
    // lstat looks at a link itself, so the owner of the link is checked before it is followed.
    if (lstat(QFile::encodeName(Next).constData(), &Info) != 0)
      return {}; // the rest is created by this user
    if (BelowShared && !TrustedOwner(Info.st_uid))
      return (S_ISLNK(Info.st_mode) ? "the link " : "the folder ") + Next.toStdString() +
             " belongs to another user (uid " + std::to_string(Info.st_uid) +
             ") in a folder every user may write to";
    if (S_ISLNK(Info.st_mode)) {
      // Links that point at each other would otherwise keep the walk going for ever.
      if (++Links > 40)
        return "its path holds too many links";
      const QString Target = QFileInfo(Next).symLinkTarget();
      // The target comes back as an absolute path, so its parts go in front of the remaining ones
      // and the walk restarts at the root. BelowShared is cleared because the folders on the new
      // path decide it afresh.
      Parts = QDir::cleanPath(Target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + Parts;
      Current = QStringLiteral("/");
      BelowShared = false;
      continue;
    }
    Current = Next;
  }
  return {};
}

// Reduces a suggested name to one plain file name: "..\docs\.notes.txt" becomes "notes.txt".
// Folders are cut off, control and format characters become "_", and leading dots go, so the file
// is not hidden.
std::string DownloadName(const std::string& SuggestedName) {
  QString Name = QString::fromStdString(SuggestedName);
  Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QStringList Parts = Name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  Name = Parts.isEmpty() ? QString() : Parts.last();
  for (QChar& C : Name) {
    const QChar::Category Kind = C.category();
    if (Kind == QChar::Other_Control || Kind == QChar::Other_Format)
      C = QLatin1Char('_');
  }
  Name = Name.trimmed();
  // Trimming after each dot also handles names like ". .profile". A name of only dots ends up
  // empty and gets the fallback below.
  while (Name.startsWith(QLatin1Char('.')))
    Name = Name.mid(1).trimmed();
  if (Name.toUtf8().size() > MaxNameBytes) {
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString Ext =
        Dot > 0 && Name.size() - Dot <= MaxKeptExtension ? Name.mid(Dot) : QString();
    // The extension's bytes are taken off the limit first. 300 letters plus ".pdf" become 196
    // letters plus ".pdf", exactly 200 bytes.
    Name =
        CutToBytes(Name.left(Name.size() - Ext.size()), MaxNameBytes - int(Ext.toUtf8().size())) +
        Ext;
  }
  if (Name.isEmpty() || Name == QLatin1String("qwe_download"))
    return "DownloadedFile";
  return Name.toStdString();
}

std::string DownloadFileName(const std::string& Folder, const std::string& SuggestedName,
                             bool Overwrite) {
  std::string Path = DownloadName(SuggestedName);
  // The folder is created and joined before UniqueFileName runs, since the name has to be free in
  // that folder. With an empty Folder the path stays relative to the current folder.
  if (!Folder.empty()) {
    ForceFolders(Folder);
    Path = IncludeSlash(Folder) + Path;
  }
  return Overwrite ? Path : UniqueFileName(Path);
}

std::string DownloadProgressText(const std::string& Path, int64_t Received, int64_t Total) {
  // The engine gives no positive total when the size is unknown, so bytes are shown instead. The
  // division rounds down: 999 of 1000 bytes is 99%.
  if (Total > 0)
    return Path + " : " + std::to_string(Received * 100 / Total) + "%";
  return Path + " : " + std::to_string(Received) + " bytes received";
}

TDownloads::TDownloads(const std::string& Folder, QObject* Parent)
    : QObject(Parent), FDownloadFolder(Folder) {
  FStallWatch.setInterval(1000);
  connect(&FStallWatch, &QTimer::timeout, this, &TDownloads::StallWatchTimer);
}

// Applies to downloads accepted later; those already running keep their target.
void TDownloads::SetDownloadDefs(const std::string& Folder, bool Overwrite) {
  FDownloadFolder = Folder;
  FOverwrite = Overwrite;
}

// An empty result means the download may be accepted. A refusal is also added to FLost, so a
// second call for the same download can report it twice. The request itself is neither accepted
// nor cancelled here.
std::string TDownloads::Refusal(QWebEngineDownloadRequest* Download) {
  const std::string Name = DownloadName(Download->suggestedFileName().toStdString());
  std::string Reason;
  const std::string Unsafe =
      FDownloadFolder.empty() ? std::string() : UnsafeDownloadFolder(FDownloadFolder);
  if (!Unsafe.empty())
    Reason =
        "the download folder \"" + EscapeControls(FDownloadFolder) + "\" is refused: " + Unsafe;
  else if (FStartedForPage >= FLimits.MaxPerPage)
    Reason = "the page has started more than " + std::to_string(FLimits.MaxPerPage) +
             " downloads since the task last acted on it";
  else
    return {};
  FLost.push_back(EncodeLostDownload({lkGivenUp, Reason, Name}));
  return "The download of \"" + EscapeControls(Name) + "\" was refused: " + Reason;
}

void TDownloads::Accept(QWebEngineDownloadRequest* Download) {
  ++FStartedForPage;
  const QFileInfo Target(QString::fromStdString(
      DownloadFileName(FDownloadFolder, Download->suggestedFileName().toStdString(), FOverwrite)));
  // Folder and name can only be changed before accept(), which is why accept() comes last, once
  // the signals and the FRunning entry are ready too.
  Download->setDownloadDirectory(Target.absolutePath());
  Download->setDownloadFileName(Target.fileName());
  connect(Download, &QWebEngineDownloadRequest::stateChanged, this,
          [this, Download] { DownloadUpdated(Download); });
  // Running from here on: a status asked before the first progress report must see it.
  TRunning& Entry = FRunning[Download];
  Entry.Path = Target.absoluteFilePath();
  Entry.SinceProgress.start();
  Entry.SinceStart.start();
  FStallWatch.start();
  // The state test leaves a byte count that changes at the very end to stateChanged, so an end is
  // not handled twice.
  connect(Download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, Download] {
    if (Download->state() == QWebEngineDownloadRequest::DownloadInProgress)
      DownloadUpdated(Download);
  });
  Download->accept();
}

void TDownloads::DownloadUpdated(QWebEngineDownloadRequest* Download) {
  const QString Path = Download->downloadDirectory() + "/" + Download->downloadFileName();
  auto It = FRunning.find(Download);
  switch (Download->state()) {
  case QWebEngineDownloadRequest::DownloadCompleted:
    emit StatusText(Path + " completed");
    // Sent before Ended, so receivers hear of this download's end before a possible AllEnded.
    emit DownloadEnded(QString::fromLatin1(NOTICE_DOWNLOAD_COMPLETED));
    Ended(Download);
    break;
  case QWebEngineDownloadRequest::DownloadCancelled:
  case QWebEngineDownloadRequest::DownloadInterrupted:
    // One given up by the stall watch is already reported.
    if (It != FRunning.end()) {
      const QString Reason = Download->state() == QWebEngineDownloadRequest::DownloadInterrupted
                                 ? Download->interruptReasonString()
                                 : QStringLiteral("cancelled");
      FLost.push_back(
          EncodeLostDownload({lkFailed, Reason.toStdString(), It->second.Path.toStdString()}));
    }
    emit StatusText(Path + " canceled");
    emit DownloadEnded(QString::fromLatin1(NOTICE_DOWNLOAD_CANCELLED));
    Ended(Download);
    break;
  case QWebEngineDownloadRequest::DownloadInProgress:
    // The larger of the two counts catches a file announced as too large at once, and one of
    // unknown size as soon as its received bytes pass the limit.
    if (It != FRunning.end() &&
        std::max(Download->receivedBytes(), Download->totalBytes()) > FLimits.MaxBytes) {
      GiveUp(Download,
             "it is larger than the limit of " + std::to_string(FLimits.MaxBytes) + " bytes");
      // GiveUp has removed the entry, so It must not be used after this point.
      break;
    }
    if (It != FRunning.end() && Download->receivedBytes() != It->second.Received) {
      // Only a changed byte count restarts the stall clock; a signal without new data does not.
      It->second.Received = Download->receivedBytes();
      It->second.SinceProgress.start();
    }
    if (It != FRunning.end())
      FindIntermediate(Download, It->second);
    emit StatusText(QString::fromStdString(DownloadProgressText(
        Path.toStdString(), Download->receivedBytes(), Download->totalBytes())));
    break;
  default:
    break;
  }
}

void TDownloads::Ended(QWebEngineDownloadRequest* Download) {
  auto It = FRunning.find(Download);
  if (It == FRunning.end())
    return;
  // Read before the erase, which invalidates It. The journal is rewritten only if this download's
  // file could be in it.
  const bool Journaled = !It->second.Intermediate.isEmpty();
  FRunning.erase(It);
  if (Journaled)
    WriteJournal();
  if (!FRunning.empty())
    return;
  FStallWatch.stop();
  emit AllEnded();
}

void TDownloads::StallWatchTimer() {
  // Collected first and ended after the loop, because GiveUp removes entries from the map being
  // walked.
  std::vector<std::pair<QWebEngineDownloadRequest*, std::string>> Ending;
  for (auto& [Download, Entry] : FRunning) {
    FindIntermediate(Download, Entry);
    // The total time is tested first, so a download that still makes progress ends at MaxSeconds
    // as well.
    if (Entry.SinceStart.hasExpired(int64_t(FLimits.MaxSeconds) * 1000)) {
      Ending.emplace_back(Download, "it took longer than the limit of " +
                                        std::to_string(FLimits.MaxSeconds) + " s");
    } else if (Download->receivedBytes() != Entry.Received) {
      Entry.Received = Download->receivedBytes();
      Entry.SinceProgress.start();
    } else if (Entry.SinceProgress.hasExpired(DownloadStallSeconds * 1000)) {
      Ending.emplace_back(Download,
                          "no data arrived for " + std::to_string(DownloadStallSeconds) + " s");
    }
  }
  for (const auto& [Download, Reason] : Ending)
    GiveUp(Download, Reason);
}

void TDownloads::GiveUp(QWebEngineDownloadRequest* Download, const std::string& Reason) {
  // Taken out before cancel(), so the resulting state change finds no entry and neither records a
  // second loss nor announces AllEnded. The extracted node keeps the path readable, and an entry
  // that is already gone ends the call.
  auto Node = FRunning.extract(Download);
  if (Node.empty())
    return;
  FLost.push_back(EncodeLostDownload({lkGivenUp, Reason, Node.mapped().Path.toStdString()}));
  // The engine removes the file of a cancelled download itself.
  Download->cancel();
  WriteJournal();
  if (FRunning.empty()) {
    FStallWatch.stop();
    emit AllEnded();
  }
}

std::vector<std::string> TDownloads::TakeReport() {
  std::vector<std::string> Lines;
  // Running downloads are listed at every call, losses only once. FLost is emptied before
  // LossesReported goes out, so a receiver sees it already cleared.
  for (const auto& [Download, Entry] : FRunning)
    Lines.push_back("Running|" + Entry.Path.toStdString());
  const bool Lost = !FLost.empty();
  Lines.insert(Lines.end(), FLost.begin(), FLost.end());
  FLost.clear();
  if (Lost)
    emit LossesReported();
  return Lines;
}

void TDownloads::FindIntermediate(QWebEngineDownloadRequest* Download, TRunning& Entry) {
  // The engine may not have opened its file yet, so progress reports and the timer both call this
  // until the file is found. Without a journal the search is not needed.
  if (!Entry.Intermediate.isEmpty() || FJournal.empty())
    return;
  std::vector<QString> Taken;
  for (const auto& [Other, OtherEntry] : FRunning)
    if (!OtherEntry.Intermediate.isEmpty())
      Taken.push_back(OtherEntry.Intermediate);
  Entry.Intermediate =
      OpenIntermediateFile(Download->downloadDirectory(), Download->downloadFileName(), Taken);
  if (!Entry.Intermediate.isEmpty())
    WriteJournal();
}

void TDownloads::WriteJournal() {
  if (FJournal.empty())
    return;
  // The whole list is written anew each time, leaving out downloads whose partial file is not
  // known yet. A failed write is shown as status text and does not stop the downloads.
  std::vector<std::string> Paths;
  for (const auto& [Download, Entry] : FRunning)
    if (!Entry.Intermediate.isEmpty())
      Paths.push_back(Entry.Intermediate.toStdString());
  std::string Error;
  if (!WriteDownloadJournal(FJournal, Paths, Error))
    emit StatusText(QString::fromStdString(Error));
}
