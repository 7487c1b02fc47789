/*
 * Runs one browser session for a dialog, created by the first Load and kept for later ones. Start
 * publishes the session and its page model in the members only after the session is ready, so a
 * failed start leaves both empty and the next Load tries again.
 */
#include "uDialogSession.h"

#include <QScreen>

#include "uGuiApi.h"
#include "uWebhelmDM.h"
#include "uWindowPlace.h"

TDialogSession::TDialogSession(std::string CEFFolder) : FCEFFolder(std::move(CEFFolder)) {}

std::string TDialogSession::HostFolder() {
  const TWebhelmDM* DM = WebhelmDM();
  return DM ? DM->AppFolder() : std::string();
}

TDialogSession::~TDialogSession() {
  Close();
}

// FPageInfo was built on the raw pointer held by FCefObject, so it has to go first.
void TDialogSession::Close() {
  FPageInfo.reset();
  FCefObject.reset();
}

bool TDialogSession::Start() {
  auto Session = std::make_unique<TCEFObject>(FCEFFolder);
  // FDialog is a QPointer and turns null when the dialog is destroyed.
  if (FDialog && FDialog->screen()) {
    const QRect Frame = FDialog->frameGeometry();
    const QRect Screen = FDialog->screen()->availableGeometry();
    Session->SetWindowPlace(PlaceBeside({Frame.x(), Frame.y(), Frame.width(), Frame.height()},
                                        {Screen.x(), Screen.y(), Screen.width(), Screen.height()}));
  }
  if (!Session->WaitForReady()) {
    ShowErrorBox("CEF Initialization failed!");
    return false;
  }
  FCefObject = std::move(Session);
  FPageInfo = std::make_unique<TPageInfo>(FCefObject.get());
  // WINDOWLOCK is served in order after the ready answer: no pause is needed before it.
  FCefObject->CEFLock(true);
  return true;
}

bool TDialogSession::Load(const std::string& Address) {
  if (!FCefObject && !Start())
    return false;
  if (FCefObject->Open(Address))
    return true;
  ShowErrorBox(FCefObject->LastError());
  return false;
}
