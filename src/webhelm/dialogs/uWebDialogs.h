#pragma once
// What the five browser action dialogs share: their set-up, the check on OK, the reading of
// choice keys and the configure routine's frame.
#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <string>

#include "AFPlugin.h"
#include "uGuiApi.h"

inline QString QStr(const std::string& Text) {
  return QString::fromStdString(Text);
}
inline std::string StdStr(const QString& Text) {
  return Text.toStdString();
}

// Tool tips on, glyphs on OK and Cancel, Cancel closing without storing, the "{V}" button
// inserting into edit boxes (and combo boxes with an edit field where Combos is set), and the
// scaling by the host's dialog scale at every show. A dialog that is not Sizeable keeps its
// designed size.
void PrepareWebDialog(QDialog* Form, QPushButton* bOk, QPushButton* bCancel,
                      QAbstractButton* SpeedButton1, bool Sizeable = false, bool Combos = false);
// What a failed check on OK does: the focus goes to Control and the exclamation sound plays.
// Always false, so a check can end with it.
bool RefuseOk(QWidget* Control);
// True when Edit holds more than blanks; otherwise RefuseOk(Edit).
bool CheckNotBlank(QLineEdit* Edit);
// The index stored under Name; Default when absent, not a number or outside 0 .. Count - 1.
int ChoiceValue(const TParamList& List, const std::string& Name, int Count, int Default = 0);
// Writes Name=Value; the framework's rule leaves out a key whose value is empty.
inline void PutKey(TParamList& List, const std::string& Name, const std::string& Value) {
  List.SetValue(Name, Value);
}
inline void PutKey(TParamList& List, const std::string& Name, bool Value) {
  List.SetBoolValue(Name, Value);
}

// A configure routine: creates the dialog without an owner (and the Qt application first when
// the host has none), fills it from the stored parameters, shows it modally and, on OK only,
// replaces the parameter block with the dialog's keys. True exactly when the dialog closed with
// OK and the new block was stored.
template <class TForm> bool ConfigureWith(TAFActionParams& Params) {
  EnsureApplication();
  TForm Form;
  Form.Fill(TParamList(Params));
  if (Form.exec() != QDialog::Accepted)
    return false;
  TParamList List;
  Form.Save(List);
  return List.SaveToBlock(Params);
}
