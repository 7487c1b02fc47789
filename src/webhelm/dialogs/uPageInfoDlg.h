#pragma once
// The settings dialog of "CEF Web Page Information" and its configure routine.
#include <QDialog>
#include <memory>

#include "AFPlugin.h"

namespace Ui {
class TCEFPageInfoForm;
}
class TWaitConditionTab;

class TCEFPageInfoForm : public QDialog {
  Q_OBJECT
public:
  explicit TCEFPageInfoForm(QWidget* Parent = nullptr);
  ~TCEFPageInfoForm() override;

  // framevar shows "-1" when the stored text is blank.
  void Fill(const TParamList& List);
  // address, keep, hide, framecount, framecountvar, framevar, gethtml, htmlvar, gettext,
  // textvar, getlinks, liksvar, then the logon and download keys.
  void Save(TParamList& List) const;
  // The tabs' rules, and each variable box enabled exactly when its check box is checked.
  void UpdateControls();

  std::unique_ptr<Ui::TCEFPageInfoForm> ui;
  TWaitConditionTab* tsWaitFor; // second tab

protected:
  void showEvent(QShowEvent* Event) override;

private slots:
  void bOkClick();
};

bool ConfigPageInfo(TAFActionParams& Params);
