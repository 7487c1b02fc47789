#include "uSetVolumeForm.h"

#include "AFPlugin.h"
#include "uSoundDialogs.h"
#include "ui_uSetVolumeForm.h"

TSetVolumeLevelForm::TSetVolumeLevelForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TSetVolumeLevelForm>()) {
  ui->setupUi(this);
  PrepareSoundDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1);
  connect(ui->bOk, &QPushButton::clicked, this, &TSetVolumeLevelForm::bOkClick);
}

TSetVolumeLevelForm::~TSetVolumeLevelForm() = default;

void TSetVolumeLevelForm::Fill(const TAFActionParams& Params) {
  // Only an action that was never configured shows the default; a stored block without the key
  // shows what it holds, nothing.
  ui->eVolume->setText(Params.Size <= 0
                           ? QStringLiteral("50")
                           : QString::fromStdString(TParamList(Params).Values("volume")));
}

bool TSetVolumeLevelForm::Save(TAFActionParams& Params) const {
  return SaveSingleKey(Params, "volume", ui->eVolume->text().toStdString());
}

void TSetVolumeLevelForm::bOkClick() {
  // No number check: the text may hold variable references.
  if (CheckNotEmpty(ui->eVolume))
    accept();
}

bool ConfigSetVolume(TAFActionParams& Params) {
  return ConfigureWith<TSetVolumeLevelForm>(Params);
}
