#pragma once
// The settings dialog of "CEF Page Snapshot" and its configure routine.
#include <QDialog>
#include <QFileDialog>
#include <memory>

#include "AFPlugin.h"

namespace Ui {
class TCEFScreenShotForm;
}

class TCEFScreenShotForm : public QDialog {
  Q_OBJECT
public:
  explicit TCEFScreenShotForm(QWidget* Parent = nullptr);
  ~TCEFScreenShotForm() override;

  // format outside 0 .. 3: the first item; ifexist above 1 "Overwrite", below 0 "Rename".
  void Fill(const TParamList& List);
  // address, keep, format, filename, ifexist.
  void Save(TParamList& List) const;

  std::unique_ptr<Ui::TCEFScreenShotForm> ui;
  // The save dialog behind "...": no default extension until a format is chosen.
  QFileDialog* SaveDialog1;

private slots:
  void cbFormatChange(int Index);
  void bChooseClick();
  void bOkClick();
};

bool ConfigSnapshot(TAFActionParams& Params);
