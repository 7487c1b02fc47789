/*
 * Gives the sound dialogs their common window set-up, input check and saving, so that a form adds
 * little more than its own controls.
 */
#include "uSoundDialogs.h"

#include <QApplication>
#include <QStyle>

#include "AFPlugin.h"
#include "uScaleVCL.h"
#include "uVarButton.h"

void PrepareSoundDialog(QDialog* Form, QPushButton* bOk, QPushButton* bCancel,
                        QAbstractButton* SpeedButton1) {
  // Freezes the size the form has now, so setupUi must have run before.
  Form->setFixedSize(Form->size());
  Form->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  bOk->setIcon(Form->style()->standardIcon(QStyle::SP_DialogOkButton));
  bCancel->setIcon(Form->style()->standardIcon(QStyle::SP_DialogCancelButton));
  // Only Cancel is wired here; the forms connect OK themselves because some check their input
  // first.
  QObject::connect(bCancel, &QPushButton::clicked, Form, &QDialog::reject);
  AttachVarButton(SpeedButton1, Form, vtEdits);
  TChangeFormScale::ForPluginDialog(Form);
}

bool CheckNotEmpty(QLineEdit* Edit) {
  if (!Edit->text().isEmpty())
    return true;
  Edit->setFocus();
  QApplication::beep();
  return false;
}

bool SaveSingleKey(TAFActionParams& Params, const std::string& Name, const std::string& Value) {
  TParamList List;
  List.SetValue(Name, Value);
  return List.SaveToBlock(Params);
}
