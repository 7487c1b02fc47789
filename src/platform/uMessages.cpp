#include "uMessages.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uProcess.h"
#include "uSysError.h"
#include "uSysPaths.h"

// A handle is the owning process id in the high 32 bits and a counter of that process in the
// low ones, so it is unique on the machine and tells at once whether the window is ours.
// Each window has a datagram socket named after its handle in the private runtime folder;
// other processes post to it. Messages posted within the process skip the socket and go
// straight to the owning thread's queue, whose eventfd wakes the thread.
namespace {

// What travels in a datagram.
struct TWireMessage {
  uint64_t Wnd;
  uint32_t Message;
  uint32_t Reserved;
  uint64_t WParam;
  int64_t LParam;
};
static_assert(sizeof(TWireMessage) == 32);

// How long a post to another process may wait for room in that window's socket.
constexpr int FullSocketWaitMs = 5000;

struct TThreadQueue;

struct TWindow {
  HWND Handle = 0;
  TWndProc Proc;
  std::weak_ptr<TThreadQueue> Queue;
  std::thread::id Owner;
  int Socket = -1;
  std::string SocketName;
};

// A message sent to a window of another thread: its owner calls the procedure the next time
// it looks at its queue and hands the result back.
struct TSentMessage {
  TMsg Msg;
  LRESULT Result = 0;
  bool Done = false; // under SentLock
};

// Senders wait on this for their results, and for messages sent to their own thread meanwhile.
std::mutex SentLock;
std::condition_variable SentWake;

struct TThreadQueue {
  std::mutex Lock;
  std::deque<TMsg> Posted;
  std::deque<std::shared_ptr<TSentMessage>> Sent;
  bool Signalled = false;
  int Event = -1;
  int Poller = -1;
  std::vector<std::shared_ptr<TWindow>> Windows; // touched by the owning thread only
  TThreadPump Pump;

  TThreadQueue();
  ~TThreadQueue();
  void Push(const TMsg& Msg);
  // Keeps the eventfd readable exactly while messages are queued. Caller holds Lock.
  void SyncEvent();
  void ReadSockets();
};

std::mutex WindowsLock;
std::map<HWND, std::shared_ptr<TWindow>> Windows;
std::atomic<uint32_t> WindowCounter{0};

void CloseWindow(TWindow& Window) {
  if (Window.Socket >= 0) {
    close(Window.Socket);
    if (!Window.SocketName.empty())
      unlink(Window.SocketName.c_str());
    Window.Socket = -1;
  }
}

TThreadQueue::TThreadQueue() {
  Event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Poller = epoll_create1(EPOLL_CLOEXEC);
  if (Event >= 0 && Poller >= 0) {
    epoll_event Ev{};
    Ev.events = EPOLLIN;
    Ev.data.fd = Event;
    epoll_ctl(Poller, EPOLL_CTL_ADD, Event, &Ev);
  }
}

TThreadQueue::~TThreadQueue() {
  // Windows die with their thread.
  {
    std::lock_guard<std::mutex> Guard(WindowsLock);
    for (auto& Window : Windows)
      ::Windows.erase(Window->Handle);
  }
  for (auto& Window : Windows)
    CloseWindow(*Window);
  if (Event >= 0)
    close(Event);
  if (Poller >= 0)
    close(Poller);
}

// Marks a quit request that was met while draining and put back for the thread's own loop.
constexpr LPARAM KeptQuit = 1;

bool IsKeptQuit(const TMsg& Msg) {
  return Msg.message == WM_QUIT && Msg.lParam == KeptQuit;
}

void TThreadQueue::SyncEvent() {
  // A kept quit request alone wakes nobody: waits would otherwise return at once, over and
  // over, for a request they leave to the thread's own loop.
  const bool Work = !Sent.empty() || std::any_of(Posted.begin(), Posted.end(),
                                                 [](const TMsg& Msg) { return !IsKeptQuit(Msg); });
  if (Work && !Signalled) {
    uint64_t One = 1;
    if (write(Event, &One, sizeof One) == sizeof One)
      Signalled = true;
  } else if (!Work && Signalled) {
    uint64_t Value;
    if (read(Event, &Value, sizeof Value) == sizeof Value)
      Signalled = false;
  }
}

void TThreadQueue::Push(const TMsg& Msg) {
  std::lock_guard<std::mutex> Guard(Lock);
  Posted.push_back(Msg);
  SyncEvent();
}

// Moves every datagram waiting on this thread's windows into the queue, in arrival order per
// window. Only the owning thread calls this.
void TThreadQueue::ReadSockets() {
  for (auto& Window : Windows) {
    if (Window->Socket < 0)
      continue;
    for (;;) {
      TWireMessage Wire;
      ssize_t Count = recv(Window->Socket, &Wire, sizeof Wire, MSG_DONTWAIT | MSG_TRUNC);
      if (Count < 0 && errno == EINTR)
        continue;
      if (Count < 0)
        break;
      // Anything that is not exactly one message for this window is dropped.
      if (Count != sizeof Wire || Wire.Wnd != Window->Handle)
        continue;
      Push({Window->Handle, Wire.Message, static_cast<WPARAM>(Wire.WParam),
            static_cast<LPARAM>(Wire.LParam)});
    }
  }
}

std::shared_ptr<TThreadQueue>& ThisQueue() {
  thread_local std::shared_ptr<TThreadQueue> Queue = std::make_shared<TThreadQueue>();
  return Queue;
}

std::shared_ptr<TWindow> FindWindow(HWND Wnd) {
  std::lock_guard<std::mutex> Guard(WindowsLock);
  auto It = Windows.find(Wnd);
  return It == Windows.end() ? nullptr : It->second;
}

// Calls the procedures of the messages that other threads sent to this thread's windows.
void ServeSentMessages(TThreadQueue& Queue) {
  for (;;) {
    std::shared_ptr<TSentMessage> Sent;
    {
      std::lock_guard<std::mutex> Guard(Queue.Lock);
      if (Queue.Sent.empty())
        return;
      Sent = Queue.Sent.front();
      Queue.Sent.pop_front();
      Queue.SyncEvent();
    }
    std::shared_ptr<TWindow> Window = FindWindow(Sent->Msg.hwnd);
    LRESULT Result = 0;
    if (Window && Window->Proc && Window->Owner == std::this_thread::get_id())
      Result = Window->Proc(Sent->Msg.hwnd, Sent->Msg.message, Sent->Msg.wParam, Sent->Msg.lParam);
    {
      std::lock_guard<std::mutex> Guard(SentLock);
      Sent->Result = Result;
      Sent->Done = true;
    }
    SentWake.notify_all();
  }
}

// Hands the message to the owner's thread and waits for its result, serving what other threads
// send to this one meanwhile (two threads that send to each other would wait for ever
// otherwise). 0 when the owner's thread ends first.
LRESULT SendToOtherThread(const std::weak_ptr<TThreadQueue>& OwnerAlive, const TMsg& Msg) {
  auto Sent = std::make_shared<TSentMessage>();
  Sent->Msg = Msg;
  {
    // Not kept beyond this: the owner's queue ends with its thread, which is how a wait below
    // learns that no result will come.
    std::shared_ptr<TThreadQueue> Owner = OwnerAlive.lock();
    if (!Owner)
      return 0;
    std::lock_guard<std::mutex> Guard(Owner->Lock);
    Owner->Sent.push_back(Sent);
    Owner->SyncEvent();
  }
  { std::lock_guard<std::mutex> Guard(SentLock); }
  SentWake.notify_all();
  TThreadQueue& Own = *ThisQueue();
  std::unique_lock<std::mutex> Guard(SentLock);
  while (!Sent->Done) {
    bool ForMe = false;
    {
      std::lock_guard<std::mutex> OwnGuard(Own.Lock);
      ForMe = !Own.Sent.empty();
    }
    if (ForMe) {
      Guard.unlock();
      ServeSentMessages(Own);
      Guard.lock();
      continue;
    }
    if (OwnerAlive.expired())
      return 0;
    // The owner's thread may end without a word; look again now and then.
    SentWake.wait_for(Guard, std::chrono::milliseconds(100));
  }
  return Sent->Result;
}

std::string SocketName(const std::string& Folder, HWND Wnd) {
  char Name[32];
  snprintf(Name, sizeof Name, "/kvwnd-%016llX", static_cast<unsigned long long>(Wnd));
  return Folder + Name;
}

// The sockets of windows whose process was killed stay in the folder: removed at the first
// window of the next process of the user. Only names of this layer whose process is gone.
void RemoveDeadWindowSockets(const std::string& Folder) {
  std::error_code Ec;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder, Ec)) {
    const std::string Name = Entry.path().filename().string();
    unsigned long long Handle = 0;
    int Length = 0;
    if (Name.size() != 22 || std::sscanf(Name.c_str(), "kvwnd-%16llX%n", &Handle, &Length) != 1 ||
        Length != 22)
      continue;
    const uint32_t Owner = static_cast<uint32_t>(Handle >> 32);
    if (Owner != static_cast<uint32_t>(getpid()) && ProcessGone(Owner))
      RemoveOwnFile(Entry.path().string());
  }
}

bool FillAddress(const std::string& Name, sockaddr_un& Address) {
  memset(&Address, 0, sizeof Address);
  Address.sun_family = AF_UNIX;
  if (Name.size() >= sizeof Address.sun_path) {
    SetLastOSError(ENAMETOOLONG);
    return false;
  }
  memcpy(Address.sun_path, Name.c_str(), Name.size());
  return true;
}

// A socket connected to the window's socket in another process; -1 with the last error set
// when that window does not exist.
int ConnectWindow(HWND Wnd) {
  std::string Error;
  std::string Folder = PrivateRuntimeFolder(Error);
  if (Folder.empty())
    return -1;
  sockaddr_un Address;
  if (!FillAddress(SocketName(Folder, Wnd), Address))
    return -1;
  int Socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Socket < 0) {
    SetLastOSError(errno);
    return -1;
  }
  if (connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
    int Code = errno;
    // Nobody is bound to the name: the window's process died without cleaning up.
    if (Code == ECONNREFUSED)
      unlink(Address.sun_path);
    SetLastOSError(Code);
    close(Socket);
    return -1;
  }
  return Socket;
}

bool PostThroughSocket(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
  int Socket = ConnectWindow(Wnd);
  if (Socket < 0)
    return false;
  TWireMessage Wire{Wnd, Msg, 0, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
  bool Sent = false;
  for (;;) {
    if (send(Socket, &Wire, sizeof Wire, MSG_DONTWAIT) == sizeof Wire) {
      Sent = true;
      break;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN)
      break;
    // The receiver's socket is full: wait for room rather than lose the message.
    pollfd Wait{Socket, POLLOUT, 0};
    int Ready = poll(&Wait, 1, FullSocketWaitMs);
    if (Ready == 0)
      errno = EAGAIN;
    if (Ready <= 0 && errno != EINTR)
      break;
  }
  if (!Sent)
    SetLastOSError(errno);
  close(Socket);
  return Sent;
}

} // namespace

HWND CreateMessageWindow(TWndProc Proc) {
  auto& Queue = ThisQueue();
  if (Queue->Event < 0 || Queue->Poller < 0) {
    SetLastOSError(EMFILE);
    return 0;
  }
  std::string Error;
  std::string Folder = PrivateRuntimeFolder(Error);
  if (Folder.empty())
    return 0;
  static std::once_flag SocketsSwept;
  std::call_once(SocketsSwept, [&Folder] { RemoveDeadWindowSockets(Folder); });
  auto Window = std::make_shared<TWindow>();
  Window->Proc = std::move(Proc);
  Window->Queue = Queue;
  Window->Owner = std::this_thread::get_id();
  Window->Socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Window->Socket < 0) {
    SetLastOSError(errno);
    return 0;
  }
  // The socket's name is what makes a handle taken: a name in use (another copy of this
  // layer in the process has its own counter) moves on to the next number; a leftover of a dead
  // process that had our process id is removed.
  int Failure = EADDRINUSE;
  for (int Attempt = 0; Attempt < 1000 && Window->SocketName.empty(); ++Attempt) {
    uint32_t Counter = ++WindowCounter;
    if (Counter == 0)
      Counter = ++WindowCounter;
    HWND Handle = (static_cast<HWND>(getpid()) << 32) | Counter;
    std::string Name = SocketName(Folder, Handle);
    sockaddr_un Address;
    if (!FillAddress(Name, Address)) {
      Failure = ENAMETOOLONG;
      break;
    }
    bool Retry = true; // once, after removing a dead process's leftover
    for (;;) {
      if (bind(Window->Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0) {
        Window->Handle = Handle;
        Window->SocketName = Name;
        break;
      }
      if (errno != EADDRINUSE) {
        Failure = errno;
        Attempt = 1000;
        break;
      }
      int Probe = ConnectWindow(Handle); // removes the name when nobody is bound to it
      if (Probe >= 0)
        close(Probe);
      if (Probe >= 0 || !Retry)
        break;
      Retry = false;
    }
  }
  epoll_event Ev{};
  Ev.events = EPOLLIN;
  Ev.data.fd = Window->Socket;
  if (Window->SocketName.empty() ||
      epoll_ctl(Queue->Poller, EPOLL_CTL_ADD, Window->Socket, &Ev) != 0) {
    SetLastOSError(Window->SocketName.empty() ? Failure : errno);
    CloseWindow(*Window);
    return 0;
  }
  Queue->Windows.push_back(Window);
  std::lock_guard<std::mutex> Guard(WindowsLock);
  Windows[Window->Handle] = Window;
  return Window->Handle;
}

bool DestroyWindow(HWND Wnd) {
  auto& Queue = ThisQueue();
  std::shared_ptr<TWindow> Window = FindWindow(Wnd);
  if (!Window || Window->Queue.lock() != Queue) {
    SetLastOSError(Window ? EPERM : ENOENT);
    return false;
  }
  {
    std::lock_guard<std::mutex> Guard(WindowsLock);
    Windows.erase(Wnd);
  }
  epoll_ctl(Queue->Poller, EPOLL_CTL_DEL, Window->Socket, nullptr);
  CloseWindow(*Window);
  std::erase(Queue->Windows, Window);
  std::lock_guard<std::mutex> Guard(Queue->Lock);
  std::erase_if(Queue->Posted, [Wnd](const TMsg& Msg) { return Msg.hwnd == Wnd; });
  Queue->SyncEvent();
  return true;
}

bool IsWindow(HWND Wnd) {
  if (Wnd == 0)
    return false;
  if (FindWindow(Wnd))
    return true;
  // Also windows of other processes, and of another copy of this layer in this process.
  int Socket = ConnectWindow(Wnd);
  if (Socket < 0)
    return false;
  close(Socket);
  return true;
}

bool WindowGone(HWND Wnd) {
  if (Wnd == 0)
    return true;
  if (FindWindow(Wnd))
    return false;
  int Socket = ConnectWindow(Wnd);
  if (Socket >= 0) {
    close(Socket);
    return false;
  }
  const int Code = GetLastOSError();
  return Code == ENOENT || Code == ECONNREFUSED;
}

bool PostMessage(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
  if (Wnd == 0) {
    SetLastOSError(EINVAL);
    return false;
  }
  std::shared_ptr<TWindow> Window = FindWindow(Wnd);
  std::shared_ptr<TThreadQueue> Queue = Window ? Window->Queue.lock() : nullptr;
  // Not one of ours: another process's window, or one of another copy of this layer (a
  // plug-in that carries its own) in this process. Its socket tells.
  if (!Queue)
    return PostThroughSocket(Wnd, Msg, wParam, lParam);
  Queue->Push({Wnd, Msg, wParam, lParam});
  return true;
}

LRESULT SendMessage(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<TWindow> Window = FindWindow(Wnd);
  if (!Window || !Window->Proc)
    return 0;
  // Compared by thread id so that threads without windows get no queue of their own.
  if (Window->Owner == std::this_thread::get_id())
    return Window->Proc(Wnd, Msg, wParam, lParam);
  return SendToOtherThread(Window->Queue, {Wnd, Msg, wParam, lParam});
}

void PostQuitMessage(int ExitCode) {
  ThisQueue()->Push({0, WM_QUIT, static_cast<WPARAM>(ExitCode), 0});
}

void KeepQuitMessage(int ExitCode) {
  ThisQueue()->Push({0, WM_QUIT, static_cast<WPARAM>(ExitCode), KeptQuit});
}

bool ShowWindowAsync(HWND Wnd, bool Show) {
  return PostMessage(Wnd, WM_SHOWWINDOW, Show, 0);
}

bool PeekMessage(TMsg& Msg) {
  auto& Queue = ThisQueue();
  ServeSentMessages(*Queue);
  Queue->ReadSockets();
  std::lock_guard<std::mutex> Guard(Queue->Lock);
  if (Queue->Posted.empty())
    return false;
  // A kept quit request waits behind everything else, as a quit does on Windows.
  auto Next = std::find_if(Queue->Posted.begin(), Queue->Posted.end(),
                           [](const TMsg& Queued) { return !IsKeptQuit(Queued); });
  if (Next == Queue->Posted.end())
    Next = Queue->Posted.begin();
  Msg = *Next;
  Queue->Posted.erase(Next);
  if (IsKeptQuit(Msg))
    Msg.lParam = 0;
  Queue->SyncEvent();
  return true;
}

bool GetMessage(TMsg& Msg) {
  while (!PeekMessage(Msg)) {
    const TThreadPump& Pump = ThreadPump();
    if (Pump.WaitForEvents)
      Pump.WaitForEvents(-1);
    else
      WaitMessage(-1);
  }
  return Msg.message != WM_QUIT;
}

LRESULT DispatchMessage(const TMsg& Msg) {
  return SendMessage(Msg.hwnd, Msg.message, Msg.wParam, Msg.lParam);
}

bool WaitMessage(int TimeoutMs) {
  auto& Queue = ThisQueue();
  using TClock = std::chrono::steady_clock;
  TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    int Left = -1;
    if (TimeoutMs >= 0) {
      // Rounded up: a wait must never end before its time.
      auto Rest = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
      Left = Rest.count() > 0 ? static_cast<int>(Rest.count()) : 0;
    }
    epoll_event Ev;
    int Ready = epoll_wait(Queue->Poller, &Ev, 1, Left);
    if (Ready > 0)
      return true;
    if (Ready == 0 && Left == 0)
      return false;
    if (Ready < 0 && errno != EINTR) {
      SetLastOSError(errno);
      return false;
    }
  }
}

int ThreadQueueDescriptor() {
  return ThisQueue()->Poller;
}

void SetThreadPump(TThreadPump Pump) {
  ThisQueue()->Pump = std::move(Pump);
}

const TThreadPump& ThreadPump() {
  return ThisQueue()->Pump;
}
