#pragma once
// The logon dialog that asks the user for the credentials a server or proxy wants.
#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TLoginForm;
}

class TLoginForm : public QDialog {
  Q_OBJECT
public:
  explicit TLoginForm(QWidget* Parent = nullptr);
  ~TLoginForm() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  std::unique_ptr<Ui::TLoginForm> ui;
};

// Shows TLoginForm modally over Parent with User and Password in its fields. True with the
// texts as entered on OK; false, both left as they were, on Cancel.
bool ShowLoginDialog(QWidget* Parent, std::string& User, std::string& Password);
