#include "uTaskSessions.h"

#include "../common/CoreApi.h"
#include "AFPlugin.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct THoldState {
  int Holds = 0;
  bool Closed = false; // destroy when the last hold ends
};

// Sessions of several tasks live on several threads.
std::mutex HoldsLock;
std::map<TCEFObject*, THoldState> HoldStates;

} // namespace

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
  if (!TCEFObject::Exists(Session))
    return nullptr;
  // A session that is being closed belongs to no task any more.
  std::lock_guard Guard(HoldsLock);
  auto It = HoldStates.find(Session);
  return It != HoldStates.end() && It->second.Closed ? nullptr : Session;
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

void ReportLostDownloads(TCEFObject* Session) {
  for (const std::string& Line : Session->TakeLostDownloads())
    LogInfo(itError, Line);
}

void WaitForDownloads(TCEFObject* Session) {
  Session->AwaitDownloads();
  ReportLostDownloads(Session);
}

void CloseTaskSession(uint32_t TaskID) {
  TCEFObject* Session = GetTaskSession(TaskID);
  if (Session == nullptr)
    return;
  // Forgotten first: a job stop that arrives while this close waits finds nothing to close.
  SetTaskSession(nullptr, TaskID);
  CloseSession(Session);
}

void CloseSession(TCEFObject* Session) {
  {
    std::lock_guard Guard(HoldsLock);
    THoldState& State = HoldStates[Session];
    if (State.Closed)
      return;
    State.Closed = true;
    if (State.Holds > 0) {
      Session->Stop(SESSION_STOPPED);
      return;
    }
  }
  TSessionHold Hold(Session); // its end destroys the session
  WaitForDownloads(Session);
}

void ReleaseSession(TCEFObject* Session) {
  {
    std::lock_guard Guard(HoldsLock);
    THoldState& State = HoldStates[Session];
    if (State.Closed)
      return;
    State.Closed = true;
    if (State.Holds > 0)
      return;
  }
  TSessionHold Hold(Session); // its end destroys the session
  WaitForDownloads(Session);
}

TSessionHold::TSessionHold(TCEFObject* Session) : FSession(Session) {
  std::lock_guard Guard(HoldsLock);
  ++HoldStates[FSession].Holds;
}

TSessionHold::~TSessionHold() {
  {
    std::lock_guard Guard(HoldsLock);
    auto It = HoldStates.find(FSession);
    if (--It->second.Holds > 0 || !It->second.Closed) {
      if (It->second.Holds == 0)
        HoldStates.erase(It);
      return;
    }
    HoldStates.erase(It);
  }
  // A stopped session waits for nothing: its Helmview finishes the downloads on its own.
  if (!FSession->Stopped()) {
    FSession->CloseCEF();
    ReportLostDownloads(FSession);
  }
  delete FSession;
}
