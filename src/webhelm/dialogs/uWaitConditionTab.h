#pragma once
// The "Wait For" tab of the Web Page Information, Click Link and Fill Web Form dialogs: the
// optional condition the step waits for (uPageCondition.h) and its time limit. Its keys are
// stored only when a condition is chosen, so a step without one keeps the keys it had.
#include <QWidget>

#include "AFPlugin.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

class TWaitConditionTab : public QWidget {
  Q_OBJECT
public:
  explicit TWaitConditionTab(QWidget* Parent = nullptr);
  // Puts a new tab as the second page of Pages.
  static TWaitConditionTab* AddTo(QTabWidget* Pages);

  // waitfor (an unknown kind: none), waitforvalue, waitforlimit (brought into range).
  void Fill(const TParamList& List);
  void Save(TParamList& List) const;
  // The value and limit are enabled exactly when a condition is chosen.
  void UpdateControls();
  // With a condition chosen, its value must hold more than blanks.
  bool ConditionComplete() const;

  QComboBox* cbWaitFor;
  QLabel* lWaitValue;
  QLineEdit* eWaitValue;
  QLabel* lWaitLimit;
  QSpinBox* seWaitLimit;
};
