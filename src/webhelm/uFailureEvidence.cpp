/*
 * Makes one new folder for a failed step and fills it from the live session, one file after
 * another. The name is put together first, then the folder is claimed, and without a folder
 * nothing else is tried. After that each file stands for itself: one that cannot be fetched or
 * written adds a sentence to Problems and the next is still attempted. Text goes through an
 * exclusive create here, while the picture is written by Helmview and has its mode set afterwards.
 */
#include "uFailureEvidence.h"

#include "../platform/uIniFile.h"
#include "CoreApi.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t TASK_NAME_CHARS = 40;

// The name is cut to 40 bytes first and then cleaned byte by byte, so "Pay bill/2" becomes
// "Pay_bill_2" and a two-byte UTF-8 letter becomes two underscores. An empty name also passes the
// dots-only test below and gets the task ID instead.
std::string FileNameOfTask(const TStepFailure& Failure) {
  std::string Name;
  for (char C : Failure.TaskName.substr(0, TASK_NAME_CHARS)) {
    const bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                       C == '.' || C == '_' || C == '-';
    Name += Plain ? C : '_';
  }
  // "." and ".." are no names of a folder of our own.
  if (Name.find_first_not_of('.') == std::string::npos)
    Name = "task" + std::to_string(Failure.TaskID);
  return Name;
}

std::string UtcStamp() {
  const auto Now = std::chrono::system_clock::now();
  const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
  // The remainder keeps only the part within the second. It is printed with three digits, 7 as
  // ".007Z", so that folder names sorted as text are also in order of time.
  const auto Ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()).count() % 1000;
  std::tm Utc{};
  gmtime_r(&Seconds, &Utc);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y%m%dT%H%M%S", &Utc);
  char Millis[8];
  std::snprintf(Millis, sizeof Millis, ".%03dZ", static_cast<int>(Ms));
  return std::string(Text) + Millis;
}

// A new private folder below Root; never an existing one, so nothing of another failure (or
// another user) is mixed in.
bool MakeFailureFolder(const std::string& Root, const std::string& Name, std::string& Folder,
                       std::string& Problem) {
  if (!ForceFolders(Root)) {
    Problem = "Can't create folder \"" + Root + "\": " + LastErrorText();
    return false;
  }
  const std::string Base = IncludeSlash(Root) + Name;
  // The first try uses the plain name, later ones add "-2" up to "-99". mkdir tests and creates in
  // one step, so two processes can't both take the same folder. Only a name already taken is worth
  // another try; any other error ends the loop.
  for (int Try = 1; Try < 100; ++Try) {
    Folder = Try == 1 ? Base : Base + "-" + std::to_string(Try);
    if (mkdir(Folder.c_str(), 0700) == 0)
      return true;
    if (errno != EEXIST)
      break;
  }
  // The message needs the path last tried, so Folder is emptied only after it is built.
  Problem = "Can't create folder \"" + Folder + "\": " + LastErrorText();
  Folder.clear();
  return false;
}

// A new file of the user's alone; never through a link.
bool WritePrivateFile(const std::string& FileName, const std::string& Text) {
  // The mode is given at creation, so there is no moment at which others could open the file.
  // O_EXCL makes an existing name an error instead of overwriting it.
  const int Handle =
      open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Handle < 0)
    return false;
  size_t Done = 0;
  // write may take fewer bytes than it was given, so the loop goes on from Done. An empty text
  // skips the loop and leaves an empty file, which counts as success.
  while (Done < Text.size()) {
    const ssize_t Written = write(Handle, Text.data() + Done, Text.size() - Done);
    if (Written < 0 && errno == EINTR)
      continue;
    if (Written <= 0)
      break;
    Done += static_cast<size_t>(Written);
  }
  const bool Ok = Done == Text.size();
  // close stands first so that the handle is released even after a short write. Its own result
  // counts too, since some write errors are reported only there.
  return close(Handle) == 0 && Ok;
}

} // namespace

std::string EvidenceRoot(const std::string& AppFolder) {
  // getenv gives null only for a variable that is not set, so one set to nothing still wins over
  // the ini file and turns evidence off.
  if (const char* Set = std::getenv(EVIDENCE_ENVIRONMENT))
    return Set;
  const TIniFile Ini(ConfigFileName("webhelm", "CEFConfig.ini", AppFolder));
  return Ini.ReadString("evidence", "folder", "");
}

void SaveFailureEvidence(TCEFObject& Session, const std::string& Root, const TStepFailure& Failure,
                         std::string& Folder, std::string& Problems) {
  Problems.clear();
  const std::string Name =
      UtcStamp() + "-" + FileNameOfTask(Failure) + "-step" + std::to_string(Failure.StepNum);
  if (!MakeFailureFolder(Root, Name, Folder, Problems))
    return;
  const std::string Base = IncludeSlash(Folder);
  auto Note = [&Problems](const std::string& File, const std::string& Why) {
    Problems += (Problems.empty() ? "" : "\r\n") + File + " was not saved: " + Why;
  };
  auto Write = [&](const char* File, const std::string& Text) {
    if (!WritePrivateFile(Base + File, Text))
      Note(File, LastErrorText());
  };
  // This file needs no answer from Session, so the reason of the failure is kept even when
  // Helmview no longer responds.
  Write("error.txt", Failure.Error + "\n");
  // The console first: a read that times out below would take the page's messages out of
  // Helmview.
  std::vector<std::string> Console;
  // A page without messages gives an empty console.txt; a failed read gives no file but a sentence
  // in Problems.
  if (Session.ConsoleMessages(Console)) {
    std::string Text;
    for (const std::string& Line : Console)
      Text += Line + "\n";
    Write("console.txt", Text);
  } else {
    Note("console.txt", Session.LastError());
  }
  std::string Address;
  if (Session.PageAddress(Address))
    Write("address.txt", Address + "\n");
  else
    Note("address.txt", Session.LastError());
  // Helmview writes the picture into the private folder; it is made private as soon as it is
  // there.
  const std::string Picture = Base + "page.png";
  if (!Session.Snapshot(Picture, SNAPSHOT_PNG, false, true))
    Note("page.png", Session.LastError());
  else if (chmod(Picture.c_str(), 0600) != 0)
    Note("page.png", LastErrorText());
  std::string HTML;
  if (Session.GetHTML(-1, HTML))
    Write("page.html", HTML);
  else
    Note("page.html", Session.LastError());
}
