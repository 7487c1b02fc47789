/*
 * Edits the logon part of a step's parameters for the dialogs that embed this tab. Fill and Save
 * convert between the list and the controls, with the password deciphered on the way in and
 * enciphered on the way out. UpdateControls derives the enabled and masked state from the combo
 * box and the show button, and LoginComplete is the check for the host dialog's OK.
 */
#include "uLogonTab.h"

#include "uGuiApi.h"
#include "uWebDialogs.h"
#include "uWebhelmDM.h"
#include "ui_uLogonTab.h"

namespace {
constexpr int SetCredentials = 2; // "Enable autologin. Set username and password."
}

TLogonTab::TLogonTab(QWidget* Parent) : QWidget(Parent), ui(std::make_unique<Ui::TLogonTab>()) {
  ui->setupUi(this);
  ui->bShowPsw->setIcon(QIcon::fromTheme("view-reveal-symbolic"));
  connect(ui->cbAutoLogin, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
  connect(ui->bShowPsw, &QToolButton::toggled, this, [this] { UpdateControls(); });
  UpdateControls();
}

TLogonTab::~TLogonTab() = default;

void TLogonTab::Fill(const TParamList& List) {
  ui->cbAutoLogin->setCurrentIndex(ChoiceValue(List, "autologon", 3));
  ui->eUserName->setText(QStr(List.Values("username")));
  std::string Password;
  DecipherPassword(List.Values("password"), Password);
  ui->ePassword->setText(QStr(Password));
  // setCurrentIndex signals only a real change, so the state is refreshed here for a list that
  // leaves the index as it was.
  UpdateControls();
}

void TLogonTab::Save(TParamList& List) const {
  List.SetIntValue("autologon", ui->cbAutoLogin->currentIndex());
  PutKey(List, "username", StdStr(ui->eUserName->text()));
  PutKey(List, "password", EncipherPassword(StdStr(ui->ePassword->text())));
}

void TLogonTab::UpdateControls() {
  const bool Credentials = ui->cbAutoLogin->currentIndex() == SetCredentials;
  // Releasing a pressed button emits toggled and so enters UpdateControls once more; that nested
  // call finds the button already up and goes no deeper.
  if (!Credentials)
    ui->bShowPsw->setChecked(false);
  EnableControls(ui->gbLogin, Credentials);
  ui->ePassword->setEchoMode(ui->bShowPsw->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

bool TLogonTab::LoginComplete() const {
  if (ui->cbAutoLogin->currentIndex() != SetCredentials ||
      (!ui->eUserName->text().isEmpty() && !ui->ePassword->text().isEmpty()))
    return true;
  ui->eUserName->setFocus();
  return false;
}
