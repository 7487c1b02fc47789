/*
 * Lists a page model's links and returns the row the user picks. SelectLink drives it: it sets the
 * model and the starting values, runs the form modally and copies the chosen row out. Those values
 * must be set before exec(), because showEvent fills the list and then uses them to pick the first
 * row. Clicking a header reorders the existing rows, while a refresh makes the model collect its
 * links again and rebuilds the rows in page order.
 */
#include "uSelectLinkForm.h"

#include <QCollator>
#include <QHeaderView>
#include <algorithm>

#include "uPageInfo.h"
#include "uWebDialogs.h"
#include "ui_uSelectLinkForm.h"

TSelectLinkForm::TSelectLinkForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TSelectLinkForm>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  ui->lvLinks->setColumnWidth(0, 200);
  ui->lvLinks->header()->setSectionsClickable(true);
  // The plain captions are kept because sorting puts an arrow in front of them; FillList and the
  // next sort start again from these copies.
  FCapt0 = ui->lvLinks->headerItem()->text(0);
  FCapt1 = ui->lvLinks->headerItem()->text(1);
  connect(ui->lvLinks->header(), &QHeaderView::sectionClicked, this,
          &TSelectLinkForm::lvLinksColumnClick);
  // A double click goes through the OK button, so both ways of choosing end in the same accept().
  connect(ui->lvLinks, &QTreeWidget::itemDoubleClicked, ui->bOk, &QPushButton::click);
  connect(ui->bRefresh, &QPushButton::clicked, this, &TSelectLinkForm::bRefreshClick);
  connect(ui->bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSelectLinkForm::~TSelectLinkForm() = default;

std::string TSelectLinkForm::Link() const {
  // A tree can have a current item that is not selected, so both are tested before the row counts
  // as chosen.
  const QTreeWidgetItem* Item = ui->lvLinks->currentItem();
  return Item && Item->isSelected() ? StdStr(Item->text(0)) : std::string();
}

std::string TSelectLinkForm::Text() const {
  const QTreeWidgetItem* Item = ui->lvLinks->currentItem();
  return Item && Item->isSelected() ? StdStr(Item->text(1)) : std::string();
}

void TSelectLinkForm::FillList() {
  ui->lvLinks->clear();
  ui->lvLinks->headerItem()->setText(0, FCapt0);
  ui->lvLinks->headerItem()->setText(1, FCapt1);
  if (!FInfo)
    return;
  // Each item is created with the tree as its parent, which adds it to the list and leaves its
  // deletion to the tree.
  for (const auto& Link : FInfo->Links())
    new QTreeWidgetItem(ui->lvLinks, {QStr(Link->Link()), QStr(Link->Text())});
}

void TSelectLinkForm::SelectStartRow() {
  const QString Link = QStr(FLink);
  const QString Text = QStr(FText);
  const int Count = ui->lvLinks->topLevelItemCount();
  int Chosen = 0;
  for (int I = 0; I < Count; ++I) {
    const QTreeWidgetItem* Item = ui->lvLinks->topLevelItem(I);
    const bool LinkHit = !Link.isEmpty() && Item->text(0).contains(Link, Qt::CaseInsensitive);
    const bool TextHit = !Text.isEmpty() && Item->text(1).contains(Text, Qt::CaseInsensitive);
    // With link "shop" and text "cart", a row 2 that matches only "shop" sets Chosen to 2 and the
    // search goes on; a row 5 that matches both sets 5 and stops. If both values are empty, the
    // test below succeeds at row 0.
    if (LinkHit || TextHit)
      Chosen = I;
    if ((Link.isEmpty() || LinkHit) && (Text.isEmpty() || TextHit)) {
      Chosen = I;
      break;
    }
  }
  // In an empty list topLevelItem(0) is null and nothing is selected.
  if (QTreeWidgetItem* Item = ui->lvLinks->topLevelItem(Chosen)) {
    ui->lvLinks->setCurrentItem(Item);
    ui->lvLinks->scrollToItem(Item);
  }
}

void TSelectLinkForm::showEvent(QShowEvent* Event) {
  FillList();
  SelectStartRow();
  QDialog::showEvent(Event);
}

void TSelectLinkForm::lvLinksColumnClick(int Column) {
  // Columns carry tags 1 (link) and 2 (text); no other column sorts.
  if (Column != 0 && Column != 1)
    return;
  // The first click on a column sorts ascending and further clicks on it alternate; changing to
  // the other column starts ascending again.
  if (Column == FSortColumn)
    FSortMode = FSortMode == smAsc ? smDesc : smAsc;
  else
    FSortMode = smAsc;
  FSortColumn = Column;
  const QString Arrow = FSortMode == smAsc ? QStringLiteral(u"\u25B2") : QStringLiteral(u"\u25BC");
  ui->lvLinks->headerItem()->setText(0, Column == 0 ? Arrow + " " + FCapt0 : FCapt0);
  ui->lvLinks->headerItem()->setText(1, Column == 1 ? Arrow + " " + FCapt1 : FCapt1);

  // The chosen row stays chosen wherever the sort puts it.
  QTreeWidgetItem* Chosen = ui->lvLinks->currentItem();
  // Read before the rows are taken out, since removing them changes the tree's current item and
  // selection.
  const bool WasSelected = Chosen && Chosen->isSelected();
  QCollator Collator; // the user's locale
  Collator.setCaseSensitivity(Qt::CaseInsensitive);
  QList<QTreeWidgetItem*> Items;
  // takeTopLevelItem detaches a row without deleting it, so Chosen stays valid. Until
  // addTopLevelItems gives the rows back, the tree does not own them.
  while (ui->lvLinks->topLevelItemCount() > 0)
    Items.append(ui->lvLinks->takeTopLevelItem(0));
  const bool Descending = FSortMode == smDesc;
  // Rows that compare equal keep their present order in both directions, because descending flips
  // the comparison instead of reversing the result.
  std::stable_sort(Items.begin(), Items.end(), [&](QTreeWidgetItem* A, QTreeWidgetItem* B) {
    const int Order = Collator.compare(A->text(Column), B->text(Column));
    return Descending ? Order > 0 : Order < 0;
  });
  ui->lvLinks->addTopLevelItems(Items);
  if (Chosen) {
    ui->lvLinks->setCurrentItem(Chosen);
    // setCurrentItem also selects the row, so a row that was current but unselected is put back to
    // that state.
    Chosen->setSelected(WasSelected);
    ui->lvLinks->scrollToItem(Chosen);
  }
}

void TSelectLinkForm::bRefreshClick() {
  if (FInfo)
    FInfo->GetLinks(true, -1);
  FillList();
}

// Link and Text are both input and output. They are overwritten only when the result is true, so a
// caller can keep its own values on false.
bool SelectLink(TPageInfo* Info, std::string& Link, std::string& Text) {
  TSelectLinkForm Form;
  Form.SetInfo(Info);
  Form.SetLink(Link);
  Form.SetText(Text);
  // OK without a chosen row changes nothing.
  if (Form.exec() != QDialog::Accepted || (Form.Link().empty() && Form.Text().empty()))
    return false;
  Link = Form.Link();
  Text = Form.Text();
  return true;
}
