#pragma once
// The "Auto Download File" tab of the Fill Web Form, Page Information, Click Link and Wait for
// Done dialogs: the download choice, the folder (with its picker) and the overwrite flag. The
// values are kept whatever the choice.
#include <QWidget>
#include <memory>

#include "AFPlugin.h"

namespace Ui {
class TDownloadTab;
}

class TDownloadTab : public QWidget {
  Q_OBJECT
public:
  explicit TDownloadTab(QWidget* Parent = nullptr);
  ~TDownloadTab() override;

  // autodownload (outside 0 .. 1: the first item), downloadfolder, overwrite.
  void Fill(const TParamList& List);
  void Save(TParamList& List) const;
  // Only "Change download options" enables the download group.
  void UpdateControls();
  // The folder picker behind "...": the platform's folder dialog titled "Select folder",
  // starting in the box's folder (without its trailing "/"); a chosen folder goes into the box
  // with one trailing "/".
  void SelectFolder();

  std::unique_ptr<Ui::TDownloadTab> ui;
};
