// Figures of a whole browser session against the real Helmview: start-up, a command's round
// trip, a 1 MB GETHTML, a PNG snapshot, the evidence of a failed step, a load, the client's
// processor time while it waits for a slow page, and the memory of Helmview with its engine
// processes; each printed beside the same work done directly on the engine (engine_floor) and the
// ratio of the two.
//   session_bench [repetitions]     (run from <build>/bin, headless: QT_QPA_PLATFORM=offscreen)
#include "CoreApi.h"
#include "uBenchFigures.h"
#include "uCEFClass.h"
#include "uFailureEvidence.h"
#include "uFixtureServer.h"
#include "uSysPaths.h"
#include "uTaskSessions.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Runs Step Count times; the median and the best in milliseconds. False when a step failed.
bool Measure(int Count, const std::function<bool()>& Step, double& MedianMs, double& BestMs) {
  std::vector<double> Times;
  for (int i = 0; i < Count; ++i) {
    double Start = NowMs();
    if (!Step())
      return false;
    Times.push_back(NowMs() - Start);
  }
  MedianMs = Median(Times);
  BestMs = *std::min_element(Times.begin(), Times.end());
  return true;
}

double ThreadCpuMs() {
  rusage Usage{};
  getrusage(RUSAGE_THREAD, &Usage);
  return Usage.ru_utime.tv_sec * 1e3 + Usage.ru_utime.tv_usec / 1e3 + Usage.ru_stime.tv_sec * 1e3 +
         Usage.ru_stime.tv_usec / 1e3;
}

// A one-page HTTP server on 127.0.0.1 that answers every request after DelayMs.
class TSlowPage {
public:
  explicit TSlowPage(int DelayMs) : FDelayMs(DelayMs) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof Addr;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&Addr), Len) == 0 && listen(FSocket, 8) == 0 &&
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&Addr), &Len) == 0)
      FPort = ntohs(Addr.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TSlowPage() {
    FStop = true;
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
    FThread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/slow"; }

private:
  int FSocket = -1;
  int FPort = 0;
  int FDelayMs;
  std::atomic<bool> FStop{false};
  std::thread FThread;

  void Serve() {
    while (!FStop) {
      int Client = accept(FSocket, nullptr, nullptr);
      if (Client < 0)
        return;
      char Buffer[4096];
      (void)!read(Client, Buffer, sizeof Buffer);
      std::this_thread::sleep_for(std::chrono::milliseconds(FDelayMs));
      const std::string Body = "<html><body><p>slow page</p></body></html>";
      std::string Answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
          "Connection: close\r\nContent-Length: " +
          std::to_string(Body.size()) + "\r\n\r\n" + Body;
      (void)!write(Client, Answer.data(), Answer.size());
      close(Client);
    }
  }
};

// Waits (at most 20 s) until the Helmviews of the sessions ended so far have exited: each gives
// its profile back and takes its engine down after its session is gone, and the next figure is
// not theirs to pay (the engine alone has nothing running beside it).
void AwaitEndedSessions() {
  const std::string Parent = std::to_string(getpid());
  for (int Look = 0; Look < 400; ++Look) {
    bool Running = false;
    for (const auto& Entry : fs::directory_iterator("/proc")) {
      std::ifstream Status(Entry.path() / "status");
      std::string Line, Name, State, PPid;
      while (std::getline(Status, Line)) {
        if (Line.rfind("Name:", 0) == 0)
          Name = Line;
        else if (Line.rfind("State:", 0) == 0)
          State = Line;
        else if (Line.rfind("PPid:", 0) == 0)
          PPid = Line.substr(Line.find_first_not_of(" \t", 5));
      }
      if (PPid == Parent && Name.find("Helmview") != std::string::npos &&
          State.find('Z') == std::string::npos)
        Running = true;
    }
    if (!Running)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

} // namespace

int main(int argc, char** argv) {
  const int Count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string Folder = fs::path(ExecutableFileName()).parent_path().string();

  TFixtureServer Server;
  if (!Server.Start()) {
    std::fprintf(stderr, "fixture server: %s\n", Server.LastError().c_str());
    return 1;
  }
  std::printf("session bench: %d repetitions, Helmview in %s\n", Count, Folder.c_str());
  std::map<std::string, double> Floor;
  std::string FloorError;
  if (!RunEngineFloor(Server.Url(""), Count, std::max(3, Count / 2), Floor, FloorError)) {
    std::fprintf(stderr, "engine floor: %s\n", FloorError.c_str());
    return 1;
  }
  struct TRow {
    std::string Name;
    double Ours;
    const char* FloorName;
    const char* Unit;
    std::string Goal;
  };
  std::vector<TRow> Rows;

  // Start: create to ready and locked; ending the session is not part of it.
  std::vector<double> Starts;
  for (int i = 0; i < std::max(3, Count / 2); ++i) {
    std::string Error;
    double Start = NowMs();
    TCEFObject* Session = CreateSession(Folder, Error);
    Starts.push_back(NowMs() - Start);
    if (Session == nullptr) {
      std::fprintf(stderr, "%s\n", Error.c_str());
      return 1;
    }
    delete Session;
  }
  Rows.push_back({"session start (create, ready, lock)", Median(Starts), "start", "ms",
                  "<= 1.1 x engine alone"});
  AwaitEndedSessions();

  std::string Error;
  TCEFObject* Session = CreateSession(Folder, Error);
  if (Session == nullptr) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  auto Fail = [&](const char* What) {
    std::fprintf(stderr, "%s: %s\n", What, Session->LastError().c_str());
    delete Session;
    return 1;
  };

  if (!Session->Open(Server.Url("/forms.html")))
    return Fail("open");
  double Ms = 0, Best = 0;
  int Frames = 0;
  if (!Measure(
          Count * 10, [&] { return Session->GetFrameCount(Frames); }, Ms, Best))
    return Fail("FRAMECOUNT");
  Rows.push_back({"round trip (FRAMECOUNT)", Ms, "roundtrip", "ms", "<= 2 x engine alone"});

  if (!Session->Open(Server.Url("/large.html")))
    return Fail("open large");
  std::string Html;
  if (!Measure(
          Count, [&] { return Session->GetHTML(-1, Html); }, Ms, Best))
    return Fail("GETHTML");
  Rows.push_back({"GETHTML of a 1 MB page", Ms, "gethtml", "ms", "<= 20 ms"});

  if (!Session->Open(Server.Url("/forms.html")))
    return Fail("open forms");
  const std::string Shot = TempFolder() + "session-bench-" + std::to_string(getpid()) + ".png";
  if (!Measure(
          Count, [&] { return Session->Snapshot(Shot, SNAPSHOT_PNG, false, true); }, Ms, Best))
    return Fail("SNAPSHOT");
  fs::remove(Shot);
  Rows.push_back({"snapshot to PNG", Ms, "snapshot", "ms", "keep (9.4 ms)"});

  // All a failed step leaves with an evidence folder: console, address, picture, HTML, error.
  const std::string EvidenceRoot =
      TempFolder() + "session-bench-evidence-" + std::to_string(getpid());
  const TStepFailure Failure{"bench", 1, 1, "The bench's failure"};
  if (!Measure(
          Count,
          [&] {
            std::string Kept, Problems;
            SaveFailureEvidence(*Session, EvidenceRoot, Failure, Kept, Problems);
            return !Kept.empty() && Problems.empty();
          },
          Ms, Best))
    return Fail("failure evidence");
  fs::remove_all(EvidenceRoot);
  Rows.push_back({"failure evidence (5 files)", Ms, "snapshot", "ms", "-"});

  if (!Measure(
          Count, [&] { return Session->Open(Server.Url("/forms.html")); }, Ms, Best))
    return Fail("OPEN");
  Rows.push_back({"OPEN of the form page", Ms, "load", "ms", "~ engine alone"});

  {
    TSlowPage Slow(2000);
    double Cpu = ThreadCpuMs(), Start = NowMs();
    if (!Session->Open(Slow.Url()))
      return Fail("open slow page");
    const double Used = ThreadCpuMs() - Cpu;
    std::printf("(the slow load took %.0f ms)\n", NowMs() - Start);
    Rows.push_back({"client CPU while a load takes 2 s", Used, nullptr, "ms", "keep (1.8 ms)"});
  }

  if (!Session->Open(Server.Url("/forms.html")))
    return Fail("open forms");
  PauseWithMessages(500);
  const TTreeMemory Memory = TreeMemory(Session->ProcessId());
  Rows.push_back({"PSS of Helmview and its processes", static_cast<double>(Memory.PssKiB) / 1024.0,
                  "pss", "MiB", "<= 180 MiB"});
  Rows.push_back({"USS (private) of Helmview and its processes",
                  static_cast<double>(Memory.UssKiB) / 1024.0, "uss", "MiB", "-"});
  delete Session;

  PrintFigureHeader();
  for (const TRow& Row : Rows)
    PrintFigure(Row.Name, Row.Ours, Row.FloorName ? Floor[Row.FloorName] : -1, Row.Unit, Row.Goal);
  return 0;
}
