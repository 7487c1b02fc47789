/*
 * Shows a text in a modal window and can copy all of it to the clipboard. ShowResultText is the
 * entry point: it builds the form on the stack, fills it and blocks in exec() until the window is
 * closed.
 */
#include "uResultForm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include "uScaleVCL.h"
#include "uWebDialogs.h"
#include "ui_uResultForm.h"

TResultForm::TResultForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TResultForm>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  connect(ui->bCopy, &QPushButton::clicked, this, &TResultForm::bCopyClick);
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::reject);
  // Key presses go to the focused text box before the dialog, so Esc has to be caught on its way
  // there; eventFilter does that.
  ui->Memo1->installEventFilter(this);
  TChangeFormScale::ForPluginDialog(this);
}

TResultForm::~TResultForm() = default;

bool TResultForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ui->Memo1 && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    reject();
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void TResultForm::bCopyClick() {
  QGuiApplication::clipboard()->setText(ui->Memo1->toPlainText());
}

void ShowResultText(const std::string& Caption, const std::string& Text) {
  // Qt needs an application object before the first widget is constructed, so this must precede
  // Form.
  EnsureApplication();
  TResultForm Form;
  Form.setWindowTitle(QStr(Caption));
  Form.ui->Memo1->setPlainText(QStr(Text).replace("\r\n", "\n"));
  Form.exec();
}
