#pragma once
// The settings dialog of the action "Get Volume Level" and its configure routine.
#include <QDialog>
#include <memory>

#include "AFTypes.h"

namespace Ui {
class TGetVolumeLevelForm;
}

class TGetVolumeLevelForm : public QDialog {
  Q_OBJECT
public:
  explicit TGetVolumeLevelForm(QWidget* Parent = nullptr);
  ~TGetVolumeLevelForm() override;

  void Fill(const TAFActionParams& Params);
  // Replaces the parameter block with one holding only this dialog's key.
  bool Save(TAFActionParams& Params) const;

  // The controls, by the names the host's help and the tests know them by.
  std::unique_ptr<Ui::TGetVolumeLevelForm> ui;

private slots:
  void bOkClick();
};

// Shows the dialog on the stored parameters; true, with the parameters replaced, on OK.
bool ConfigGetVolume(TAFActionParams& Params);
