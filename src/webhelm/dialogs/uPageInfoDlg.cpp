/*
 * Edits the settings of a page information step: which results to fetch and the variable that
 * belongs to each. Fill and Save carry the values between a TParamList and the controls, and pass
 * the same list to the logon, download and wait tabs. UpdateControls ties each variable box to its
 * check box and runs after construction, filling, showing and each toggle. bOkClick completes the
 * frame number, then checks the logon tab and the wait tab before accepting.
 */
#include "uPageInfoDlg.h"

#include "uDownloadTab.h"
#include "uGuiApi.h"
#include "uLogonTab.h"
#include "uText.h"
#include "uWaitConditionTab.h"
#include "uWebDialogs.h"
#include "ui_uLogonTab.h"
#include "ui_uPageInfoDlg.h"

TCEFPageInfoForm::TCEFPageInfoForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TCEFPageInfoForm>()) {
  ui->setupUi(this);
  tsWaitFor = TWaitConditionTab::AddTo(ui->PageControl1);
  PrepareWebDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1);
  connect(ui->bOk, &QPushButton::clicked, this, &TCEFPageInfoForm::bOkClick);
  // The four boxes share one slot, which recomputes the whole state instead of working out which
  // box sent the signal.
  for (QCheckBox* Box : {ui->cbFrameCount, ui->cbGetHTML, ui->cbGetText, ui->cbLinks})
    connect(Box, &QCheckBox::toggled, this, &TCEFPageInfoForm::UpdateControls);
  UpdateControls();
}

TCEFPageInfoForm::~TCEFPageInfoForm() = default;

void TCEFPageInfoForm::Fill(const TParamList& List) {
  ui->eAddress->setText(QStr(List.Values("address")));
  ui->cbKeep->setChecked(List.BoolValue("keep", true));
  ui->cbHide->setChecked(List.BoolValue("hide", false));
  ui->cbFrameCount->setChecked(List.BoolValue("framecount", false));
  ui->eFrameCountVar->setText(QStr(List.Values("framecountvar")));
  const std::string Frame = List.Values("framevar");
  ui->eFrameVar->setText(Trim(Frame).empty() ? QString("-1") : QStr(Frame));
  ui->cbGetHTML->setChecked(List.BoolValue("gethtml", false));
  ui->eHTMLVar->setText(QStr(List.Values("htmlvar")));
  ui->cbGetText->setChecked(List.BoolValue("gettext", false));
  ui->eTextVar->setText(QStr(List.Values("textvar")));
  ui->cbLinks->setChecked(List.BoolValue("getlinks", false));
  // The key is spelled "liksvar" here and in Save. The two must stay the same, and another
  // spelling would no longer find values stored under this one.
  ui->eLinksVar->setText(QStr(List.Values("liksvar")));
  ui->tsAutologon->Fill(List);
  ui->tsDownload->Fill(List);
  tsWaitFor->Fill(List);
  // toggled is emitted only when a box really changes, so a list that matches the current state
  // would otherwise trigger no update.
  UpdateControls();
}

void TCEFPageInfoForm::Save(TParamList& List) const {
  PutKey(List, "address", StdStr(ui->eAddress->text()));
  PutKey(List, "keep", ui->cbKeep->isChecked());
  PutKey(List, "hide", ui->cbHide->isChecked());
  PutKey(List, "framecount", ui->cbFrameCount->isChecked());
  PutKey(List, "framecountvar", StdStr(ui->eFrameCountVar->text()));
  PutKey(List, "framevar", StdStr(ui->eFrameVar->text()));
  PutKey(List, "gethtml", ui->cbGetHTML->isChecked());
  PutKey(List, "htmlvar", StdStr(ui->eHTMLVar->text()));
  PutKey(List, "gettext", ui->cbGetText->isChecked());
  PutKey(List, "textvar", StdStr(ui->eTextVar->text()));
  PutKey(List, "getlinks", ui->cbLinks->isChecked());
  PutKey(List, "liksvar", StdStr(ui->eLinksVar->text()));
  ui->tsAutologon->Save(List);
  ui->tsDownload->Save(List);
  tsWaitFor->Save(List);
}

// Works from the current check states alone, so it can be called at any time and repeatedly.
// Disabled variable boxes keep their text, and Save still writes it: unchecking "gethtml" does not
// lose the name in "htmlvar".
void TCEFPageInfoForm::UpdateControls() {
  ui->tsAutologon->UpdateControls();
  ui->tsDownload->UpdateControls();
  EnableControls(ui->eFrameCountVar, ui->cbFrameCount->isChecked());
  EnableControls(ui->eHTMLVar, ui->cbGetHTML->isChecked());
  EnableControls(ui->eTextVar, ui->cbGetText->isChecked());
  EnableControls(ui->eLinksVar, ui->cbLinks->isChecked());
}

void TCEFPageInfoForm::showEvent(QShowEvent* Event) {
  ui->PageControl1->setCurrentIndex(0);
  UpdateControls();
  QDialog::showEvent(Event);
}

void TCEFPageInfoForm::bOkClick() {
  // Done before the checks, so an accepted dialog holds "-1" rather than a blank for Save to
  // write. The replacement stays even if a later check refuses OK.
  if (Trim(StdStr(ui->eFrameVar->text())).empty())
    ui->eFrameVar->setText("-1");
  // The first failing check wins and the dialog stays open. Each one shows its tab before RefuseOk
  // sets the focus, since the offending box may be on a page that is not in front.
  if (!ui->tsAutologon->LoginComplete()) {
    ui->PageControl1->setCurrentWidget(ui->tsAutologon);
    RefuseOk(ui->tsAutologon->ui->eUserName);
    return;
  }
  if (!tsWaitFor->ConditionComplete()) {
    ui->PageControl1->setCurrentWidget(tsWaitFor);
    RefuseOk(tsWaitFor->eWaitValue);
    return;
  }
  accept();
}

bool ConfigPageInfo(TAFActionParams& Params) {
  return ConfigureWith<TCEFPageInfoForm>(Params);
}
