#pragma once
// What the session tests share: where Helmview is, private temporary folders, a raw command
// sent past the client's own checks, and the real format and size of an image file.
#include "uCEFClass.h"
#include "uFixtureServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The folder of Helmview: the folder of the running test program (<build>/bin).
std::string HelmviewFolder();

// A fresh folder below the system temporary folder, removed with everything in it.
class TTempFolder {
public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& Path() const { return FPath; }
  // Path + "/" + Name.
  std::string File(const std::string& Name) const { return FPath + "/" + Name; }

private:
  std::string FPath;
};

// A suite whose tests share one fixture server and one ready, locked session.
class TSessionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  static std::string Url(const std::string& Path) { return Server->Url(Path); }
  static void OpenPage(const std::string& Path) {
    ASSERT_TRUE(Session->Open(Url(Path))) << Path << ": " << Session->LastError();
  }
  static TFixtureServer* Server;
  static TCEFObject* Session;
};

// Writes Bytes as the session's command file (enciphered when Encipher), announces it to
// Helmview and keeps the queue moving until an answer arrives whose text differs from the
// session's current Response, or TimeoutMs pass. True when such an answer arrived; it is then
// the session's Response. The caller makes sure that the expected answer differs from the
// current one (a FRAMECOUNT before does that for texts that are not numbers).
bool RawCommand(TCEFObject& Session, const std::string& Bytes, bool Encipher, int TimeoutMs);
// The text of the last command in the session's command file, its number left out; "<none>"
// when the file holds no well-formed command.
std::string SentCommand(const TCEFObject& Session);
// Answer files of the Helmview window CEFWin still in the exchange folder.
std::vector<std::string> AnswerFilesLeft(HWND CEFWin);

// Keeps the queue moving until Check() holds or TimeoutMs pass; the last Check().
template <typename F> bool WaitUntil(F Check, int TimeoutMs) {
  for (int Waited = 0; Waited < TimeoutMs; Waited += 20) {
    if (Check())
      return true;
    PauseWithMessages(20);
  }
  return Check();
}

struct TImageInfo {
  std::string Format; // "BMP", "JPEG", "PNG", "GIF" or "" when unknown
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 0; // BMP only
};
// Reads the kind and dimensions from the file's own headers, not from its name.
TImageInfo ReadImageInfo(const std::string& FileName);

std::string ReadWholeFile(const std::string& FileName);
bool FileExists(const std::string& FileName);
// True while a process with this id exists (a zombie counts as gone).
bool ProcessAlive(uint32_t Pid);

// Starts the plug-in framework in this test program once, with a small host that keeps task
// values in memory (what the task session store records) and drops log lines.
void StartTaskValueHost();
// The task value Name of the task as the host keeps it ("" when never set).
std::string TaskValue(uint32_t TaskID, const std::string& Name);
