/*
 * Asks for the name of the variable that receives the volume. Fill and Save carry the key varname
 * between the parameter block and the edit box, and ConfigureWith calls Save after bOkClick has
 * accepted.
 */
#include "uGetVolumeForm.h"

#include "AFPlugin.h"
#include "uSoundDialogs.h"
#include "ui_uGetVolumeForm.h"

TGetVolumeLevelForm::TGetVolumeLevelForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TGetVolumeLevelForm>()) {
  ui->setupUi(this);
  PrepareSoundDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1);
  connect(ui->bOk, &QPushButton::clicked, this, &TGetVolumeLevelForm::bOkClick);
  // OK has the focus when the dialog opens; the user clicks into the edit box first.
  ui->bOk->setFocus();
}

TGetVolumeLevelForm::~TGetVolumeLevelForm() = default;

void TGetVolumeLevelForm::Fill(const TAFActionParams& Params) {
  // The stored text is shown with its variable references unexpanded; TargetVariableName expands
  // them when the action runs.
  ui->eVarName->setText(QString::fromStdString(TParamList(Params).Values("varname")));
}

bool TGetVolumeLevelForm::Save(TAFActionParams& Params) const {
  return SaveSingleKey(Params, "varname", ui->eVarName->text().toStdString());
}

void TGetVolumeLevelForm::bOkClick() {
  if (CheckNotEmpty(ui->eVarName))
    accept();
}

bool ConfigGetVolume(TAFActionParams& Params) {
  return ConfigureWith<TGetVolumeLevelForm>(Params);
}
