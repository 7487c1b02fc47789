#pragma once
// The settings dialog of the action "Set Mute Status" and its configure routine.
#include <QDialog>
#include <memory>

#include "AFTypes.h"

namespace Ui {
class TSetMuteStateForm;
}

class TSetMuteStateForm : public QDialog {
  Q_OBJECT
public:
  explicit TSetMuteStateForm(QWidget* Parent = nullptr);
  ~TSetMuteStateForm() override;

  void Fill(const TAFActionParams& Params);
  // Replaces the parameter block with one holding only this dialog's key.
  bool Save(TAFActionParams& Params) const;

  // The controls, by the names the host's help and the tests know them by.
  std::unique_ptr<Ui::TSetMuteStateForm> ui;
  // The selected item of the radio group rgMode: 0 mute on, 1 mute off, 2 toggle.
  int ItemIndex() const;
  // Selects an item; below 0 the first, above 2 the last.
  void SetItemIndex(int Index);

private slots:
  void bOkClick();
};

// Shows the dialog on the stored parameters; true, with the parameters replaced, on OK.
bool ConfigSetMute(TAFActionParams& Params);
