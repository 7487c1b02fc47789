/*
 * Gives the tests of a suite one fixture server and one locked client session, plus helpers that
 * look at the exchange with Helmview from outside. Suite set-up starts the server before the
 * session, and tear-down removes them in reverse order. SetUp then checks both before each test,
 * so a failed start shows up there. The helpers read the command file, the answer files and the
 * process's command line from disk and from /proc.
 */
#include "uSessionTestKit.h"

#include "AFPlugin.h"
#include "CoreApi.h"
#include "uExchange.h"
#include "uFakeHost.h"
#include "uOwnTempFolder.h"
#include "uSimpleCrypt.h"
#include "uSysPaths.h"
#include "uWideText.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const auto* const OwnTemp =
    ::testing::AddGlobalTestEnvironment(new TOwnTempFolder("kv-session-program"));

} // namespace

std::string HelmviewFolder() {
  return fs::path(ExecutableFileName()).parent_path().string();
}

bool RawCommand(TCEFObject& Session, const std::string& Bytes, bool Encipher, int TimeoutMs) {
  // SendRaw gets whole seconds, rounded up so that a short timeout does not become zero: 1 ms
  // gives 1, 1500 ms gives 2.
  return Session.SendRaw(Bytes, Encipher, (TimeoutMs + 999) / 1000);
}

std::string SentCommand(const TCEFObject& Session) {
  std::string Data, Text, Error;
  uint32_t Seq = 0;
  if (!DecryptFromFile(CommandFileName(TempFolder(), Session.CEFWin()), Data, Error) ||
      !DecodeCommand(Data, Seq, Text))
    return "<none>";
  return Text;
}

std::vector<std::string> AnswerFilesLeft(HWND CEFWin) {
  const std::string Prefix = AnswerFilePrefix(TempFolder(), CEFWin);
  std::vector<std::string> Files;
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(TempFolder(), Ec)) {
    const std::string Name = Entry.path().string();
    if (Name.starts_with(Prefix) && Name.ends_with(".out.exch"))
      Files.push_back(Name);
  }
  return Files;
}

HWND ClientWindowOf(const TCEFObject& Session) {
  // The kernel separates the arguments in cmdline with NUL bytes, so the second read yields the
  // window handle in decimal. If the process is gone, Window stays empty and the result is 0.
  std::ifstream In("/proc/" + std::to_string(Session.ProcessId()) + "/cmdline", std::ios::binary);
  std::string Program, Window;
  std::getline(In, Program, '\0');
  std::getline(In, Window, '\0');
  return static_cast<HWND>(std::strtoull(Window.c_str(), nullptr, 10));
}

TFixtureServer* TSessionTest::Server = nullptr;
TCEFObject* TSessionTest::Session = nullptr;

void TSessionTest::SetUpTestSuite() {
  Server = new TFixtureServer;
  // Session stays null here, which SetUp turns into a failure of the test.
  if (!Server->Start())
    return;
  Session = new TCEFObject(HelmviewFolder());
  if (Session->WaitForReady())
    Session->CEFLock(true);
}

void TSessionTest::TearDownTestSuite() {
  // Read before the delete, because the wait below needs the id once the session object is gone.
  const uint32_t Pid = Session ? Session->ProcessId() : 0;
  delete Session;
  Session = nullptr;
  // Gone before the program's temporary folder is removed from under it.
  if (Pid != 0)
    WaitUntil([Pid] { return !ProcessAlive(Pid); }, 10000, PauseWithMessages);
  delete Server;
  Server = nullptr;
}

void TSessionTest::SetUp() {
  ASSERT_NE(Server->Port(), 0) << Server->LastError();
  ASSERT_NE(Session, nullptr);
  ASSERT_TRUE(Session->IsRunning()) << Session->LastError();
  ASSERT_TRUE(Session->IsInitialized()) << Session->LastError();
}

void StartTaskValueHost() {
  static TAFPlugin Plugin;
  static const TAFAppInfo Host = FakeAppInfo(u"7.5");
  Plugin.Initialize(Host);
}

std::string TaskValue(uint32_t TaskID, const std::string& Name) {
  return FakeHost.PrivateValues[{TaskID, Name}];
}
