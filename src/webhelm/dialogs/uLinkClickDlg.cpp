/*
 * Edits the settings of a link-click step and lets the link be picked from a live page. Fill
 * copies a TParamList into the controls and Save writes the same keys back, each passing the list
 * on to the logon, download and wait tabs. The picking path runs through FSession: bLoadClick
 * opens the address, bRefreshClick makes the page model collect its links, and bSelectLinkClick
 * hands that model to SelectLink. bOkClick accepts only a complete step, and done() closes the
 * session whichever way the dialog ends.
 */
#include "uLinkClickDlg.h"

#include <QApplication>
#include <QStyle>

#include "uDownloadTab.h"
#include "uLogonTab.h"
#include "uSelectLinkForm.h"
#include "uText.h"
#include "uWaitConditionTab.h"
#include "uWebDialogs.h"
#include "ui_uLinkClickDlg.h"

TCEFLinkClickForm::TCEFLinkClickForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TCEFLinkClickForm>()) {
  ui->setupUi(this);
  // setupUi must have run first, because it creates PageControl1. The destructor does not touch
  // tsWaitFor, as the tab widget owns the page.
  tsWaitFor = TWaitConditionTab::AddTo(ui->PageControl1);
  FSession.KeepBeside(this);
  PrepareWebDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1);
  ui->bRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  connect(ui->bLoad, &QPushButton::clicked, this, &TCEFLinkClickForm::bLoadClick);
  connect(ui->bRefresh, &QToolButton::clicked, this, &TCEFLinkClickForm::bRefreshClick);
  connect(ui->bSelectLink, &QPushButton::clicked, this, &TCEFLinkClickForm::bSelectLinkClick);
  connect(ui->bOk, &QPushButton::clicked, this, &TCEFLinkClickForm::bOkClick);
}

TCEFLinkClickForm::~TCEFLinkClickForm() = default;

void TCEFLinkClickForm::Fill(const TParamList& List) {
  ui->eAddress->setText(QStr(List.Values("address")));
  ui->eLinkAddress->setText(QStr(List.Values("linkaddress")));
  ui->cbExactAddress->setChecked(List.BoolValue("exactaddress", false));
  ui->eLinkText->setText(QStr(List.Values("linktext")));
  ui->cbExactText->setChecked(List.BoolValue("exacttext", false));
  ui->cbCase->setChecked(List.BoolValue("casesensitive", false));
  ui->cbWaitForLoad->setChecked(List.BoolValue("waitforload", true));
  ui->cbKeep->setChecked(List.BoolValue("keep", true));
  ui->cbHide->setChecked(List.BoolValue("hide", false));
  ui->tsAutologon->Fill(List);
  ui->tsDownload->Fill(List);
  tsWaitFor->Fill(List);
}

void TCEFLinkClickForm::Save(TParamList& List) const {
  PutKey(List, "address", StdStr(ui->eAddress->text()));
  PutKey(List, "linkaddress", StdStr(ui->eLinkAddress->text()));
  PutKey(List, "exactaddress", ui->cbExactAddress->isChecked());
  PutKey(List, "linktext", StdStr(ui->eLinkText->text()));
  PutKey(List, "exacttext", ui->cbExactText->isChecked());
  PutKey(List, "casesensitive", ui->cbCase->isChecked());
  PutKey(List, "waitforload", ui->cbWaitForLoad->isChecked());
  PutKey(List, "keep", ui->cbKeep->isChecked());
  PutKey(List, "hide", ui->cbHide->isChecked());
  ui->tsAutologon->Save(List);
  ui->tsDownload->Save(List);
  tsWaitFor->Save(List);
}

// accept() and reject() both end in QDialog::done, so closing the session here covers OK, Cancel,
// Esc and the window's close button alike.
void TCEFLinkClickForm::done(int Result) {
  FSession.Close();
  QDialog::done(Result);
}

void TCEFLinkClickForm::showEvent(QShowEvent* Event) {
  ui->PageControl1->setCurrentIndex(0);
  ui->tsAutologon->UpdateControls();
  ui->tsDownload->UpdateControls();
  QDialog::showEvent(Event);
}

void TCEFLinkClickForm::bLoadClick() {
  // The links are read only after a successful load. Going through the button's click() runs the
  // same bRefreshClick as a user's press.
  if (FSession.Load(StdStr(ui->eAddress->text())))
    ui->bRefresh->click();
}

void TCEFLinkClickForm::bRefreshClick() {
  if (!FSession.PageInfo()) {
    QApplication::beep();
    return;
  }
  FSession.PageInfo()->GetLinks(true, -1);
}

// Link and Text go in as the starting values and come back as the chosen row. They are trimmed
// because the picker searches for them as substrings, where a stray blank would prevent a match.
// When SelectLink returns false both boxes keep what the user typed.
void TCEFLinkClickForm::bSelectLinkClick() {
  std::string Link = Trim(StdStr(ui->eLinkAddress->text()));
  std::string Text = Trim(StdStr(ui->eLinkText->text()));
  if (!SelectLink(FSession.PageInfo(), Link, Text))
    return;
  ui->eLinkAddress->setText(QStr(Link));
  ui->eLinkText->setText(QStr(Text));
}

void TCEFLinkClickForm::bOkClick() {
  // One of the two is enough to identify a link: an empty address with the text "Next" passes,
  // while two blank boxes are refused with the focus on the address.
  if (Trim(StdStr(ui->eLinkAddress->text())).empty() &&
      Trim(StdStr(ui->eLinkText->text())).empty()) {
    RefuseOk(ui->eLinkAddress);
    return;
  }
  if (!tsWaitFor->ConditionComplete()) {
    // The tab is brought to the front first, so that the focus set by RefuseOk lands on a visible
    // box.
    ui->PageControl1->setCurrentWidget(tsWaitFor);
    RefuseOk(tsWaitFor->eWaitValue);
    return;
  }
  accept();
}

bool ConfigLinkClick(TAFActionParams& Params) {
  return ConfigureWith<TCEFLinkClickForm>(Params);
}
