#pragma once
// The options of "Fill the List" in the Fill Web Form dialog.
#include <QDialog>
#include <memory>

namespace Ui {
class TFillListForm;
}

class TFillListForm : public QDialog {
  Q_OBJECT
public:
  explicit TFillListForm(QWidget* Parent = nullptr);
  ~TFillListForm() override;
  std::unique_ptr<Ui::TFillListForm> ui;
};

// Shows the options, both unchecked; on OK true with "Clear list first" and "With hidden
// fields".
bool AskFillListOptions(bool& Clear, bool& Hidden);
