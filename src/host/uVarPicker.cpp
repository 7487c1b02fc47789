/*
 * Shows a modal Qt dialog with one list of names and returns the text of the row that is current
 * when the dialog is accepted.
 */
#include "uVarPicker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "uGuiApi.h"

std::string PickVariable(const std::vector<std::string>& Names) {
  if (Names.empty())
    return {};
  EnsureApplication();
  QDialog Dialog;
  Dialog.setWindowTitle("Select variable");
  // The layout, list and buttons get Dialog as their parent, which deletes them when it leaves
  // scope.
  auto* Layout = new QVBoxLayout(&Dialog);
  auto* List = new QListWidget(&Dialog);
  List->setObjectName("lbVariables");
  for (const std::string& Name : Names)
    List->addItem(QString::fromStdString(Name));
  // Preselects the first name, so pressing OK at once returns it.
  List->setCurrentRow(0);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
  Layout->addWidget(List);
  Layout->addWidget(Buttons);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  QObject::connect(List, &QListWidget::itemDoubleClicked, &Dialog, &QDialog::accept);
  if (Dialog.exec() != QDialog::Accepted || !List->currentItem())
    return {};
  return List->currentItem()->text().toStdString();
}
