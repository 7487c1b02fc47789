#pragma once
// The link-choosing window of the Click Link dialog: the page model's links with their texts,
// sortable by either column, starting on the row that matches the link and text given.
#include <QDialog>
#include <memory>
#include <string>

class TPageInfo;

namespace Ui {
class TSelectLinkForm;
}

enum TSortMode { smNone, smAsc, smDesc };

class TSelectLinkForm : public QDialog {
  Q_OBJECT
public:
  explicit TSelectLinkForm(QWidget* Parent = nullptr);
  ~TSelectLinkForm() override;

  // The page model whose links are listed (nullptr: an empty list).
  void SetInfo(TPageInfo* Info) { FInfo = Info; }
  // Reading: the selected row's link (text); empty without a selection. Writing: the starting
  // value that chooses the first selected row.
  std::string Link() const;
  void SetLink(const std::string& Value) { FLink = Value; }
  std::string Text() const;
  void SetText(const std::string& Value) { FText = Value; }

  std::unique_ptr<Ui::TSelectLinkForm> ui;

protected:
  void showEvent(QShowEvent* Event) override;

private slots:
  void lvLinksColumnClick(int Column);
  void bRefreshClick();

private:
  std::string FLink;
  std::string FText;
  TPageInfo* FInfo = nullptr;
  int FSortColumn = -1;
  TSortMode FSortMode = smNone;
  QString FCapt0;
  QString FCapt1;
  // The model's links in page order, under the plain column captions.
  void FillList();
  // The first row whose link and text contain every non-empty starting value (letter case
  // ignored); failing that, the last row that matched one of them; failing that, the first.
  void SelectStartRow();
};

// Shows the window on Info's links starting at Link and Text; true with the chosen row's link
// and text on OK. The window is freed in both cases.
bool SelectLink(TPageInfo* Info, std::string& Link, std::string& Text);
