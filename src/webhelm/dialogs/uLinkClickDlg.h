#pragma once
// The settings dialog of "CEF Click Link" and its configure routine. "Load" opens the address
// in the dialog's private session, so that the link can be picked from the live page.
#include <QDialog>
#include <memory>

#include "AFPlugin.h"
#include "uDialogSession.h"

namespace Ui {
class TCEFLinkClickForm;
}
class TWaitConditionTab;

class TCEFLinkClickForm : public QDialog {
  Q_OBJECT
public:
  explicit TCEFLinkClickForm(QWidget* Parent = nullptr);
  ~TCEFLinkClickForm() override;

  void Fill(const TParamList& List);
  // address, linkaddress, exactaddress, linktext, exacttext, casesensitive, waitforload, keep,
  // hide, then the logon and download keys.
  void Save(TParamList& List) const;

  std::unique_ptr<Ui::TCEFLinkClickForm> ui;
  TWaitConditionTab* tsWaitFor; // second tab
  const TDialogSession& Session() const { return FSession; }

  // Closing, with OK or Cancel, ends the private session.
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private slots:
  void bLoadClick();
  void bRefreshClick();
  void bSelectLinkClick();
  void bOkClick();

private:
  TDialogSession FSession;
};

bool ConfigLinkClick(TAFActionParams& Params);
