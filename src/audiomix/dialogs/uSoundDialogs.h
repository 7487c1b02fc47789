#pragma once
// What the four sound dialogs share: their set-up, the OK check of an edit box and the saving
// of their one key.
#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "AFTypes.h"
#include "uGuiApi.h"

// Scales the dialog by the host's dialog scale at every show, wires the "{V}" button to the
// focused edit box, puts the glyphs on OK and Cancel and keeps the dialog at its fixed size.
void PrepareSoundDialog(QDialog* Form, QPushButton* bOk, QPushButton* bCancel,
                        QAbstractButton* SpeedButton1);
// True when Edit holds text (blanks count). Otherwise Edit gets the focus and the exclamation
// sound plays.
bool CheckNotEmpty(QLineEdit* Edit);
// Replaces the parameter block with one that holds only Name=Value (no line when Value is
// empty). False when the host gave no memory; the old block is then kept.
bool SaveSingleKey(TAFActionParams& Params, const std::string& Name, const std::string& Value);

// A configure routine: creates the dialog without an owner (and the Qt application first when
// the host has none), fills it from the stored parameters, shows it modally and, on OK only,
// replaces the parameter block. True exactly when the dialog closed with OK and was saved.
template <class TForm> bool ConfigureWith(TAFActionParams& Params) {
  EnsureApplication();
  TForm Form;
  Form.Fill(Params);
  if (Form.exec() != QDialog::Accepted)
    return false;
  return Form.Save(Params);
}
