/*
 * Holds what the settings dialogs share: common window setup, refusing an OK, and range-checked
 * reading of list choices. PrepareWebDialog connects Cancel but not OK, because each form attaches
 * its own check there.
 */
#include "uWebDialogs.h"

#include <QApplication>
#include <QStyle>

#include "uScaleVCL.h"
#include "uText.h"
#include "uVarButton.h"

void PrepareWebDialog(QDialog* Form, QPushButton* bOk, QPushButton* bCancel,
                      QAbstractButton* SpeedButton1, bool Sizeable, bool Combos) {
  // Freezes the size the form has at the call, so setupUi must already have run.
  if (!Sizeable)
    Form->setFixedSize(Form->size());
  Form->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Form->setAttribute(Qt::WA_AlwaysShowToolTips);
  bOk->setIcon(Form->style()->standardIcon(QStyle::SP_DialogOkButton));
  bCancel->setIcon(Form->style()->standardIcon(QStyle::SP_DialogCancelButton));
  QObject::connect(bCancel, &QPushButton::clicked, Form, &QDialog::reject);
  AttachVarButton(SpeedButton1, Form, Combos ? vtEditsAndCombos : vtEdits);
  TChangeFormScale::ForPluginDialog(Form);
}

bool RefuseOk(QWidget* Control) {
  Control->setFocus();
  QApplication::beep();
  return false;
}

bool CheckNotBlank(QLineEdit* Edit) {
  return !Trim(StdStr(Edit->text())).empty() || RefuseOk(Edit);
}

// With Count 4, a stored 3 is returned and a 4 or -1 gives Default. Default itself is not checked
// against Count.
int ChoiceValue(const TParamList& List, const std::string& Name, int Count, int Default) {
  const int Value = List.IntValue(Name, Default);
  return Value >= 0 && Value < Count ? Value : Default;
}
