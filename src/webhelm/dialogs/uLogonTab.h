#pragma once
// The "Autologon" tab of the Fill Web Form, Page Information, Click Link and Wait for Done
// dialogs: the logon choice, user name and password. The values are kept whatever the choice,
// so they survive a switch to "Keep previous settings" and back.
#include <QWidget>
#include <memory>

#include "AFPlugin.h"

namespace Ui {
class TLogonTab;
}

class TLogonTab : public QWidget {
  Q_OBJECT
public:
  explicit TLogonTab(QWidget* Parent = nullptr);
  ~TLogonTab() override;

  // autologon (outside 0 .. 2: the first item), username, and password deciphered with the
  // parameter key (a value that does not decipher leaves the box empty).
  void Fill(const TParamList& List);
  // autologon, username, and password enciphered (also when it is empty).
  void Save(TParamList& List) const;
  // Only the third choice enables the login group and the show-password button; any other
  // releases that button. The password is masked unless the button is down.
  void UpdateControls();
  // With the third choice, user name and password must both be filled; otherwise false, with
  // the focus on the user name (the caller shows this tab first).
  bool LoginComplete() const;

  std::unique_ptr<Ui::TLogonTab> ui;
};
