/*
 * A click narrows the dialog's focus widget down to a writable line edit and only then opens the
 * host's picker, whose text goes in through that edit.
 */
#include "uVarButton.h"

#include <QComboBox>
#include <QLineEdit>

#include "AFPlugin.h"

namespace {

QLineEdit* EditOf(QWidget* Focused, TVarTargets Targets) {
  if (!Focused)
    return nullptr;
  auto* Combo = qobject_cast<QComboBox*>(Focused);
  // Focus can sit on a child of the combo box, such as its edit field. Such a field follows the
  // combo's rule, so vtEdits refuses it.
  if (!Combo && Focused->parentWidget())
    Combo = qobject_cast<QComboBox*>(Focused->parentWidget());
  if (Combo)
    return Targets == vtEditsAndCombos && Combo->isEditable() ? Combo->lineEdit() : nullptr;
  auto* Edit = qobject_cast<QLineEdit*>(Focused);
  return Edit && !Edit->isReadOnly() ? Edit : nullptr;
}

} // namespace

bool InsertSelectedVariable(QWidget* Focused, TVarTargets Targets) {
  try {
    QLineEdit* Edit = EditOf(Focused, Targets);
    if (!Edit)
      return false;
    const std::string Chosen = SelectVariable();
    if (Chosen.empty())
      return false;
    Edit->insert(QString::fromStdString(Chosen));
    return true;
  } catch (...) {
    // An exception must not travel on through Qt's signal delivery, so it ends here as no
    // insertion.
    return false;
  }
}

void AttachVarButton(QAbstractButton* Button, QWidget* Dialog, TVarTargets Targets) {
  if (!Button || !Dialog)
    return;
  Button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(Button, &QAbstractButton::clicked, Dialog,
                   [Dialog, Targets] { InsertSelectedVariable(Dialog->focusWidget(), Targets); });
}
