/*
 * Lets the user name the variable that receives the mute state: ConfigureWith fills the edit box
 * from the stored key varname, and Save writes the text back once bOkClick has accepted the
 * dialog.
 */
#include "uGetMuteForm.h"

#include "AFPlugin.h"
#include "uSoundDialogs.h"
#include "ui_uGetMuteForm.h"

TGetMuteStateForm::TGetMuteStateForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TGetMuteStateForm>()) {
  ui->setupUi(this);
  PrepareSoundDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1);
  connect(ui->bOk, &QPushButton::clicked, this, &TGetMuteStateForm::bOkClick);
  // OK has the focus when the dialog opens; the user clicks into the edit box first.
  ui->bOk->setFocus();
}

// Defaulted here because unique_ptr must see the complete Ui class to delete it, and the header
// only forward-declares it.
TGetMuteStateForm::~TGetMuteStateForm() = default;

void TGetMuteStateForm::Fill(const TAFActionParams& Params) {
  ui->eVarName->setText(QString::fromStdString(TParamList(Params).Values("varname")));
}

bool TGetMuteStateForm::Save(TAFActionParams& Params) const {
  return SaveSingleKey(Params, "varname", ui->eVarName->text().toStdString());
}

void TGetMuteStateForm::bOkClick() {
  if (CheckNotEmpty(ui->eVarName))
    accept();
}

bool ConfigGetMute(TAFActionParams& Params) {
  return ConfigureWith<TGetMuteStateForm>(Params);
}
