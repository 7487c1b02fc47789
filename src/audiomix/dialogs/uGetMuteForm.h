#pragma once
// The settings dialog of the action "Get Mute Status" and its configure routine.
#include <QDialog>
#include <memory>

#include "AFTypes.h"

namespace Ui {
class TGetMuteStateForm;
}

class TGetMuteStateForm : public QDialog {
  Q_OBJECT
public:
  explicit TGetMuteStateForm(QWidget* Parent = nullptr);
  ~TGetMuteStateForm() override;

  void Fill(const TAFActionParams& Params);
  // Replaces the parameter block with one holding only this dialog's key.
  bool Save(TAFActionParams& Params) const;

  // The controls, by the names the host's help and the tests know them by.
  std::unique_ptr<Ui::TGetMuteStateForm> ui;

private slots:
  void bOkClick();
};

// Shows the dialog on the stored parameters; true, with the parameters replaced, on OK.
bool ConfigGetMute(TAFActionParams& Params);
