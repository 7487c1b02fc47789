/*
 * Checks that one thread can serve both Qt's event loop and the platform message queue, whichever
 * of the two is doing the waiting. Some tests run only a Qt loop and expect window messages and
 * quit requests to come through it; others call the platform's wait and process functions and
 * expect Qt's timers and queued calls to run. The tests share the thread's queue, so each one
 * takes out what it posted, and main keeps the queue attached to Qt for the whole run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string>
#include <thread>

#include "CoreApi.h"
#include "uMessages.h"
#include "uProcess.h"
#include "uQtMessageBridge.h"

namespace {

// Runs Qt's loop (and nothing else) until Done() holds; false after 20 s.
template <class TDone> bool RunQtUntil(TDone Done) {
  // Done is polled every 10 ms from inside the loop. quit() makes exec return 0 and the timeout
  // makes it return 1, so the result tells the two apart. Both timers end with this call.
  QEventLoop Loop;
  QTimer Check;
  QObject::connect(&Check, &QTimer::timeout, &Loop, [&] {
    if (Done())
      Loop.quit();
  });
  Check.start(10);
  QTimer::singleShot(20000, &Loop, [&] { Loop.exit(1); });
  return Loop.exec() == 0;
}

} // namespace

TEST(QtMessageBridge, QtWindowTalksWithAnotherProcess) {
  QWidget Window;
  Window.setWindowTitle("waiting");
  Window.show();
  HWND Child = 0;
  HWND Wnd = CreateMessageWindow([&](HWND, uint32_t Msg, WPARAM wParam, LPARAM) -> LRESULT {
    // The helper passes its own window handle in wParam; the 11 posted back to it is the exit code
    // expected below.
    if (Msg == WM_APP + 1) {
      Child = static_cast<HWND>(wParam);
      Window.setWindowTitle("greeted");
      PostMessage(Child, WM_APP + 2, 11, 0);
    }
    // Reached by the ShowWindowAsync call below: wParam 0 hides the Qt window, which ends the
    // second wait.
    if (Msg == WM_SHOWWINDOW)
      Window.setVisible(wParam != 0);
    return 0;
  });
  ASSERT_NE(Wnd, 0u);
  TProcessInformation Info;
  ASSERT_TRUE(CreateProcess({KV_HELPER, "echo", std::to_string(Wnd)}, Info));
  // The wait goes on while the query fails or still yields STILL_ACTIVE, so the handles are closed
  // only after it.
  uint32_t Code = STILL_ACTIVE;
  // Only Qt's loop runs here: the message must reach the window procedure through it.
  ASSERT_TRUE(
      RunQtUntil([&] { return GetExitCodeProcess(Info.hProcess, Code) && Code != STILL_ACTIVE; }));
  CloseProcessHandles(Info);
  EXPECT_EQ(Window.windowTitle(), "greeted");
  EXPECT_EQ(Code, 11u) << "the child got the answer posted from the Qt thread";

  ASSERT_TRUE(ShowWindowAsync(Wnd, false));
  ASSERT_TRUE(RunQtUntil([&] { return !Window.isVisible(); }));
  DestroyWindow(Wnd);
}

TEST(QtMessageBridge, WaitsKeepQtAliveAndEndWhenAMessageArrives) {
  ASSERT_TRUE(ThreadPump().WaitForEvents);
  bool TimerFired = false;
  QTimer::singleShot(20, [&] { TimerFired = true; });
  QElapsedTimer Clock;
  Clock.start();
  WaitForMessages(300);
  EXPECT_TRUE(TimerFired) << "Qt events flow during a wait";
  // 10 ms less than the wait asked for, leaving room for timer rounding.
  EXPECT_GE(Clock.elapsed(), 290) << "an empty queue waits for the whole time";

  int Seen = 0;
  HWND Wnd = CreateMessageWindow([&](HWND, uint32_t, WPARAM, LPARAM) -> LRESULT {
    ++Seen;
    return 0;
  });
  std::thread Poster([Wnd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessage(Wnd, WM_APP, 0, 0);
  });
  Clock.restart();
  // The post comes after about 50 ms; a wait that missed it would last 60 s and break the 30 s
  // limit below.
  WaitForMessages(60000);
  Poster.join();
  EXPECT_LT(Clock.elapsed(), 30000) << "the wait ended when the message came";
  EXPECT_EQ(Seen, 0) << "the wait leaves the message to its caller";
  // A zero wait only looks: it reports the message without running the window procedure, so Seen
  // stays 0 until ProcessMessages.
  EXPECT_TRUE(WaitMessage(0));
  ProcessMessages();
  EXPECT_EQ(Seen, 1);
  EXPECT_FALSE(WaitMessage(0));
  DestroyWindow(Wnd);
}

TEST(QtMessageBridge, ProcessOneMessageLetsQtRun) {
  bool Ran = false;
  // A queued call can't run inside invokeMethod, so Ran becomes true only if ProcessOneMessage
  // handles Qt's events.
  QMetaObject::invokeMethod(
      qApp, [&] { Ran = true; }, Qt::QueuedConnection);
  EXPECT_FALSE(ProcessOneMessage()) << "no platform message is waiting";
  EXPECT_TRUE(Ran) << "but Qt's pending events were processed";
}

TEST(QtMessageBridge, QuitRequestStaysQueuedOutsideQtLoops) {
  PostQuitMessage(6);
  // Asked twice, since neither call may consume the quit request; PeekMessage then removes it,
  // once, with its code 6.
  EXPECT_FALSE(ProcessOneMessage());
  EXPECT_FALSE(ProcessOneMessage());
  TMsg Msg;
  ASSERT_TRUE(PeekMessage(Msg)) << "the quit request was lost";
  EXPECT_EQ(Msg.message, WM_QUIT);
  EXPECT_EQ(Msg.wParam, 6u);
  EXPECT_FALSE(PeekMessage(Msg));
}

TEST(QtMessageBridge, QuitRequestEndsQtLoop) {
  PostQuitMessage(4);
  QEventLoop Loop;
  // Ends a loop that missed the request with -1, which can't be mistaken for the posted code 4.
  QTimer::singleShot(20000, &Loop, [&] { Loop.exit(-1); });
  EXPECT_EQ(Loop.exec(), 4);
  TMsg Msg;
  EXPECT_FALSE(PeekMessage(Msg)) << "the request was consumed by Qt's loop";
}

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  AttachMessageQueueToQt();
  ::testing::InitGoogleTest(&argc, argv);
  int Result = RUN_ALL_TESTS();
  // Detached while App still exists, so the result is stored first.
  DetachMessageQueueFromQt();
  return Result;
}
