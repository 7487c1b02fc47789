#pragma once
// The task session store: all browser actions of one running task share one TCEFObject, found
// through the task value "CEF1T0KXXXN" + the task ID as 8 upper-case hex digits. The value is
// the session's identity inside this process (its address in decimal); "0", an empty value or
// a text that is not a number means none. Only sessions that still exist are ever returned, so
// a stale value (left by an earlier load of the plug-in) reads as none, not a dangling object.
//
// A session may be closed while an action still uses it: the host may stop the task's job from
// inside one of the action's waits. Actions therefore hold the session they work on
// (TSessionHold); closing a held session stops it (its wait ends at once with SESSION_STOPPED)
// and destroys it when the last hold ends.
#include "uCEFClass.h"

#include <cstdint>
#include <string>

// What a browser action that was waiting reports when the task's job stopped meanwhile.
inline constexpr const char* SESSION_STOPPED = "Stopped: the task's job ended while the browser "
                                               "action was waiting";

// "CEF1T0KXXXN0000001A" for task 26.
std::string TaskSessionName(uint32_t TaskID);
// The session kept for the task, or nullptr.
TCEFObject* GetTaskSession(uint32_t TaskID);
// Records the session (nullptr: none, written as "0") for the task.
void SetTaskSession(TCEFObject* Session, uint32_t TaskID);
// A new, ready and locked session with Helmview started from CEFFolder (the host's folder), or
// nullptr with Error = "CEF Initialization failed!\r\n" + the reason.
TCEFObject* CreateSession(const std::string& CEFFolder, std::string& Error);
// Returns when the session reports that no download is running, or when asking fails
// (TCEFObject::AwaitDownloads). Every download that was given up or failed is named in an error
// line of the log.
void WaitForDownloads(TCEFObject* Session);
// One error line in the log for each download the session reported lost.
void ReportLostDownloads(TCEFObject* Session);
// If the task has a session: forgets it, then closes it (CloseSession).
void CloseTaskSession(uint32_t TaskID);
// Closes a session that no task value names any more: a held one is stopped and destroyed when
// its last hold ends; any other waits for its downloads and is destroyed (EXIT) at once.
void CloseSession(TCEFObject* Session);
// An action's own close of the session it holds (keep off, or no task value keeps it): unlike
// CloseSession this stops nothing; the last hold's end waits for the downloads, names the lost
// ones, sends EXIT and destroys the session.
void ReleaseSession(TCEFObject* Session);

// Keeps a session alive for the life of the hold; see above.
class TSessionHold {
public:
  explicit TSessionHold(TCEFObject* Session);
  ~TSessionHold();
  TSessionHold(const TSessionHold&) = delete;
  TSessionHold& operator=(const TSessionHold&) = delete;

private:
  TCEFObject* FSession;
};
