/*
 * Moves three download settings between a parameter list and the tab's widgets, Fill and Save
 * working on the same keys. The state of the option group follows the combo box's choice, so the
 * constructor, Fill and each change of that choice end in UpdateControls.
 */
#include "uDownloadTab.h"

#include <QFileDialog>

#include "CoreApi.h"
#include "uGuiApi.h"
#include "uWebDialogs.h"
#include "ui_uDownloadTab.h"

TDownloadTab::TDownloadTab(QWidget* Parent)
    : QWidget(Parent), ui(std::make_unique<Ui::TDownloadTab>()) {
  ui->setupUi(this);
  connect(ui->cbAutoDownload, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
  connect(ui->Button1, &QPushButton::clicked, this, &TDownloadTab::SelectFolder);
  UpdateControls();
}

TDownloadTab::~TDownloadTab() = default;

void TDownloadTab::Fill(const TParamList& List) {
  ui->cbAutoDownload->setCurrentIndex(ChoiceValue(List, "autodownload", 2));
  ui->eFolder->setText(QStr(List.Values("downloadfolder")));
  ui->cbOverwrite->setChecked(List.BoolValue("overwrite", false));
  // Needed even with the signal connected: currentIndexChanged stays silent when the stored choice
  // is the one already shown.
  UpdateControls();
}

void TDownloadTab::Save(TParamList& List) const {
  List.SetIntValue("autodownload", ui->cbAutoDownload->currentIndex());
  PutKey(List, "downloadfolder", StdStr(ui->eFolder->text()));
  PutKey(List, "overwrite", ui->cbOverwrite->isChecked());
}

void TDownloadTab::UpdateControls() {
  EnableControls(ui->gbDownload, ui->cbAutoDownload->currentIndex() == 1);
}

void TDownloadTab::SelectFolder() {
  QFileDialog Picker(window(), "Select folder", QStr(ExcludeSlash(StdStr(ui->eFolder->text()))));
  Picker.setFileMode(QFileDialog::Directory);
  Picker.setOption(QFileDialog::ShowDirsOnly);
  // Cancelling, or a picker that returns nothing, leaves the folder box as it was.
  if (Picker.exec() == QDialog::Accepted && !Picker.selectedFiles().isEmpty())
    ui->eFolder->setText(QStr(IncludeSlash(StdStr(Picker.selectedFiles().first()))));
}
