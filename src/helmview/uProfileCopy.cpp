/*
 * Gives one process a private working copy of the browser profile and later brings its changes
 * back to the stored one. Take and GiveBack both take the same lock file and are tied by a counter
 * kept beside the profile: Take remembers it, GiveBack compares it. An unchanged counter lets
 * GiveBack swap the folders by renaming; a changed one sends it through MergeCookies and
 * MergeLocalStorage, which compare the base saved by Take with the worked copy and apply the
 * difference to the stored profile. Take has to come first, since it sets the paths the other
 * methods build on.
 */
#include "uProfileCopy.h"

#include "../platform/uFileLock.h"
#include "../platform/uProcess.h"
#include "../platform/uSysError.h"

#include <QCoreApplication>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The same folder name is used below the CEF folder and below a session's own folder, so that
// GiveBack can rename one into the place of the other.
constexpr const char* StoredName = "User Data";
constexpr const char* CookiesName = "Cookies";
constexpr const char* LocalStorageName = "Local Storage/leveldb";

fs::path LockFile(const fs::path& CEFFolder) {
  return CEFFolder / "profile.lock";
}
fs::path GenerationFile(const fs::path& CEFFolder) {
  return CEFFolder / "profile.generation";
}

// How many copies were given back so far; 0 before the first.
uint64_t ReadGeneration(const fs::path& CEFFolder) {
  std::ifstream In(GenerationFile(CEFFolder));
  uint64_t Generation = 0;
  In >> Generation;
  // A missing or unreadable number counts as 0, so a profile that was never given back needs no
  // counter file.
  return In ? Generation : 0;
}

bool WriteGeneration(const fs::path& CEFFolder, uint64_t Generation) {
  std::ofstream Out(GenerationFile(CEFFolder), std::ios::trunc);
  Out << Generation << "\n";
  return bool(Out);
}

// Copies the files and folders below From to To; links are not followed and not copied.
void CopyTree(const fs::path& From, const fs::path& To, std::error_code& Ec) {
  fs::create_directories(To, Ec);
  if (Ec)
    return;
  for (const auto& Entry : fs::directory_iterator(From, Ec)) {
    // The status of the entry itself, not of what it points to: a link is then neither a directory
    // nor a regular file, and both branches below pass it by.
    const fs::file_status Status = Entry.symlink_status(Ec);
    if (Ec)
      return;
    const fs::path Target = To / Entry.path().filename();
    if (fs::is_directory(Status))
      CopyTree(Entry.path(), Target, Ec);
    else if (fs::is_regular_file(Status))
      fs::copy_file(Entry.path(), Target, fs::copy_options::overwrite_existing, Ec);
    if (Ec)
      return;
  }
}

// The copies of Helmviews that were killed: named after a process that is gone.
void RemoveDeadCopies(const fs::path& Sessions) {
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(Sessions, Ec)) {
    const std::string Name = Entry.path().filename().string();
    // Folders not named like a process id are left alone. At most 10 digits get through, which
    // stoull can hold.
    if (Name.empty() || Name.size() > 10 || Name.find_first_not_of("0123456789") != Name.npos)
      continue;
    if (ProcessGone(static_cast<uint32_t>(std::stoull(Name))))
      fs::remove_all(Entry.path(), Ec);
  }
}

// --- Cookies: the engine's SQLite database --------------------------------------------------

struct TSqlite {
  sqlite3* Db = nullptr;
  // SQLite hands out a handle even when opening fails, and closing a null one does nothing, so
  // this fits every way out of MergeCookies.
  ~TSqlite() { sqlite3_close(Db); }
  bool Exec(const std::string& Sql, std::string& Error) {
    char* Message = nullptr;
    if (sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, &Message) == SQLITE_OK)
      return true;
    // The message is SQLite's own allocation: it is copied into Error before it is freed.
    Error = Message ? Message : sqlite3_errmsg(Db);
    sqlite3_free(Message);
    return false;
  }
  // Column Index of each row of Sql.
  std::vector<std::string> Column(const std::string& Sql, int Index = 0) {
    std::vector<std::string> Values;
    sqlite3_stmt* Statement = nullptr;
    // SQL that cannot be prepared, for instance because a table is missing, looks to the caller
    // like a result without rows.
    if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Statement, nullptr) != SQLITE_OK)
      return Values;
    while (sqlite3_step(Statement) == SQLITE_ROW) {
      const auto* Text = sqlite3_column_text(Statement, Index);
      Values.push_back(Text ? reinterpret_cast<const char*>(Text) : "");
    }
    sqlite3_finalize(Statement);
    return Values;
  }
};

// Makes an SQL string literal by doubling each apostrophe: a path a'b becomes 'a''b'.
std::string Quoted(const std::string& Text) {
  std::string Result = "'";
  for (char Ch : Text)
    Result += Ch == '\'' ? std::string("''") : std::string(1, Ch);
  return Result + "'";
}

// Applies the rows that Work added, changed or removed since Base to Stored. A cookie that was
// only read changes its last access time: that alone is no change.
bool MergeCookies(const fs::path& Base, const fs::path& Work, const fs::path& Stored,
                  std::string& Error) {
  std::error_code Ec;
  if (!fs::exists(Work, Ec))
    return true; // the session never stored a cookie
  // With no stored database there is nothing to merge into, so the session's file is taken over
  // whole.
  if (!fs::exists(Stored, Ec)) {
    fs::copy_file(Work, Stored, Ec);
    if (Ec)
      Error = Ec.message();
    return !Ec;
  }
  TSqlite Sql;
  // Attached databases open as the main one does: a base that does not exist is made, empty.
  if (sqlite3_open_v2(Stored.c_str(), &Sql.Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    Error = sqlite3_errmsg(Sql.Db);
    return false;
  }
  // Three databases on one connection: main is the stored one, w the session's, b the base.
  // Attaching comes before BEGIN, as SQLite does not attach inside a transaction.
  if (!Sql.Exec("ATTACH " + Quoted(Work.string()) + " AS w; ATTACH " + Quoted(Base.string()) +
                    " AS b;",
                Error))
    return false;
  const auto Version = [&](const char* Schema) {
    const auto Rows =
        Sql.Column(std::string("SELECT value FROM ") + Schema + ".meta WHERE key = 'version'");
    return Rows.empty() ? std::string() : Rows.front();
  };
  // The rows are copied with SELECT *, by column position, so both databases need the same layout.
  // A version that cannot be read counts as a mismatch.
  if (Version("main").empty() || Version("main") != Version("w")) {
    Error = "the cookie databases are of different versions";
    return false;
  }
  // Column 1 of table_info is the column's name. Same then compares all columns but the access
  // time, and uses IS because = would never find two NULLs equal.
  const std::vector<std::string> Columns = Sql.Column("PRAGMA w.table_info(cookies)", 1);
  std::string Same, Key = "host_key, top_frame_site_key, name, path";
  for (const std::string& Name : Columns)
    if (Name != "last_access_utc")
      Same += (Same.empty() ? "" : " AND ") + ("b.cookies." + Name + " IS w.cookies." + Name);
  // A base without cookies gets an empty table, so nothing is deleted and each session row counts
  // as new. Otherwise, with base A=1, B=2, C=3 and session A=1, B=5, D=4, C is deleted and B and D
  // are written, while A keeps whatever another session gave it. If a statement fails, COMMIT is
  // not reached and closing the connection rolls the changes back.
  return Sql.Exec("CREATE TABLE IF NOT EXISTS b.cookies AS SELECT * FROM w.cookies WHERE 0;"
                  "BEGIN;"
                  "DELETE FROM main.cookies WHERE (" +
                      Key + ") IN (SELECT " + Key + " FROM b.cookies EXCEPT SELECT " + Key +
                      " FROM w.cookies);"
                      "INSERT OR REPLACE INTO main.cookies SELECT * FROM w.cookies WHERE NOT "
                      "EXISTS (SELECT 1 FROM b.cookies WHERE " +
                      Same + ");COMMIT;",
                  Error);
}

// --- Local storage: the engine's LevelDB database -------------------------------------------

bool ReadAll(const fs::path& Folder, std::map<std::string, std::string>& Pairs,
             std::string& Error) {
  std::error_code Ec;
  if (!fs::exists(Folder, Ec))
    return true;
  leveldb::DB* Raw = nullptr;
  // Opening takes LevelDB's lock on the folder and may write to it, so this is used on the
  // session's own two copies, after the engine has let go of them. The default options create
  // nothing: a folder without a database is an error.
  const leveldb::Status Status = leveldb::DB::Open(leveldb::Options(), Folder.string(), &Raw);
  if (!Status.ok()) {
    Error = Status.ToString();
    return false;
  }
  std::unique_ptr<leveldb::DB> Db(Raw);
  std::unique_ptr<leveldb::Iterator> It(Db->NewIterator(leveldb::ReadOptions()));
  for (It->SeekToFirst(); It->Valid(); It->Next())
    Pairs[It->key().ToString()] = It->value().ToString();
  if (!It->status().ok()) {
    Error = It->status().ToString();
    return false;
  }
  return true;
}

bool MergeLocalStorage(const fs::path& Base, const fs::path& Work, const fs::path& Stored,
                       std::string& Error) {
  std::map<std::string, std::string> Before, After;
  if (!ReadAll(Base, Before, Error) || !ReadAll(Work, After, Error))
    return false;
  // The batch collects the difference and is applied as one: with a=1, b=2 before and b=3, c=4
  // after, it puts b and c and deletes a.
  leveldb::WriteBatch Batch;
  for (const auto& [Key, Value] : After) {
    const auto It = Before.find(Key);
    if (It == Before.end() || It->second != Value)
      Batch.Put(Key, Value);
  }
  for (const auto& [Key, Value] : Before)
    if (!After.count(Key))
      Batch.Delete(Key);
  // Even an empty batch has a header, so its size is compared with that of a fresh one. Without
  // changes the stored database is not opened at all.
  if (Batch.ApproximateSize() <= leveldb::WriteBatch().ApproximateSize())
    return true;
  std::error_code Ec;
  // LevelDB makes just the last folder of a path, and this one is two levels deep. A failure here
  // shows when the database is opened.
  fs::create_directories(Stored, Ec);
  leveldb::Options Options;
  Options.create_if_missing = true;
  leveldb::DB* Raw = nullptr;
  leveldb::Status Status = leveldb::DB::Open(Options, Stored.string(), &Raw);
  if (Status.ok()) {
    std::unique_ptr<leveldb::DB> Db(Raw);
    leveldb::WriteOptions Sync;
    // The changes must be on disk before GiveBack removes the session's copy of them.
    Sync.sync = true;
    Status = Db->Write(Sync, &Batch);
  }
  if (!Status.ok())
    Error = Status.ToString();
  return Status.ok();
}

} // namespace

bool TProfileCopy::Take(const std::string& CEFFolder, std::string& Error) {
  FCEFFolder = CEFFolder;
  const fs::path Cef(CEFFolder), Sessions = Cef / "sessions";
  FOwnFolder = (Sessions / std::to_string(QCoreApplication::applicationPid())).string();
  std::error_code Ec;
  fs::create_directories(Sessions, Ec);
  TFileLock Lock;
  if (Ec || !Lock.Lock(LockFile(Cef).string())) {
    Error = "The browser profile cannot be locked: " +
            (Ec ? Ec.message() : SysErrorMessage(GetLastOSError()));
    return false;
  }
  RemoveDeadCopies(Sessions);
  const fs::path Own(FOwnFolder), Stored = Cef / StoredName;
  // RemoveDeadCopies keeps such a folder, because its number now belongs to this running process.
  fs::remove_all(Own, Ec); // left by an earlier process of this id
  // The copy to work on, and what it started from (the base of the merge) of the data that is
  // merged.
  fs::create_directories(Own / "base", Ec);
  if (!Ec && fs::exists(Stored, Ec))
    CopyTree(Stored, Own / StoredName, Ec);
  else if (!Ec)
    fs::create_directories(Own / StoredName, Ec);
  if (!Ec && fs::exists(Stored / CookiesName))
    fs::copy_file(Stored / CookiesName, Own / "base" / CookiesName, Ec);
  if (!Ec && fs::exists(Stored / LocalStorageName))
    CopyTree(Stored / LocalStorageName, Own / "base" / LocalStorageName, Ec);
  if (Ec) {
    Error = "The browser profile cannot be copied: " + Ec.message();
    // Comes after Error is built, since it overwrites Ec.
    fs::remove_all(Own, Ec);
    return false;
  }
  // Read under the lock that covered the copying, so the number belongs to exactly the state that
  // was copied.
  FGeneration = ReadGeneration(Cef);
  return true;
}

std::string TProfileCopy::Folder() const {
  return (fs::path(FOwnFolder) / StoredName).string();
}

std::string TProfileCopy::CookiesFile() const {
  return (fs::path(Folder()) / CookiesName).string();
}

// Lies beside the copy's "User Data", not in it, so the cache does not move into the stored
// profile when the folders are swapped.
std::string TProfileCopy::CacheFolder() const {
  return (fs::path(FOwnFolder) / "cache").string();
}

bool TProfileCopy::GiveBack(std::string& Report) {
  Report.clear();
  const fs::path Cef(FCEFFolder), Own(FOwnFolder), Stored = Cef / StoredName;
  TFileLock Lock;
  if (!Lock.Lock(LockFile(Cef).string())) {
    Report = "The browser profile cannot be locked, so what this session stored is lost: " +
             SysErrorMessage(GetLastOSError());
    // The copy stays on disk here; a later Take removes it once this process is gone.
    return false;
  }
  const uint64_t Generation = ReadGeneration(Cef);
  std::error_code Ec;
  bool Kept = true;
  if (Generation == FGeneration) {
    // Nobody gave back meanwhile: the copy is the newest profile, whole.
    const fs::path Old = Own / "old";
    // A folder cannot be renamed onto one that has content, so the stored profile moves aside
    // first. It goes into the session's folder and is removed with it at the end.
    if (fs::exists(Stored, Ec))
      fs::rename(Stored, Old, Ec);
    if (!Ec) {
      fs::rename(Own / StoredName, Stored, Ec);
      if (Ec) {
        // A separate error code, so that Ec still holds the reason for the report.
        std::error_code Ignored;
        fs::rename(Old, Stored, Ignored);
      }
    }
    if (Ec) {
      Report = "The browser profile cannot be replaced, so what this session stored is lost: " +
               Ec.message();
      Kept = false;
    }
  } else {
    std::string Error;
    if (!MergeCookies(Own / "base" / CookiesName, Own / StoredName / CookiesName,
                      Stored / CookiesName, Error)) {
      Report = "The cookies this session stored cannot be kept: " + Error;
      Kept = false;
    }
    // Tried even when the cookies failed: the two merges do not depend on each other, and the
    // report can carry both errors.
    if (!MergeLocalStorage(Own / "base" / LocalStorageName, Own / StoredName / LocalStorageName,
                           Stored / LocalStorageName, Error)) {
      Report += std::string(Report.empty() ? "" : "\n") +
                "The local storage this session kept cannot be kept: " + Error;
      Kept = false;
    }
  }
  // Counted up even after a failure, since one of the merges may have changed the stored profile.
  // If two sessions took their copies at 4, the first finds 4, swaps and writes 5; the second
  // finds 5 and merges instead of replacing what the first gave back.
  if (!WriteGeneration(Cef, Generation + 1)) {
    Report += std::string(Report.empty() ? "" : "\n") +
              "The browser profile cannot record this give-back: a session that runs now may "
              "replace what this one kept";
    Kept = false;
  }
  fs::remove_all(Own, Ec);
  return Kept;
}
