#pragma once
// The "{V}" button of the settings dialogs: inserts the variable chosen in the host's picker at
// the caret of the dialog's focused edit box (or combo box with an edit field), replacing its
// selection. With any other control focused, or no choice made, nothing happens.
#include <QAbstractButton>
#include <QWidget>

// Which controls accept the insertion besides edit boxes.
enum TVarTargets { vtEdits, vtEditsAndCombos };

// Wires Button to insert into Dialog's focused control. The button takes no focus, so the
// control the user was typing in keeps it.
void AttachVarButton(QAbstractButton* Button, QWidget* Dialog, TVarTargets Targets);
// The insertion itself: true when Focused accepted a chosen variable.
bool InsertSelectedVariable(QWidget* Focused, TVarTargets Targets);
