/*
 * Runs a modal logon dialog on its own nested event loop, filling its fields from the caller's
 * strings and copying them back only on acceptance.
 */
#include "uLogin.h"

#include "ui_uLogin.h"

#include <QMouseEvent>
#include <QStyle>

TLoginForm::TLoginForm(QWidget* Parent) : QDialog(Parent), ui(new Ui::TLoginForm) {
  ui->setupUi(this);
  ui->SpeedButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  ui->SpeedButton->installEventFilter(this);
  ui->ePassw->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
  connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the header only forward-declares Ui::TLoginForm, and unique_ptr needs the
// complete type to delete it.
TLoginForm::~TLoginForm() = default;

// The password shows unmasked only while the mouse button is held down on SpeedButton.
bool TLoginForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ui->SpeedButton) {
    if (Event->type() == QEvent::MouseButtonPress)
      ui->ePassw->setEchoMode(QLineEdit::Normal);
    else if (Event->type() == QEvent::MouseButtonRelease)
      ui->ePassw->setEchoMode(QLineEdit::Password);
  }
  // The event is passed on, not consumed, so the button still handles its own presses.
  return QDialog::eventFilter(Watched, Event);
}

bool ShowLoginDialog(QWidget* Parent, std::string& User, std::string& Password) {
  TLoginForm Form(Parent);
  Form.ui->eUser->setText(QString::fromStdString(User));
  Form.ui->ePassw->setText(QString::fromStdString(Password));
  // Besides the two buttons, TMainBrowser::WndProc can end this call on WM_COMMAND, through accept
  // or reject.
  if (Form.exec() != QDialog::Accepted)
    return false;
  User = Form.ui->eUser->text().toStdString();
  Password = Form.ui->ePassw->text().toStdString();
  return true;
}
