// The task session store through the plug-in framework's task values, kept by a small host of
// this test: the value's name, the session's identity, stale values, and closing a task's
// session with the real Helmview.
#include "AFPlugin.h"
#include "uExchange.h"
#include "uSessionTestKit.h"
#include "uTaskSessions.h"
#include "uWideText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

class TaskStoreTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { StartTaskValueHost(); }
};

TEST_F(TaskStoreTest, NameOfTheTaskValue) {
  EXPECT_EQ(TaskSessionName(26), "CEF1T0KXXXN0000001A");
  EXPECT_EQ(TaskSessionName(0xFFFFFFFF), "CEF1T0KXXXNFFFFFFFF");
}

TEST_F(TaskStoreTest, OnlyALiveSessionIsFound) {
  TTempFolder NoHelmview;
  auto* Session = new TCEFObject(NoHelmview.Path());
  SetTaskSession(Session, 7);
  EXPECT_EQ(TaskValue(7, "CEF1T0KXXXN00000007"),
            std::to_string(reinterpret_cast<uintptr_t>(Session)));
  EXPECT_EQ(GetTaskSession(7), Session);
  EXPECT_EQ(GetTaskSession(8), nullptr) << "another task";

  for (const char* Value : {"", "0", "abc", "12abc", "-5"}) {
    SetTaskValue(9, TaskSessionName(9), Value);
    EXPECT_EQ(GetTaskSession(9), nullptr) << '"' << Value << '"';
  }
  // A session that has been destroyed elsewhere reads as none, not as a dangling object.
  delete Session;
  EXPECT_EQ(GetTaskSession(7), nullptr);
  SetTaskSession(nullptr, 7);
  EXPECT_EQ(TaskValue(7, TaskSessionName(7)), "0");
}

TEST_F(TaskStoreTest, CloseTaskSessionEndsHelmviewAndForgetsTheSession) {
  std::string Error;
  TCEFObject* Session = CreateSession(HelmviewFolder(), Error);
  ASSERT_NE(Session, nullptr) << Error;
  // Ready and locked: the last answer is WINDOWLOCK's.
  EXPECT_EQ(Session->Response(), CEF_READY);
  const uint32_t Pid = Session->ProcessId();
  SetTaskSession(Session, 26);
  ASSERT_EQ(GetTaskSession(26), Session);

  CloseTaskSession(26);
  EXPECT_EQ(TaskValue(26, "CEF1T0KXXXN0000001A"), "0");
  EXPECT_EQ(GetTaskSession(26), nullptr);
  EXPECT_FALSE(TCEFObject::Exists(Session));
  EXPECT_TRUE(WaitUntil([Pid] { return !ProcessAlive(Pid); }, 10000, PauseWithMessages));
  CloseTaskSession(26); // nothing left to close
}

} // namespace
