/*
 * Edits the settings of a page snapshot step: address, image format, target file and what to do
 * when that file exists. Fill and Save map the controls to a TParamList, the format as a combo
 * index and the two radio buttons as one number. The format choice also feeds the save dialog
 * behind bChoose, and OK requires a file name.
 */
#include "uScreenShotDlg.h"

#include "uWebDialogs.h"
#include "ui_uScreenShotDlg.h"

// SaveDialog1 is a child of the form, so Qt deletes it along with the form and its settings last
// between uses.
TCEFScreenShotForm::TCEFScreenShotForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TCEFScreenShotForm>()),
      SaveDialog1(new QFileDialog(this)) {
  ui->setupUi(this);
  PrepareWebDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setNameFilters({"All files (*.*)", "Bitmap Files (*.bmp)",
                               "JPEG files (*.jpg *.jpeg)", "PNG files (*.png)",
                               "GEF files (*.gif)"});
  // Chosen by the user only: filling the dialog does not set the default extension.
  connect(ui->cbFormat, &QComboBox::activated, this, &TCEFScreenShotForm::cbFormatChange);
  connect(ui->bChoose, &QPushButton::clicked, this, &TCEFScreenShotForm::bChooseClick);
  connect(ui->bOk, &QPushButton::clicked, this, &TCEFScreenShotForm::bOkClick);
}

TCEFScreenShotForm::~TCEFScreenShotForm() = default;

void TCEFScreenShotForm::Fill(const TParamList& List) {
  ui->eAddress->setText(QStr(List.Values("address")));
  ui->cbKeep->setChecked(List.BoolValue("keep", true));
  ui->cbFormat->setCurrentIndex(ChoiceValue(List, "format", 4));
  ui->eFileName->setText(QStr(List.Values("filename")));
  (List.IntValue("ifexist", 0) >= 1 ? ui->rbOverwrite : ui->rbRename)->setChecked(true);
}

void TCEFScreenShotForm::Save(TParamList& List) const {
  PutKey(List, "address", StdStr(ui->eAddress->text()));
  PutKey(List, "keep", ui->cbKeep->isChecked());
  List.SetIntValue("format", ui->cbFormat->currentIndex());
  PutKey(List, "filename", StdStr(ui->eFileName->text()));
  // Only 0 or 1 is written: a stored ifexist of 5 selects "Overwrite" in Fill and is saved back as
  // 1.
  List.SetIntValue("ifexist", ui->rbOverwrite->isChecked() ? 1 : 0);
}

// The array position must agree with the order of the combo's items. Index 1 gives "JPG", which
// the file dialog appends to a name typed without an extension, so "shot" becomes "shot.JPG". An
// index outside 0 to 3 leaves the suffix unchanged.
void TCEFScreenShotForm::cbFormatChange(int Index) {
  static const char* const Extensions[] = {"BMP", "JPG", "PNG", "GIF"};
  if (Index >= 0 && Index < 4)
    SaveDialog1->setDefaultSuffix(Extensions[Index]);
}

void TCEFScreenShotForm::bChooseClick() {
  SaveDialog1->selectFile(ui->eFileName->text());
  // The emptiness test guards first(), which must not be called on an empty list. Cancelling
  // leaves the file name as it was.
  if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
    ui->eFileName->setText(SaveDialog1->selectedFiles().first());
}

void TCEFScreenShotForm::bOkClick() {
  if (CheckNotBlank(ui->eFileName))
    accept();
}

bool ConfigSnapshot(TAFActionParams& Params) {
  return ConfigureWith<TCEFScreenShotForm>(Params);
}
