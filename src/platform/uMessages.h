#pragma once
// Windows, posted messages and the per-thread message queue.
//
// A message window belongs to the thread that created it; messages posted to it are
// dispatched to its procedure on that thread only, by DispatchMessage. A window handle is
// unique on the machine, so it can travel in a command line or a message to another process;
// posting to a window of another process sends a datagram to that window's socket in the
// user's private runtime folder (mode 0700, so no other user can post).
#include <cstdint>
#include <functional>

using HWND = uint64_t; // 0 is "no window"
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUERYENDSESSION = 0x0011;
constexpr uint32_t WM_QUIT = 0x0012;
// Posted by ShowWindowAsync: wParam 1 shows the window, 0 hides it. The window's owner
// applies it to whatever it displays (Helmview's main form).
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
// A button press: wParam is the button's identifier (IDOK, IDCANCEL). Another program of
// the same user may post it to press a window's button (Helmview's Done, its logon dialog).
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr WPARAM IDOK = 1;
constexpr WPARAM IDCANCEL = 2;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

struct TMsg {
  HWND hwnd = 0;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

using TWndProc = std::function<LRESULT(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam)>;

// Creates a hidden message window owned by the calling thread. Returns 0 and sets the last
// error (GetLastOSError) when the window's socket cannot be created.
HWND CreateMessageWindow(TWndProc Proc);
// Destroys a window of the calling thread; messages still queued for it are dropped.
bool DestroyWindow(HWND Wnd);
// True while the window exists, in this process or in another one of this user.
bool IsWindow(HWND Wnd);
// True only when the window is certainly gone: not one of this process, and its socket is
// missing or nobody receives on it. Not finding out (no descriptor left, a transient error)
// is not taken for its end.
bool WindowGone(HWND Wnd);

// Queues a message for the window's thread and returns at once. False at once when the window
// does not exist (or its process has gone); the last error then says why.
bool PostMessage(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam);
// Calls the window procedure and returns its result: directly when the window belongs to the
// calling thread; for a window of another thread of this process the call waits until that
// thread looks at its queue (PeekMessage, GetMessage, the waits) and makes it there, while this
// thread serves what is sent to it meanwhile. 0 for an unknown window or one of another process,
// and when the owner's thread ends first.
LRESULT SendMessage(HWND Wnd, uint32_t Msg, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with the exit code to the calling thread's own queue.
void PostQuitMessage(int ExitCode);
// Puts a quit request that was met while draining back into the calling thread's queue for the
// thread's own loop (GetMessage, PeekMessage). Unlike a new request it wakes no wait (only
// other messages make the queue's descriptor readable) and it is handed out only when no other
// message is queued.
void KeepQuitMessage(int ExitCode);
// Asks the window's owner to show or hide it (posts WM_SHOWWINDOW).
bool ShowWindowAsync(HWND Wnd, bool Show);

// Removes the next message of the calling thread's queue without waiting (posted messages of
// this process and datagrams from other processes alike). False when there is none.
bool PeekMessage(TMsg& Msg);
// Waits for the next message; false when it is WM_QUIT (Msg.wParam holds the exit code).
bool GetMessage(TMsg& Msg);
// Calls the procedure of Msg.hwnd; 0 when the window is unknown or belongs to another thread.
LRESULT DispatchMessage(const TMsg& Msg);
// Blocks until the calling thread's queue holds a message or TimeoutMs have passed
// (negative: no limit). True when a message is waiting. Waits without using the processor.
bool WaitMessage(int TimeoutMs);

// A descriptor that becomes readable whenever the calling thread's queue has work; for event
// loops (Qt's) that serve the queue. Valid for the life of the thread.
int ThreadQueueDescriptor();

// A thread that also runs another event loop (Qt) installs a pump: ProcessOneMessage lets it
// process its pending events, and waits hand it the wait so that its events keep flowing.
struct TThreadPump {
  std::function<void()> ProcessPendingEvents;
  std::function<void(int TimeoutMs)> WaitForEvents; // returns early when the queue has work
};
void SetThreadPump(TThreadPump Pump);
// The calling thread's pump; empty functions when none is installed.
const TThreadPump& ThreadPump();
