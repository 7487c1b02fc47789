#include "uSessionTestKit.h"

#include "AFPlugin.h"
#include "CoreApi.h"
#include "uExchange.h"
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

TTempFolder::TTempFolder() {
  std::string Pattern = (fs::temp_directory_path() / "kv-session-XXXXXX").string();
  if (mkdtemp(Pattern.data()) != nullptr)
    FPath = Pattern;
}

TTempFolder::~TTempFolder() {
  std::error_code Ec;
  if (!FPath.empty())
    fs::remove_all(FPath, Ec);
}

bool RawCommand(TCEFObject& Session, const std::string& Bytes, bool Encipher, int TimeoutMs) {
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

std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

bool FileExists(const std::string& FileName) {
  return fs::is_regular_file(FileName);
}

bool ProcessAlive(uint32_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  if (!std::getline(Stat, Line))
    return false;
  auto Close = Line.rfind(')');
  return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] != 'Z';
}

namespace {

int LE16(const std::string& B, size_t At) {
  return static_cast<uint8_t>(B[At]) | static_cast<uint8_t>(B[At + 1]) << 8;
}
int LE32(const std::string& B, size_t At) {
  return LE16(B, At) | LE16(B, At + 2) << 16;
}
int BE16(const std::string& B, size_t At) {
  return static_cast<uint8_t>(B[At]) << 8 | static_cast<uint8_t>(B[At + 1]);
}
int BE32(const std::string& B, size_t At) {
  return BE16(B, At) << 16 | BE16(B, At + 2);
}

} // namespace

TImageInfo ReadImageInfo(const std::string& FileName) {
  std::string B = ReadWholeFile(FileName);
  TImageInfo Info;
  if (B.size() >= 30 && B.compare(0, 2, "BM") == 0) {
    Info.Format = "BMP";
    Info.Width = LE32(B, 18);
    Info.Height = std::abs(LE32(B, 22));
    Info.BitsPerPixel = LE16(B, 28);
  } else if (B.size() >= 24 && B.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    Info.Format = "PNG";
    Info.Width = BE32(B, 16);
    Info.Height = BE32(B, 20);
  } else if (B.size() >= 10 && (B.compare(0, 6, "GIF87a") == 0 || B.compare(0, 6, "GIF89a") == 0)) {
    Info.Format = "GIF";
    Info.Width = LE16(B, 6);
    Info.Height = LE16(B, 8);
  } else if (B.size() >= 4 && static_cast<uint8_t>(B[0]) == 0xFF &&
             static_cast<uint8_t>(B[1]) == 0xD8) {
    // Walk the segments up to the frame header (SOF0..SOF15 except DHT, JPG, DAC).
    size_t At = 2;
    while (At + 9 < B.size() && static_cast<uint8_t>(B[At]) == 0xFF) {
      int Marker = static_cast<uint8_t>(B[At + 1]);
      if (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC) {
        Info.Format = "JPEG";
        Info.Height = BE16(B, At + 5);
        Info.Width = BE16(B, At + 7);
        break;
      }
      At += 2 + BE16(B, At + 2);
    }
  }
  return Info;
}

TFixtureServer* TSessionTest::Server = nullptr;
TCEFObject* TSessionTest::Session = nullptr;

void TSessionTest::SetUpTestSuite() {
  Server = new TFixtureServer;
  if (!Server->Start())
    return;
  Session = new TCEFObject(HelmviewFolder());
  if (Session->WaitForReady())
    Session->CEFLock(true);
}

void TSessionTest::TearDownTestSuite() {
  const uint32_t Pid = Session ? Session->ProcessId() : 0;
  delete Session;
  Session = nullptr;
  // Gone before the program's temporary folder is removed from under it.
  if (Pid != 0)
    WaitUntil([Pid] { return !ProcessAlive(Pid); }, 10000);
  delete Server;
  Server = nullptr;
}

void TSessionTest::SetUp() {
  ASSERT_NE(Server->Port(), 0) << Server->LastError();
  ASSERT_NE(Session, nullptr);
  ASSERT_TRUE(Session->IsRunning()) << Session->LastError();
  ASSERT_TRUE(Session->IsInitialized()) << Session->LastError();
}

namespace {

std::map<std::pair<uint32_t, std::u16string>, std::u16string> TaskValues;

void KV_STDCALL HostGetMemory(void** P, int32_t Size) {
  *P = std::calloc(1, Size);
}
void KV_STDCALL HostFreeMemory(void** P, int32_t) {
  std::free(*P);
  *P = nullptr;
}
void KV_STDCALL HostInfoOut(int32_t, PWideChar) {}
LongBool KV_STDCALL HostGetPrivateVariable(uint32_t TaskID, PWideChar Name, char16_t* Buf,
                                           int32_t* Size) {
  const std::u16string& Value = TaskValues[{TaskID, Name}];
  const int32_t Needed = static_cast<int32_t>((Value.size() + 1) * sizeof(char16_t));
  if (Needed > *Size) {
    *Size = Needed;
    return 0;
  }
  std::memcpy(Buf, Value.c_str(), Needed);
  return -1;
}
void KV_STDCALL HostSetPrivateVariable(uint32_t TaskID, PWideChar Name, PWideChar Value) {
  TaskValues[{TaskID, Name}] = Value;
}

} // namespace

void StartTaskValueHost() {
  static TAFPlugin Plugin;
  TAFAppInfo Host{};
  Host.Ver = u"7.5";
  Host.InfoOut = HostInfoOut;
  Host.KVGetMemory = HostGetMemory;
  Host.KVFreeMemory = HostFreeMemory;
  Host.TaskManage.GetPrivateVariable = HostGetPrivateVariable;
  Host.TaskManage.SetPrivateVariable = HostSetPrivateVariable;
  Plugin.Initialize(Host);
}

std::string TaskValue(uint32_t TaskID, const std::string& Name) {
  return Utf8FromWide(TaskValues[{TaskID, WideFromUtf8(Name)}]);
}
