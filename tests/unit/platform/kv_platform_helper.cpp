// A small child program for the platform and bridge tests.
//   exit <code>               ends at once with code
//   sleep <ms> <code>         sleeps, then ends with code
//   echo <hwnd>               posts WM_APP+1 (wParam: its own window, lParam 42) to hwnd and
//                             ends with the wParam of the WM_APP+2 that comes back (99 when
//                             none comes within 20 s)
//   hold <hwnd>               posts WM_APP+1 (wParam: its own window) to hwnd, then sleeps a
//                             minute (for being killed)
//   burst <hwnd> <count>      posts count messages WM_APP+3 with wParam 0, 1, ...; ends with 0
//                             when every post succeeded
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "uMessages.h"

int main(int argc, char** argv) {
  std::string Mode = argc > 1 ? argv[1] : "";
  if (Mode == "exit" && argc == 3)
    return atoi(argv[2]);
  if (Mode == "sleep" && argc == 4) {
    std::this_thread::sleep_for(std::chrono::milliseconds(atoi(argv[2])));
    return atoi(argv[3]);
  }
  if (Mode == "echo" && argc == 3) {
    HWND Peer = strtoull(argv[2], nullptr, 10);
    int Answer = 99;
    HWND Own = CreateMessageWindow([&](HWND, uint32_t Msg, WPARAM wParam, LPARAM) -> LRESULT {
      if (Msg == WM_APP + 2)
        Answer = static_cast<int>(wParam);
      return 0;
    });
    if (!Own || !PostMessage(Peer, WM_APP + 1, static_cast<WPARAM>(Own), 42))
      return 98;
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Answer == 99 && std::chrono::steady_clock::now() < Deadline) {
      TMsg Msg;
      while (PeekMessage(Msg))
        DispatchMessage(Msg);
      if (Answer == 99)
        WaitMessage(200);
    }
    return Answer;
  }
  if (Mode == "hold" && argc == 3) {
    HWND Own = CreateMessageWindow([](HWND, uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    if (!Own || !PostMessage(strtoull(argv[2], nullptr, 10), WM_APP + 1, Own, 0))
      return 98;
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  if (Mode == "burst" && argc == 4) {
    HWND Peer = strtoull(argv[2], nullptr, 10);
    int Count = atoi(argv[3]);
    for (int I = 0; I < Count; ++I)
      if (!PostMessage(Peer, WM_APP + 3, static_cast<WPARAM>(I), 0))
        return 1;
    return 0;
  }
  return 2;
}
