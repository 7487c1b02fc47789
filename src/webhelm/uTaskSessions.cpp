#include "uTaskSessions.h"

#include "../common/CoreApi.h"
#include "AFPlugin.h"

#include <charconv>
#include <cstdio>

std::string TaskSessionName(uint32_t TaskID) {
  char Hex[9];
  std::snprintf(Hex, sizeof Hex, "%08X", TaskID);
  return std::string("CEF1T0KXXXN") + Hex;
}

TCEFObject* GetTaskSession(uint32_t TaskID) {
  std::string Value = GetTaskValue(TaskID, TaskSessionName(TaskID));
  uintptr_t Identity = 0;
  const char* Last = Value.data() + Value.size();
  auto [Ptr, Ec] = std::from_chars(Value.data(), Last, Identity);
  if (Ec != std::errc() || Ptr != Last || Identity == 0)
    return nullptr;
  auto* Session = reinterpret_cast<TCEFObject*>(Identity);
  return TCEFObject::Exists(Session) ? Session : nullptr;
}

void SetTaskSession(TCEFObject* Session, uint32_t TaskID) {
  SetTaskValue(TaskID, TaskSessionName(TaskID),
               std::to_string(reinterpret_cast<uintptr_t>(Session)));
}

TCEFObject* CreateSession(const std::string& CEFFolder, std::string& Error) {
  auto* Session = new TCEFObject(CEFFolder);
  if (!Session->WaitForReady()) {
    Error = "CEF Initialization failed!\r\n" + Session->LastError();
    delete Session;
    return nullptr;
  }
  // WINDOWLOCK is served in order after the ready answer: no pause is needed before it.
  ProcessMessages();
  Session->CEFLock(true);
  return Session;
}

void WaitForDownloads(TCEFObject* Session) {
  bool Running = false;
  while (Session->DownloadStatus(Running) && Running)
    PauseWithMessages(500);
}

void CloseTaskSession(uint32_t TaskID) {
  TCEFObject* Session = GetTaskSession(TaskID);
  if (Session == nullptr)
    return;
  WaitForDownloads(Session);
  SetTaskSession(nullptr, TaskID);
  delete Session;
}
