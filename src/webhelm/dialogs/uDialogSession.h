#pragma once
// The private browser session of the Fill Web Form and Click Link dialogs: the real Helmview,
// started on the first "Load", reused by later presses, locked so that the user cannot work in
// it, and closed when the dialog goes. Never shared with a task.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "uCEFClass.h"
#include "uPageInfo.h"

class TDialogSession {
public:
  // CEFFolder: the folder of Helmview; the host's folder of the loaded plug-in by default.
  explicit TDialogSession(std::string CEFFolder = HostFolder());
  // The page model first, then the session (which asks Helmview to exit).
  ~TDialogSession();
  TDialogSession(const TDialogSession&) = delete;
  TDialogSession& operator=(const TDialogSession&) = delete;

  // "Load": starts the session when there is none (Helmview from the host's folder; on failure
  // the error box "CEF Initialization failed!" and no session remains), then opens Address (an
  // empty address opens nothing). True when the page is open; a page that does not open shows
  // the session's error text in the error box and keeps the session.
  bool Load(const std::string& Address);
  // Destroys the page model and the session.
  void Close();
  // The dialog whose side Helmview's window takes when it starts; none: its kept placement.
  void KeepBeside(const QWidget* Dialog) { FDialog = Dialog; }

  // nullptr until the first successful start.
  TCEFObject* CefObject() const { return FCefObject.get(); }
  TPageInfo* PageInfo() const { return FPageInfo.get(); }

  // The host's folder (AppFolder of the loaded plug-in); empty before the plug-in is loaded.
  static std::string HostFolder();

private:
  std::string FCEFFolder;
  QPointer<const QWidget> FDialog;
  std::unique_ptr<TCEFObject> FCefObject;
  std::unique_ptr<TPageInfo> FPageInfo;
  bool Start();
};
