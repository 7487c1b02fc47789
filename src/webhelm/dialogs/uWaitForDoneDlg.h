#pragma once
// The settings dialog of "CEF Wait for Done" and its configure routine.
#include <QDialog>
#include <memory>

#include "AFPlugin.h"

namespace Ui {
class TCEFWaitForDoneForm;
}

class TCEFWaitForDoneForm : public QDialog {
  Q_OBJECT
public:
  explicit TCEFWaitForDoneForm(QWidget* Parent = nullptr);
  ~TCEFWaitForDoneForm() override;

  void Fill(const TParamList& List);
  // address, keep, autologon, username, password, autodownload, downloadfolder, overwrite.
  void Save(TParamList& List) const;

  std::unique_ptr<Ui::TCEFWaitForDoneForm> ui;

protected:
  void showEvent(QShowEvent* Event) override;

private slots:
  void bOkClick();
};

bool ConfigWaitForDone(TAFActionParams& Params);
