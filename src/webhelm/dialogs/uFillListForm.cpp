/*
 * Asks for the two options of a list fill in a small modal dialog of fixed size and returns them
 * through references.
 */
#include "uFillListForm.h"

#include "uScaleVCL.h"
#include "ui_uFillListForm.h"

TFillListForm::TFillListForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TFillListForm>()) {
  ui->setupUi(this);
  setFixedSize(size());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  connect(ui->bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);
  TChangeFormScale::ForPluginDialog(this);
}

TFillListForm::~TFillListForm() = default;

bool AskFillListOptions(bool& Clear, bool& Hidden) {
  TFillListForm Form;
  // On cancel neither reference is written, so the caller's values stay as they were.
  if (Form.exec() != QDialog::Accepted)
    return false;
  Clear = Form.ui->cbClear->isChecked();
  Hidden = Form.ui->cbHidden->isChecked();
  return true;
}
