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

TEST(ScaleVCL, SizeableDialogGrowsByTheFactorOnce) {
  TScaledDialog Dialog;
  Dialog.Form.show();
  EXPECT_EQ(Dialog.Form.size(), QSize(450, 150));
  EXPECT_EQ(Dialog.Form.minimumSize(), QSize(450, 150));
  EXPECT_EQ(Dialog.Button->geometry(), QRect(15, 30, 120, 38));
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

TEST(ScaleVCL, ShownAgainFollowsTheCurrentScale) {
  TScaledDialog Dialog;
  Dialog.Form.show();
  Dialog.Form.hide();
  Dialog.Form.show();
  EXPECT_EQ(Dialog.Form.size(), QSize(450, 150));
  Dialog.Form.hide();
  Dialog.Scale = 125;
  Dialog.Form.show();
  EXPECT_EQ(Dialog.Form.size(), QSize(375, 125));
  EXPECT_EQ(Dialog.Form.minimumSize(), QSize(375, 125));
  EXPECT_EQ(Dialog.Button->size(), QSize(100, 32)); // 25 px at 150 % rounded, then at 125 %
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

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
