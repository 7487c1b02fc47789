#pragma once
// What the session tests share: where Helmview is, a raw command sent past the client's own
// checks, and a host that keeps task values.
#include "uCEFClass.h"
#include "uFixtureServer.h"
#include "uImageInfo.h"
#include "uTempFolder.h"
#include "uTestFiles.h"
#include "uWaitUntil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The folder of Helmview: the folder of the running test program (<build>/bin).
std::string HelmviewFolder();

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
// The client's hidden window: Helmview's first argument.
HWND ClientWindowOf(const TCEFObject& Session);
// Answer files of the Helmview window CEFWin still in the exchange folder.
std::vector<std::string> AnswerFilesLeft(HWND CEFWin);

// Starts the plug-in framework in this test program once, with the fake host (it keeps task
// values in memory: what the task session store records).
void StartTaskValueHost();
// The task value Name of the task as the host keeps it ("" when never set).
std::string TaskValue(uint32_t TaskID, const std::string& Name);
