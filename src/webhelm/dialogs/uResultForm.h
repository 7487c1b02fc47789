#pragma once
// The result window: a read-only text in a fixed-pitch font with "Copy to clipboard" and
// "Close", used by the Fill Web Form dialog to show a form's elements.
#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TResultForm;
}

class TResultForm : public QDialog {
  Q_OBJECT
public:
  explicit TResultForm(QWidget* Parent = nullptr);
  ~TResultForm() override;

  std::unique_ptr<Ui::TResultForm> ui;

protected:
  // Esc closes the window also while the text has the focus.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private slots:
  void bCopyClick();
};

// Creates the window with Caption and Text, shows it modally and frees it.
void ShowResultText(const std::string& Caption, const std::string& Text);
