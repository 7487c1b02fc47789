/*
 * Checks the message layer: windows that are handles with a procedure, a queue for each thread,
 * and delivery between threads and processes, the latter through Unix datagram sockets. Most tests
 * create a window with TRecorder, post to it, let PumpUntil dispatch what arrives and then look at
 * Seen. Tests with a second process start KV_HELPER with the test window's handle as decimal text;
 * in its "echo" and "hold" modes the helper's first message brings its own window's handle in
 * wParam. Posted messages reach a procedure when the owning thread pumps, so a test must keep
 * pumping while it waits. The main thread's queue is shared by the tests, which is why they
 * destroy their windows at the end.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CoreApi.h"
#include "uMessages.h"
#include "uProcess.h"
#include "uSysError.h"
#include "uSysPaths.h"
#include "uWaitUntil.h"

namespace {

// The window's procedure keeps a pointer to this object, so the recorder must outlive the window
// and stay where it is. Seen has no lock: it is filled on the thread that dispatches. The answer
// Msg + 1 differs from the 0 of an undelivered message.
struct TRecorder {
  std::vector<TMsg> Seen;
  HWND Create() {
    return CreateMessageWindow([this](HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
      Seen.push_back({Wnd, Msg, wParam, lParam});
      return static_cast<LRESULT>(Msg + 1);
    });
  }
};

// Dispatches every message that arrives until Done() holds or TimeoutMs pass.
void DispatchWaiting() {
  TMsg Msg;
  while (PeekMessage(Msg))
    DispatchMessage(Msg);
}

// Dispatches before the wait so that messages already queued don't end it at once, and after it so
// that what has just arrived is handled before the step returns.
template <class TDone> bool PumpUntil(TDone Done, int TimeoutMs = 20000) {
  return WaitUntil(Done, TimeoutMs, [](int Ms) {
    DispatchWaiting();
    WaitMessage(Ms);
    DispatchWaiting();
  });
}

bool DescriptorReadable() {
  pollfd Fd{ThreadQueueDescriptor(), POLLIN, 0};
  // A timeout of 0 makes poll report the present state without waiting.
  return poll(&Fd, 1, 0) == 1;
}

// Throws the messages away undispatched, so no window procedure runs for them.
void DrainQueue() {
  TMsg Msg;
  while (PeekMessage(Msg)) {
  }
}

} // namespace

TEST(Messages, PostedWithinThreadArriveInOrderAndOnlyForLiveWindows) {
  TRecorder A, B;
  HWND WndA = A.Create(), WndB = B.Create();
  ASSERT_NE(WndA, 0u);
  ASSERT_NE(WndB, 0u);
  EXPECT_NE(WndA, WndB);
  // The upper 32 bits of a handle are the owner's process id; the lower 32 tell its windows apart.
  EXPECT_EQ(WndA >> 32, static_cast<uint64_t>(getpid()));
  EXPECT_TRUE(IsWindow(WndA));

  EXPECT_FALSE(DescriptorReadable());
  ASSERT_TRUE(PostMessage(WndA, WM_APP + 1, 10, -1));
  ASSERT_TRUE(PostMessage(WndB, WM_APP + 2, 20, 2));
  ASSERT_TRUE(PostMessage(WndA, WM_APP + 3, 30, 3));
  EXPECT_TRUE(DescriptorReadable());
  TMsg Msg;
  std::vector<uint32_t> Order;
  // Both windows belong to this thread and share one queue, so the order of posting holds across
  // them.
  while (PeekMessage(Msg)) {
    Order.push_back(Msg.message);
    DispatchMessage(Msg);
  }
  EXPECT_EQ(Order, (std::vector<uint32_t>{WM_APP + 1, WM_APP + 2, WM_APP + 3}));
  EXPECT_FALSE(DescriptorReadable()) << "the queue descriptor stays readable when drained";
  ASSERT_EQ(A.Seen.size(), 2u);
  EXPECT_EQ(A.Seen[0].wParam, 10u);
  EXPECT_EQ(A.Seen[0].lParam, -1);
  EXPECT_EQ(B.Seen.size(), 1u);

  EXPECT_EQ(SendMessage(WndB, WM_APP + 7, 0, 0), static_cast<LRESULT>(WM_APP + 8));
  EXPECT_EQ(B.Seen.size(), 2u) << "SendMessage calls the procedure directly";

  // The flag travels in wParam, and two requests in a row are both kept: first 1, then 0.
  ASSERT_TRUE(ShowWindowAsync(WndA, true));
  ASSERT_TRUE(ShowWindowAsync(WndA, false));
  ASSERT_TRUE(PeekMessage(Msg));
  EXPECT_EQ(Msg.message, WM_SHOWWINDOW);
  EXPECT_EQ(Msg.wParam, 1u);
  ASSERT_TRUE(PeekMessage(Msg));
  EXPECT_EQ(Msg.wParam, 0u);

  // Messages still queued for a destroyed window are dropped with it.
  ASSERT_TRUE(PostMessage(WndA, WM_APP, 0, 0));
  ASSERT_TRUE(PostMessage(WndB, WM_APP, 0, 0));
  ASSERT_TRUE(DestroyWindow(WndA));
  ASSERT_TRUE(PeekMessage(Msg));
  EXPECT_EQ(Msg.hwnd, WndB);
  EXPECT_FALSE(PeekMessage(Msg));
  EXPECT_FALSE(IsWindow(WndA));
  // The recorder would have answered WM_APP + 1, so 0 shows that its procedure was not called.
  EXPECT_EQ(DispatchMessage({WndA, WM_APP, 0, 0}), 0);
  EXPECT_TRUE(DestroyWindow(WndB));
}

// Gathers handles that are dead in different ways, then puts them through the same checks in the
// table below.
TEST(Messages, PostingToNoWindowFailsAtOnce) {
  // A child's window that is gone with its process.
  TRecorder Own;
  HWND Wnd = Own.Create();
  TProcessInformation Info;
  ASSERT_TRUE(CreateProcess({KV_HELPER, "echo", std::to_string(Wnd)}, Info));
  HWND ChildWnd = 0;
  ASSERT_TRUE(PumpUntil([&] { return !Own.Seen.empty(); }));
  ChildWnd = static_cast<HWND>(Own.Seen[0].wParam);
  // The child ends after this answer, so its handle goes dead without a kill.
  ASSERT_TRUE(PostMessage(ChildWnd, WM_APP + 2, 0, 0));
  // GetExitCodeProcess gives STILL_ACTIVE while the process runs, so the wait goes on until
  // another code appears.
  uint32_t Code = STILL_ACTIVE;
  ASSERT_TRUE(
      PumpUntil([&] { return GetExitCodeProcess(Info.hProcess, Code) && Code != STILL_ACTIVE; }));
  CloseProcessHandles(Info);

  // A child's window whose process was killed and left its socket behind.
  Own.Seen.clear();
  ASSERT_TRUE(CreateProcess({KV_HELPER, "hold", std::to_string(Wnd)}, Info));
  ASSERT_TRUE(PumpUntil([&] { return !Own.Seen.empty(); }));
  HWND KilledWnd = static_cast<HWND>(Own.Seen[0].wParam);
  // SIGKILL can't be caught, so the child gets no chance to remove its socket.
  kill(static_cast<pid_t>(Info.dwProcessId), SIGKILL);
  ASSERT_TRUE(
      PumpUntil([&] { return GetExitCodeProcess(Info.hProcess, Code) && Code != STILL_ACTIVE; }));
  CloseProcessHandles(Info);
  std::string Error;
  char Name[40];
  // The socket is named by the handle in 16 hexadecimal digits: window 1 of process 4660 (0x1234)
  // gives "/kvwnd-0000123400000001".
  snprintf(Name, sizeof Name, "/kvwnd-%016llX", static_cast<unsigned long long>(KilledWnd));
  std::string Leftover = PrivateRuntimeFolder(Error) + Name;
  // A window another process of this user made meanwhile (a test run beside this one) may have
  // swept the socket already: it is left behind again, as the killed process left it.
  if (access(Leftover.c_str(), F_OK) != 0) {
    // bind creates the name in the file system and close does not remove it, which leaves a socket
    // that nobody receives on.
    const int Socket = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    snprintf(Address.sun_path, sizeof Address.sun_path, "%s", Leftover.c_str());
    EXPECT_EQ(bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    close(Socket);
  }
  ASSERT_EQ(access(Leftover.c_str(), F_OK), 0) << "a killed process leaves its socket";

  HWND Destroyed = Own.Create();
  ASSERT_TRUE(DestroyWindow(Destroyed));
  // 0x7FFFFFF0 lies above 4194304, the highest limit for process ids on Linux, so no process can
  // have it.
  const struct {
    const char* Name;
    HWND Wnd;
  } Cases[] = {
      {"no window", 0},
      {"never created in this process", (static_cast<HWND>(getpid()) << 32) | 0xFFFFFFu},
      {"destroyed in this process", Destroyed},
      {"its process has ended", ChildWnd},
      {"its process was killed", KilledWnd},
      {"no such process", (static_cast<HWND>(0x7FFFFFF0u) << 32) | 1u},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Cleared first, so that a code found afterwards was set by this post.
    SetLastOSError(0);
    auto Start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PostMessage(Case.Wnd, WM_APP, 0, 0));
    EXPECT_NE(GetLastOSError(), 0);
    EXPECT_FALSE(IsWindow(Case.Wnd));
    EXPECT_TRUE(WindowGone(Case.Wnd));
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2))
        << "a post to nowhere must not wait";
  }
  EXPECT_NE(access(Leftover.c_str(), F_OK), 0) << "the dead window's socket was cleared away";
  DestroyWindow(Wnd);
}

// WindowGone may say yes when the window is known to be missing, but a search that itself fails
// must count as "not gone".
TEST(Messages, AWindowIsNotGoneWhileLookingForItFails) {
  TRecorder Own;
  HWND Wnd = Own.Create();
  TProcessInformation Info;
  ASSERT_TRUE(CreateProcess({KV_HELPER, "hold", std::to_string(Wnd)}, Info));
  ASSERT_TRUE(PumpUntil([&] { return !Own.Seen.empty(); }));
  const HWND Live = static_cast<HWND>(Own.Seen[0].wParam);
  EXPECT_FALSE(WindowGone(Live));
  {
    // Out of descriptors: no socket can be made to look with.
    rlimit Old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &Old), 0);
    // dup takes the lowest free number, which is free again after the close. If that is 7, a limit
    // of 7 allows the numbers 0 to 6, all in use, so the next descriptor fails with EMFILE.
    const int Lowest = dup(0);
    ASSERT_GE(Lowest, 0);
    close(Lowest);
    rlimit Tight = Old;
    Tight.rlim_cur = static_cast<rlim_t>(Lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Tight), 0);
    const bool Gone = WindowGone(Live);
    // Fetched before another call can replace it.
    const int Code = GetLastOSError();
    // Restored before the checks, because reporting a failure may itself need a descriptor.
    setrlimit(RLIMIT_NOFILE, &Old);
    EXPECT_EQ(Code, EMFILE);
    EXPECT_FALSE(Gone) << "a window was taken for gone because no descriptor was left";
  }
  kill(static_cast<pid_t>(Info.dwProcessId), SIGKILL);
  uint32_t Code = STILL_ACTIVE;
  ASSERT_TRUE(
      PumpUntil([&] { return GetExitCodeProcess(Info.hProcess, Code) && Code != STILL_ACTIVE; }));
  CloseProcessHandles(Info);
  EXPECT_TRUE(WindowGone(Live)) << "nobody receives on its socket any more";
  DestroyWindow(Wnd);
}

// The worker creates its own window, since messages go to the thread that made it. WM_CLOSE is
// posted last, so the 500 numbered messages are handled before the worker's loop ends.
TEST(Messages, PostedAcrossThreadsBothWays) {
  TRecorder Main;
  HWND MainWnd = Main.Create();
  std::promise<HWND> WorkerWnd;
  std::vector<WPARAM> WorkerSeen;
  std::thread Worker([&] {
    HWND Wnd = CreateMessageWindow([&](HWND, uint32_t Msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (Msg == WM_CLOSE)
        PostQuitMessage(7);
      else
        WorkerSeen.push_back(wParam);
      return 0;
    });
    WorkerWnd.set_value(Wnd);
    TMsg Msg;
    while (GetMessage(Msg))
      DispatchMessage(Msg);
    // When GetMessage returns false, Msg holds the quit request, whose wParam is the 7 given to
    // PostQuitMessage.
    PostMessage(MainWnd, WM_APP + 9, Msg.wParam, 0); // reports the quit code back
    DestroyWindow(Wnd);
  });
  // Waits until the worker has published its handle, so nothing is posted to a window that doesn't
  // exist yet.
  HWND Wnd = WorkerWnd.get_future().get();
  ASSERT_NE(Wnd, 0u);
  for (WPARAM I = 0; I < 500; ++I)
    ASSERT_TRUE(PostMessage(Wnd, WM_APP, I, 0));
  ASSERT_TRUE(PostMessage(Wnd, WM_CLOSE, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return !Main.Seen.empty(); }));
  // WorkerSeen has no lock; the join is what makes it right to read it here.
  Worker.join();
  EXPECT_EQ(Main.Seen[0].message, WM_APP + 9u);
  EXPECT_EQ(Main.Seen[0].wParam, 7u);
  ASSERT_EQ(WorkerSeen.size(), 500u);
  for (WPARAM I = 0; I < 500; ++I)
    ASSERT_EQ(WorkerSeen[I], I);
  EXPECT_FALSE(IsWindow(Wnd));
  EXPECT_FALSE(PostMessage(Wnd, WM_APP, 0, 0)) << "the window died with its thread";
  DestroyWindow(MainWnd);
}

TEST(Messages, SentToAnotherThreadRunsThereAndReturnsItsResult) {
  // The host's query window lives on the main thread; tasks ask it from worker threads.
  std::thread::id Served;
  const HWND Host = CreateMessageWindow([&](HWND, uint32_t Msg, WPARAM wParam, LPARAM) {
    // Runs while the main thread pumps, so Served is written and read on the same thread.
    Served = std::this_thread::get_id();
    // Sends back to the worker, which is itself waiting in a send to this thread.
    if (Msg == WM_APP + 1)
      return SendMessage(static_cast<HWND>(wParam), WM_APP, 41, 0);
    return static_cast<LRESULT>(wParam * 10);
  });
  ASSERT_NE(Host, 0u);
  // The procedures here don't answer -1, so it can stand for "no answer yet".
  std::atomic<LRESULT> Answer{-1}, Crossed{-1};
  std::atomic<bool> Finished{false};
  std::thread Worker([&] {
    Answer = SendMessage(Host, WM_APP, 15, 0);
    // Sending back to the worker while the main thread sends to it must not hang either.
    const HWND Own = CreateMessageWindow(
        [&](HWND, uint32_t, WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam + 1); });
    // The main thread's procedure gets Own in wParam and sends 41 to it. The worker must serve
    // that call while it waits here; it answers 42, which the main thread passes on as the result
    // of this send.
    Crossed = SendMessage(Host, WM_APP + 1, Own, 0);
    DestroyWindow(Own);
    Finished = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return Answer != -1; }));
  EXPECT_EQ(Answer.load(), 150) << "the owner's answer, not 0";
  EXPECT_EQ(Served, std::this_thread::get_id()) << "called on the owner's thread";
  // Waits for the flag before joining: a join blocks without pumping, and the worker's sends would
  // then find nobody to serve them.
  ASSERT_TRUE(PumpUntil([&] { return Finished.load(); }));
  EXPECT_EQ(Crossed.load(), 42);
  Worker.join();
  DestroyWindow(Host);
}

TEST(Messages, PostedAcrossProcessesBothWays) {
  TRecorder Own;
  HWND Wnd = Own.Create();
  TProcessInformation Info;
  ASSERT_TRUE(CreateProcess({KV_HELPER, "echo", std::to_string(Wnd)}, Info));
  ASSERT_TRUE(PumpUntil([&] { return !Own.Seen.empty(); }));
  EXPECT_EQ(Own.Seen[0].hwnd, Wnd);
  EXPECT_EQ(Own.Seen[0].message, WM_APP + 1u);
  EXPECT_EQ(Own.Seen[0].lParam, 42);
  HWND ChildWnd = static_cast<HWND>(Own.Seen[0].wParam);
  EXPECT_EQ(ChildWnd >> 32, Info.dwProcessId);
  EXPECT_TRUE(IsWindow(ChildWnd));
  // The child returns this wParam as its exit code, so the 5 checked below proves that the message
  // crossed over with its content.
  ASSERT_TRUE(PostMessage(ChildWnd, WM_APP + 2, 5, 0));
  uint32_t Code = STILL_ACTIVE;
  ASSERT_TRUE(
      PumpUntil([&] { return GetExitCodeProcess(Info.hProcess, Code) && Code != STILL_ACTIVE; }));
  EXPECT_EQ(Code, 5u) << "the child saw our answer";
  CloseProcessHandles(Info);

  // More messages than a socket holds at once: the poster waits for room, nothing is lost.
  Own.Seen.clear();
  ASSERT_TRUE(CreateProcess({KV_HELPER, "burst", std::to_string(Wnd), "300"}, Info));
  ASSERT_TRUE(PumpUntil([&] { return Own.Seen.size() == 300; }));
  // The child numbers its messages in wParam from 0 to 299, so a lost, doubled or swapped one
  // shows at its index.
  for (size_t I = 0; I < Own.Seen.size(); ++I)
    ASSERT_EQ(Own.Seen[I].wParam, I);
  ASSERT_TRUE(
      PumpUntil([&] { return GetExitCodeProcess(Info.hProcess, Code) && Code != STILL_ACTIVE; }));
  EXPECT_EQ(Code, 0u);
  CloseProcessHandles(Info);
  DestroyWindow(Wnd);
}

TEST(Messages, QuitMetWhileDrainingStaysQueued) {
  TRecorder Own;
  HWND Wnd = Own.Create();
  PostMessage(Wnd, WM_APP + 1, 0, 0);
  PostQuitMessage(3);
  PostMessage(Wnd, WM_APP + 2, 0, 0);
  // Dispatches WM_APP + 1, meets the quit request and stops there, leaving WM_APP + 2 in the
  // queue.
  ProcessMessages();
  ASSERT_EQ(Own.Seen.size(), 1u) << "draining stops at the quit request";
  TMsg Msg;
  // The message posted after the quit request still comes out before it: quitting waits until the
  // posted messages are used up.
  ASSERT_TRUE(GetMessage(Msg));
  EXPECT_EQ(Msg.message, WM_APP + 2u);
  EXPECT_FALSE(GetMessage(Msg)) << "the quit request is still there for the thread's loop";
  EXPECT_EQ(Msg.message, WM_QUIT);
  EXPECT_EQ(Msg.wParam, 3u);
  // GetMessage has taken the quit request off, so it can't end a later loop on this thread.
  EXPECT_FALSE(PeekMessage(Msg));
  DestroyWindow(Wnd);
}

TEST(Messages, WaitMessageEndsOnArrivalOrTimeout) {
  // A message left on this thread by an earlier test would end the first wait at once.
  DrainQueue();
  using namespace std::chrono;
  auto Start = steady_clock::now();
  EXPECT_FALSE(WaitMessage(150));
  EXPECT_GE(steady_clock::now() - Start, milliseconds(150));

  TRecorder Own;
  HWND Wnd = Own.Create();
  std::thread Poster([Wnd] {
    std::this_thread::sleep_for(milliseconds(100));
    PostMessage(Wnd, WM_APP, 0, 0);
  });
  // The limit is far above the poster's 100 ms, so true here stands for the arrival and not for
  // time running out.
  EXPECT_TRUE(WaitMessage(60000));
  Poster.join();
  EXPECT_TRUE(WaitMessage(0)) << "a waiting message is not consumed by waiting";
  DrainQueue();
  EXPECT_FALSE(WaitMessage(0));
  DestroyWindow(Wnd);
}

TEST(Messages, MalformedDatagramsAreDropped) {
  TRecorder Own;
  HWND Wnd = Own.Create();
  std::string Error;
  char Name[40];
  snprintf(Name, sizeof Name, "/kvwnd-%016llX", static_cast<unsigned long long>(Wnd));
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::string Path = PrivateRuntimeFolder(Error) + Name;
  // memcpy checks no bounds, and the path must leave at least one of the zeros set above as its
  // end.
  ASSERT_LT(Path.size(), sizeof Address.sun_path);
  memcpy(Address.sun_path, Path.c_str(), Path.size());
  int Socket = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(Socket, 0);
  ASSERT_EQ(connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  // The fields before Extra take 8 + 4 + 4 + 8 + 8 = 32 bytes, the size of a valid message; Extra
  // brings the whole struct to 40.
  struct {
    uint64_t Wnd;
    uint32_t Message, Reserved;
    uint64_t WParam;
    int64_t LParam;
    char Extra[8];
  } Wire{Wnd, WM_APP + 1, 0, 1, 2, {}};
  send(Socket, &Wire, 31, 0);          // short
  send(Socket, &Wire, sizeof Wire, 0); // long
  // Goes to Wnd's socket but names another handle inside, so the right length alone is not enough.
  Wire.Wnd = Wnd + 1;
  send(Socket, &Wire, 32, 0); // for another window
  Wire.Wnd = Wnd;
  Wire.Message = WM_APP + 2;
  send(Socket, &Wire, 32, 0); // the one good message
  close(Socket);
  // Unix datagrams keep their order, so once the good message is here the three before it have
  // already been read and dropped.
  ASSERT_TRUE(PumpUntil([&] { return !Own.Seen.empty(); }));
  TMsg Msg;
  EXPECT_FALSE(PeekMessage(Msg));
  ASSERT_EQ(Own.Seen.size(), 1u);
  EXPECT_EQ(Own.Seen[0].message, WM_APP + 2u);
  EXPECT_EQ(Own.Seen[0].wParam, 1u);
  EXPECT_EQ(Own.Seen[0].lParam, 2);
  DestroyWindow(Wnd);
}

// A plug-in that carries its own copy of this layer numbers its windows with its own counter;
// the socket names keep the handles of both copies apart.
TEST(Messages, HandlesStayUniqueBesideAnotherCopyOfTheLayer) {
  std::string Error;
  std::string Folder = PrivateRuntimeFolder(Error);
  // Makes a socket under the name a window with this handle would have, without the layer knowing.
  // The caller must close the socket and see to the path.
  auto Bind = [&](HWND Wnd) {
    char Name[40];
    snprintf(Name, sizeof Name, "/kvwnd-%016llX", static_cast<unsigned long long>(Wnd));
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::string Path = Folder + Name;
    memcpy(Address.sun_path, Path.c_str(), Path.size());
    int Socket = socket(AF_UNIX, SOCK_DGRAM, 0);
    EXPECT_EQ(bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    return std::make_pair(Socket, Path);
  };
  TRecorder Own;
  HWND First = Own.Create();
  // Takes the number that would come next while its socket is open, so Create has to pass over it.
  auto [Foreign, ForeignPath] = Bind(First + 1); // the other copy's window
  HWND Second = Own.Create();
  EXPECT_NE(Second, First + 1);
  EXPECT_TRUE(IsWindow(First + 1));
  ASSERT_TRUE(PostMessage(First + 1, WM_APP + 4, 8, 9));
  TMsg Wire[2];
  // The buffer has room for two, so a datagram that was too long would not be cut down to the
  // expected 32 bytes. MSG_DONTWAIT makes a missing message fail at once instead of hanging the
  // test.
  EXPECT_EQ(recv(Foreign, Wire, sizeof Wire, MSG_DONTWAIT), 32) << "posted through its socket";
  EXPECT_EQ(Wire[0].message, WM_APP + 4u);

  auto [Dead, DeadPath] = Bind(Second + 1); // left behind by a dead process of our pid
  // The name stays behind with no receiver. Unlike First + 1, whose socket is still open, this
  // number may be taken again.
  close(Dead);
  HWND Third = Own.Create();
  EXPECT_EQ(Third, Second + 1) << "a leftover name is reused";

  for (HWND Wnd : {First, Second, Third})
    EXPECT_TRUE(DestroyWindow(Wnd));
  close(Foreign);
  // The test made this socket itself, so destroying the three windows does not remove its name.
  unlink(ForeignPath.c_str());
}
