/*
 * Edits the settings of a step that waits for a page to finish: address, keep flag, logon and
 * download. Fill and Save handle the first two themselves and leave the rest to the embedded tabs,
 * which use the same list. OK goes through only when the logon tab is complete.
 */
#include "uWaitForDoneDlg.h"

#include "uDownloadTab.h"
#include "uLogonTab.h"
#include "uWebDialogs.h"
#include "ui_uLogonTab.h"
#include "ui_uWaitForDoneDlg.h"

TCEFWaitForDoneForm::TCEFWaitForDoneForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TCEFWaitForDoneForm>()) {
  ui->setupUi(this);
  PrepareWebDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1);
  connect(ui->bOk, &QPushButton::clicked, this, &TCEFWaitForDoneForm::bOkClick);
}

TCEFWaitForDoneForm::~TCEFWaitForDoneForm() = default;

void TCEFWaitForDoneForm::Fill(const TParamList& List) {
  ui->eAddress->setText(QStr(List.Values("address")));
  ui->cbKeep->setChecked(List.BoolValue("keep", true));
  ui->tsAutologon->Fill(List);
  ui->tsDownload->Fill(List);
}

void TCEFWaitForDoneForm::Save(TParamList& List) const {
  PutKey(List, "address", StdStr(ui->eAddress->text()));
  PutKey(List, "keep", ui->cbKeep->isChecked());
  ui->tsAutologon->Save(List);
  ui->tsDownload->Save(List);
}

// Each showing starts on the first page, with the tabs' enabled states recomputed from their
// present values.
void TCEFWaitForDoneForm::showEvent(QShowEvent* Event) {
  ui->PageControl1->setCurrentIndex(0);
  ui->tsAutologon->UpdateControls();
  ui->tsDownload->UpdateControls();
  QDialog::showEvent(Event);
}

void TCEFWaitForDoneForm::bOkClick() {
  if (!ui->tsAutologon->LoginComplete()) {
    // The tab is shown before RefuseOk, so that the user name box is visible when it gets the
    // focus.
    ui->PageControl1->setCurrentWidget(ui->tsAutologon);
    RefuseOk(ui->tsAutologon->ui->eUserName);
    return;
  }
  accept();
}

bool ConfigWaitForDone(TAFActionParams& Params) {
  return ConfigureWith<TCEFWaitForDoneForm>(Params);
}
