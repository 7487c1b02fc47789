/*
 * Offers the three mute modes as radio buttons and stores the choice as a number under the key
 * mode. ItemIndex and SetItemIndex translate between buttons and number, so the two must keep the
 * same order as TMuteMode.
 */
#include "uSetMuteForm.h"

#include <algorithm>

#include "AFPlugin.h"
#include "uSoundDialogs.h"
#include "ui_uSetMuteForm.h"

TSetMuteStateForm::TSetMuteStateForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TSetMuteStateForm>()) {
  ui->setupUi(this);
  PrepareSoundDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1);
  connect(ui->bOk, &QPushButton::clicked, this, &TSetMuteStateForm::bOkClick);
}

TSetMuteStateForm::~TSetMuteStateForm() = default;

// Mute on has no test of its own: 0 is also the answer when no button is checked.
int TSetMuteStateForm::ItemIndex() const {
  if (ui->rbMuteOff->isChecked())
    return 1;
  if (ui->rbToggle->isChecked())
    return 2;
  return 0;
}

void TSetMuteStateForm::SetItemIndex(int Index) {
  QRadioButton* const Items[] = {ui->rbMuteOn, ui->rbMuteOff, ui->rbToggle};
  // The clamp keeps the array access in range: a stored 5 selects rbToggle, a stored -1 rbMuteOn.
  Items[std::clamp(Index, 0, 2)]->setChecked(true);
}

void TSetMuteStateForm::Fill(const TAFActionParams& Params) {
  // Unlike the action, which runs an out-of-range mode as "mute on", the dialog shows a mode
  // above 2 as the last item.
  SetItemIndex(TParamList(Params).IntValue("mode", 0));
}

bool TSetMuteStateForm::Save(TAFActionParams& Params) const {
  return SaveSingleKey(Params, "mode", std::to_string(ItemIndex()));
}

void TSetMuteStateForm::bOkClick() {
  accept();
}

bool ConfigSetMute(TAFActionParams& Params) {
  return ConfigureWith<TSetMuteStateForm>(Params);
}
