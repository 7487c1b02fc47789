// Figures of a whole browser session against the real Helmview: start-up, a command's round
// trip, a 1 MB GETHTML, a PNG snapshot, the client's processor time while it waits for a slow
// page, and the memory of Helmview with its engine processes.
//   session_bench [repetitions]     (run from <build>/bin, headless: QT_QPA_PLATFORM=offscreen)
#include "CoreApi.h"
#include "uCEFClass.h"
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

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  size_t N = Values.size();
  return N == 0 ? 0 : N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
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

void Report(const char* Name, double Value, const char* Unit, double Target,
            const char* Extra = "") {
  std::printf("%-36s %9.2f %-3s (target <= %g %s) %s%s\n", Name, Value, Unit, Target, Unit,
              Value <= Target ? "ok" : "MISSED", Extra);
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

// PSS in KiB of the process and every process below it.
long TreePssKiB(uint32_t Root) {
  std::map<uint32_t, uint32_t> Parent;
  for (const auto& Entry : fs::directory_iterator("/proc")) {
    std::string Name = Entry.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream Stat(Entry.path() / "stat");
    std::string Line;
    if (!std::getline(Stat, Line))
      continue;
    std::istringstream Rest(Line.substr(Line.rfind(')') + 2));
    std::string State;
    uint32_t PPid = 0;
    Rest >> State >> PPid;
    Parent[std::stoul(Name)] = PPid;
  }
  long Total = 0;
  for (auto [Pid, PPid] : Parent) {
    uint32_t Up = Pid;
    while (Up != 0 && Up != Root)
      Up = Parent.count(Up) ? Parent[Up] : 0;
    if (Up != Root)
      continue;
    std::ifstream Rollup("/proc/" + std::to_string(Pid) + "/smaps_rollup");
    std::string Key;
    long Value = 0;
    std::string Unit;
    while (Rollup >> Key) {
      if (Key == "Pss:") {
        Rollup >> Value >> Unit;
        Total += Value;
        break;
      }
      Rollup.ignore(1 << 16, '\n');
    }
  }
  return Total;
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
  double StartMedian = Median(Starts), StartBest = *std::min_element(Starts.begin(), Starts.end());
  char Extra[64];
  std::snprintf(Extra, sizeof Extra, " best %.1f ms", StartBest);
  Report("session start (create, ready, lock)", StartMedian, "ms", 150, Extra);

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
  double Median = 0, Best = 0;
  int Frames = 0;
  if (!Measure(
          Count * 10, [&] { return Session->GetFrameCount(Frames); }, Median, Best))
    return Fail("FRAMECOUNT");
  std::snprintf(Extra, sizeof Extra, " best %.3f ms", Best);
  Report("round trip (FRAMECOUNT)", Median, "ms", 1.0, Extra);

  if (!Session->Open(Server.Url("/large.html")))
    return Fail("open large");
  std::string Html;
  if (!Measure(
          Count, [&] { return Session->GetHTML(-1, Html); }, Median, Best))
    return Fail("GETHTML");
  std::snprintf(Extra, sizeof Extra, " best %.1f ms, %zu bytes", Best, Html.size());
  Report("GETHTML of a 1 MB page", Median, "ms", 25, Extra);

  if (!Session->Open(Server.Url("/forms.html")))
    return Fail("open forms");
  const std::string Shot = TempFolder() + "session-bench-" + std::to_string(getpid()) + ".png";
  if (!Measure(
          Count, [&] { return Session->Snapshot(Shot, SNAPSHOT_PNG, false, true); }, Median, Best))
    return Fail("SNAPSHOT");
  fs::remove(Shot);
  std::snprintf(Extra, sizeof Extra, " best %.1f ms", Best);
  Report("snapshot to PNG", Median, "ms", 20, Extra);

  {
    TSlowPage Slow(2000);
    double Cpu = ThreadCpuMs(), Start = NowMs();
    if (!Session->Open(Slow.Url()))
      return Fail("open slow page");
    double Waited = NowMs() - Start;
    std::snprintf(Extra, sizeof Extra, " over %.0f ms of waiting", Waited);
    Report("client CPU while a load takes 2 s", ThreadCpuMs() - Cpu, "ms", 5, Extra);
  }

  if (!Session->Open(Server.Url("/forms.html")))
    return Fail("open forms");
  PauseWithMessages(500);
  Report("PSS of Helmview and its processes", TreePssKiB(Session->ProcessId()) / 1024.0, "MiB",
         180);

  delete Session;
  return 0;
}
