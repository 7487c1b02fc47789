/*
 * Builds and runs the tab that sets an optional wait condition: its kind, the value to look for
 * and a time limit. The controls are created in code, and a host dialog obtains the tab through
 * AddTo. The combo index is itself the stored "waitfor" number, with ckNone meaning no condition.
 * Fill, Save, UpdateControls and ConditionComplete all branch on or set that index.
 */
#include "uWaitConditionTab.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "uGuiApi.h"
#include "uPageCondition.h"
#include "uWebDialogs.h"

TWaitConditionTab::TWaitConditionTab(QWidget* Parent) : QWidget(Parent) {
  cbWaitFor = new QComboBox(this);
  cbWaitFor->setObjectName("cbWaitFor");
  // The order of the items is part of the stored format, because Save writes the index. Inserting
  // or moving an item would change the meaning of steps already saved.
  cbWaitFor->addItems(
      {"Nothing more", "A text in the page", "An element (CSS selector)", "An address containing"});
  eWaitValue = new QLineEdit(this);
  eWaitValue->setObjectName("eWaitValue");
  seWaitLimit = new QSpinBox(this);
  seWaitLimit->setObjectName("seWaitLimit");
  seWaitLimit->setRange(ConditionLimitMin, ConditionLimitMax);
  seWaitLimit->setSuffix(" s");
  seWaitLimit->setValue(ConditionLimitDefault);
  lWaitValue = new QLabel("&Text, selector or address part:", this);
  lWaitValue->setBuddy(eWaitValue);
  lWaitLimit = new QLabel("Time &limit:", this);
  lWaitLimit->setBuddy(seWaitLimit);
  auto* Note = new QLabel("The step is done (and reads) only when the page shows it; a frame's "
                          "document does not count. A page that does not in time fails the "
                          "step.",
                          this);
  Note->setWordWrap(true);

  auto* Form = new QFormLayout;
  Form->addRow("&Wait for:", cbWaitFor);
  Form->addRow(lWaitValue, eWaitValue);
  Form->addRow(lWaitLimit, seWaitLimit);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Form);
  Layout->addWidget(Note);
  Layout->addStretch();
  // Connected only after all the controls exist, since UpdateControls uses both labels, the edit
  // and the spin box.
  connect(cbWaitFor, &QComboBox::currentIndexChanged, this, &TWaitConditionTab::UpdateControls);
  UpdateControls();
}

TWaitConditionTab* TWaitConditionTab::AddTo(QTabWidget* Pages) {
  auto* Tab = new TWaitConditionTab(Pages);
  // Index 1 makes it the second page and moves later pages up by one, so the hosts address their
  // pages by widget and use a fixed index only for page 0.
  Pages->insertTab(1, Tab, "Wait For");
  return Tab;
}

void TWaitConditionTab::Fill(const TParamList& List) {
  // count() is 4 here, so a stored 3 is taken as it is, while 4 or -1 falls back to ckNone.
  cbWaitFor->setCurrentIndex(ChoiceValue(List, "waitfor", cbWaitFor->count(), ckNone));
  // The value as stored: its variables are expanded when the step runs.
  eWaitValue->setText(QStr(List.Values("waitforvalue")));
  // The spin box clamps the value to the range set in the constructor.
  seWaitLimit->setValue(List.IntValue("waitforlimit", ConditionLimitDefault));
  UpdateControls();
}

void TWaitConditionTab::Save(TParamList& List) const {
  if (cbWaitFor->currentIndex() == ckNone)
    return;
  List.SetIntValue("waitfor", cbWaitFor->currentIndex());
  PutKey(List, "waitforvalue", StdStr(eWaitValue->text()));
  List.SetIntValue("waitforlimit", seWaitLimit->value());
}

void TWaitConditionTab::UpdateControls() {
  const bool Chosen = cbWaitFor->currentIndex() != ckNone;
  EnableControls(lWaitValue, Chosen);
  EnableControls(eWaitValue, Chosen);
  EnableControls(lWaitLimit, Chosen);
  EnableControls(seWaitLimit, Chosen);
}

bool TWaitConditionTab::ConditionComplete() const {
  // Without a condition the value does not matter; with one, a text of "   " trims to nothing and
  // is refused.
  return cbWaitFor->currentIndex() == ckNone || !eWaitValue->text().trimmed().isEmpty();
}
