// Dialog scaling on show: sizeable windows whose minimum equals their size, hand-placed
// controls, the dialog's centre, and a dialog object shown again at another scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTreeWidget>

#include "uScaleVCL.h"

namespace {

struct TScaledDialog {
  QDialog Form;
  QPushButton* Button;
  int Scale = 150;
  TScaledDialog() {
    // A sizeable dialog that may not shrink below its designed size, as the Fill Web Form
    // dialog and the result window are.
    Form.resize(300, 100);
    Form.setMinimumSize(300, 100);
    Form.move(200, 300);
    Button = new QPushButton("OK", &Form);
    Button->setGeometry(10, 20, 80, 25);
    Button->setMinimumSize(80, 25);
    auto* Scaler = new TChangeFormScale(&Form);
    Scaler->OnGetScale = [this](int& AScale) { AScale = Scale; };
  }
  QPoint Centre() const { return Form.geometry().center(); }
};

// Each show scales the dialog from where it stands to the host's current scale: once, however
// often it is shown, and anew when the scale has changed since.
TEST(ScaleVCL, EachShowFollowsTheCurrentScaleOnce) {
  struct TShow {
    int Scale;
    QSize Size; // and the minimum size
    QSize Button;
  } Shows[] = {
      {150, {450, 150}, {120, 38}},
      {150, {450, 150}, {120, 38}}, // shown again: not grown twice
      {125, {375, 125}, {100, 32}}, // 25 px at 150 % rounded, then at 125 %
  };
  TScaledDialog Dialog;
  for (const TShow& Show : Shows) {
    SCOPED_TRACE(Show.Scale);
    Dialog.Scale = Show.Scale;
    Dialog.Form.show();
    EXPECT_EQ(Dialog.Form.size(), Show.Size);
    EXPECT_EQ(Dialog.Form.minimumSize(), Show.Size);
    EXPECT_EQ(Dialog.Button->size(), Show.Button);
    Dialog.Form.hide();
  }
  // Hand-placed controls move with the factor too.
  TScaledDialog Fresh;
  Fresh.Form.show();
  EXPECT_EQ(Fresh.Button->pos(), QPoint(15, 30));
}

TEST(ScaleVCL, ScaledDialogStaysCentredWhereItWas) {
  TScaledDialog Dialog;
  Dialog.Scale = 100;
  Dialog.Form.show();
  const QPoint Centre = Dialog.Centre();
  Dialog.Form.hide();
  Dialog.Scale = 150;
  Dialog.Form.show();
  EXPECT_EQ(Dialog.Form.size(), QSize(450, 150));
  EXPECT_LE((Dialog.Centre() - Centre).manhattanLength(), 1);
}

// What the style and the list keep in pixels of their own grows with the dialog too.
TEST(ScaleVCL, ColumnWidthsIconsAndCheckMarksFollowTheScale) {
  TScaledDialog Dialog;
  auto* List = new QTreeWidget(&Dialog.Form);
  List->setColumnCount(2);
  List->header()->setStretchLastSection(false);
  List->setColumnWidth(0, 120);
  List->setColumnWidth(1, 80);
  auto* Check = new QCheckBox("Overwrite", &Dialog.Form);
  const QSize Icon = Dialog.Button->iconSize();
  auto Indicator = [Check] {
    QStyleOptionButton Option;
    Option.initFrom(Check);
    return Check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &Option, Check).size();
  };
  const QSize Mark = Indicator();

  Dialog.Form.show();
  EXPECT_EQ(List->columnWidth(0), 180);
  EXPECT_EQ(List->columnWidth(1), 120);
  EXPECT_EQ(Dialog.Button->iconSize(), Icon * 1.5);
  EXPECT_EQ(Indicator(), Mark * 1.5);

  // At another scale they follow from where they are, as everything else does.
  Dialog.Form.hide();
  Dialog.Scale = 100;
  Dialog.Form.show();
  EXPECT_EQ(List->columnWidth(0), 120);
  EXPECT_EQ(Dialog.Button->iconSize(), Icon);
  EXPECT_EQ(Indicator(), Mark);
}

} // namespace
