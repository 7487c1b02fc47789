#pragma once
// The settings dialog of "CEF Fill Web Form" and its configure routine. The list of
// form-filling parameters is built by hand or from the live page: "Load" opens the address in
// the dialog's private session, the frame, form and button lists offer what the page holds, and
// "Fill the List" copies the current values of a form's fields (what the user typed into the
// live page included) into the list.
#include <QDialog>
#include <memory>
#include <string>

#include "AFPlugin.h"
#include "uDialogSession.h"

class TFormStorage;
class QTreeWidgetItem;

namespace Ui {
class TCefFillFormForm;
}
class TWaitConditionTab;

class TCefFillFormForm : public QDialog {
  Q_OBJECT
public:
  explicit TCefFillFormForm(QWidget* Parent = nullptr);
  ~TCefFillFormForm() override;

  // Password assignments are deciphered (a value that does not decipher is taken as it
  // stands); a missing or non-numeric field type counts as "Edit".
  void Fill(const TParamList& List);
  // address, frame, form, paramscount, the assignments in list order (passwords enciphered),
  // submit, clickbutton, formbutton, waitforload, keep, hide, then the logon and download keys.
  void Save(TParamList& List) const;
  // The tabs' rules; the button list and the waiting option only with "Click the Form Button".
  void UpdateControls();

  // One row of the parameter list: name, occurrence number, type ordinal and value (a password
  // in plain form, shown masked).
  void AddParamRow(const std::string& Name, const std::string& Number, int Type,
                   const std::string& Value);
  // The text of "View form elements" for the frame and form boxes, from the page model as it
  // stands; empty when no field matches.
  std::string FormElementsText() const;

  std::unique_ptr<Ui::TCefFillFormForm> ui;
  TWaitConditionTab* tsWaitFor; // second tab
  const TDialogSession& Session() const { return FSession; }

  // Closing, with OK or Cancel, keeps the placement and ends the private session.
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private slots:
  void bLoadClick();
  void bRefreshClick();
  void bFillListClick();
  void bShowElementsClick();
  void cbButtonListDropDown();
  void bAddParClick();
  void bEditParClick();
  void bDeleteParClick();
  void bOkClick();

private:
  TDialogSession FSession;
  std::unique_ptr<TFormStorage> FStorage;
  int CurrentFrame() const;
  std::string CurrentForm() const;
  void SetParamRow(QTreeWidgetItem* Item, const std::string& Name, const std::string& Number,
                   int Type, const std::string& Value);
};

bool ConfigFillForm(TAFActionParams& Params);
