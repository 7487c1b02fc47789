// Dialog scaling, the "{V}" button and control enabling on real Qt widgets (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "AFPlugin.h"
#include "uFakeHost.h"
#include "uFormStorage.h"
#include "uGuiApi.h"
#include "uScaleVCL.h"
#include "uVarButton.h"

// Defined in FrameworkTest.cpp. The process can hold only one started plug-in, so these tests
// share the one used there, whichever test asks for it first.
PAFPluginInfo InitForDialogs();

namespace {

// Notes the width that the dialog has at the moment its own show handler runs, which tells whether
// scaling or a stored placement came before or after it. The value -1 means that it was never
// shown.
class TRecordingDialog : public QDialog {
public:
  int WidthSeenByShowHandler = -1;

protected:
  void showEvent(QShowEvent* Event) override {
    WidthSeenByShowHandler = width();
    QDialog::showEvent(Event);
  }
};

struct TLayoutSeen {
  QSize Dialog;
  QRect Edit;
  double Points;
};

// The host's scale is set before the dialog is shown, because showing is what applies it. The
// measures are taken while the dialog is still visible, and it is hidden again so that the next
// call is a new show.
TLayoutSeen ShowAt(TRecordingDialog& Dialog, QLineEdit& Edit, int HostScale) {
  FakeHost.Scale = HostScale;
  Dialog.show();
  TLayoutSeen Seen{Dialog.size(), Edit.geometry(), Edit.font().pointSizeF()};
  Dialog.hide();
  return Seen;
}

} // namespace

// One dialog goes through all the cases, so every show starts from the result of the one before.
// At 150 percent, 240 by 120 becomes 360 by 180; the step to 125 must then give 300 by 150, which
// is 125 percent of the first size and not of the enlarged one.
TEST(DialogScaling, FollowsTheHostScaleBetweenShows) {
  ASSERT_NE(InitForDialogs(), nullptr);
  TRecordingDialog Dialog;
  QFont Font = Dialog.font();
  // An 8 point font gives the whole sizes 12 and 10 at 150 and 125 percent, and it has to be in
  // place before the scaler is attached.
  Font.setPointSizeF(8);
  Dialog.setFont(Font);
  Dialog.resize(240, 120);
  QLineEdit Edit(&Dialog);
  Edit.setGeometry(12, 12, 120, 24);
  TChangeFormScale* Scale = TChangeFormScale::ForPluginDialog(&Dialog);

  struct TCase {
    int Host;
    QSize Dialog;
    QRect Edit;
    double Points;
    int Current;
  };
  const TCase Cases[] = {
      {150, {360, 180}, {18, 18, 180, 36}, 12, 150},
      {150, {360, 180}, {18, 18, 180, 36}, 12, 150}, // shown again: nothing changes
      {125, {300, 150}, {15, 15, 150, 30}, 10, 125},
      {90, {240, 120}, {12, 12, 120, 24}, 8, 100}, // out of range: back to 100
  };
  for (const TCase& Case : Cases) {
    const TLayoutSeen Seen = ShowAt(Dialog, Edit, Case.Host);
    EXPECT_EQ(Seen.Dialog, Case.Dialog) << Case.Host;
    EXPECT_EQ(Seen.Edit, Case.Edit) << Case.Host;
    EXPECT_DOUBLE_EQ(Seen.Points, Case.Points) << Case.Host;
    EXPECT_EQ(Scale->CurrentScale(), Case.Current);
  }
}

// The three possible widths tell the order apart: 200 is the dialog's own, 300 would be the scaled
// one and 500 is the stored one. The handler sees 200 and the dialog ends at 500 by 400, so the
// stored size replaces the scaled one.
TEST(DialogScaling, OwnShowHandlerRunsFirstAndStoredPlacementWins) {
  ASSERT_NE(InitForDialogs(), nullptr);
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const std::string Ini = Folder.filePath("placement.ini").toStdString();
  TRecordingDialog Saved;
  Saved.setGeometry(40, 50, 500, 400);
  TFormStorage Storage(Ini, "TCefFillFormForm");
  ASSERT_TRUE(Storage.SavePlacement(Saved));

  TRecordingDialog Dialog;
  Dialog.resize(200, 100);
  TChangeFormScale* Scale = TChangeFormScale::ForPluginDialog(&Dialog);
  // Only the address is handed over. Storage is declared before Dialog and so outlives it.
  Scale->FormStorage = &Storage;
  FakeHost.Scale = 150;
  Dialog.show();
  EXPECT_EQ(Dialog.WidthSeenByShowHandler, 200);
  EXPECT_EQ(Dialog.size(), QSize(500, 400));
  Dialog.hide();

  TRecordingDialog Unsaved;
  // A name without a stored placement is reported as false, so the caller can tell that nothing
  // was restored.
  EXPECT_FALSE(TFormStorage(Ini, "Other").RestorePlacement(Unsaved));
}

TEST(VarButton, InsertsOnlyIntoAcceptedControls) {
  ASSERT_NE(InitForDialogs(), nullptr);
  FakeHost.Clear();
  QDialog Dialog;
  auto* Layout = new QVBoxLayout(&Dialog);
  auto* Edit = new QLineEdit("abXYcd", &Dialog);
  auto* ReadOnly = new QLineEdit("ro", &Dialog);
  ReadOnly->setReadOnly(true);
  auto* Editable = new QComboBox(&Dialog);
  Editable->setEditable(true);
  Editable->setEditText("combo");
  auto* ListOnly = new QComboBox(&Dialog);
  ListOnly->addItems({"one", "two"});
  auto* Ok = new QPushButton("&OK", &Dialog);
  auto* V = new QPushButton("{V}", &Dialog);
  for (QWidget* W : std::initializer_list<QWidget*>{Edit, ReadOnly, Editable, ListOnly, Ok, V})
    Layout->addWidget(W);
  AttachVarButton(V, &Dialog, vtEditsAndCombos);
  // The variable goes into the control that has the focus, so a button that took the focus when
  // clicked would lose the target.
  EXPECT_EQ(V->focusPolicy(), Qt::NoFocus);
  FakeHost.SelectResult = "{v1}";

  // Through the button, with the caret's selection replaced.
  Dialog.show();
  Edit->setFocus();
  // Selects "XY", two characters from position 2, which the inserted name then replaces.
  Edit->setSelection(2, 2);
  V->click();
  EXPECT_EQ(Edit->text(), "ab{v1}cd");

  struct TCase {
    QWidget* Focused;
    TVarTargets Targets;
    bool Inserted;
  };
  const TCase Cases[] = {{Editable, vtEditsAndCombos, true},  {Editable, vtEdits, false},
                         {ListOnly, vtEditsAndCombos, false}, {ReadOnly, vtEdits, false},
                         {Ok, vtEditsAndCombos, false},       {nullptr, vtEdits, false}};
  // The cases share the same widgets, so the one accepted insertion shows in the combo box text
  // checked below. A second one would read "combo{v1}{v1}".
  for (const TCase& Case : Cases) {
    FakeHost.SelectCalls.clear();
    EXPECT_EQ(InsertSelectedVariable(Case.Focused, Case.Targets), Case.Inserted);
    // The picker is not even shown for a control that cannot take the text.
    if (!Case.Inserted && Case.Focused != Editable) {
      EXPECT_TRUE(FakeHost.SelectCalls.empty());
    }
  }
  EXPECT_EQ(Editable->currentText(), "combo{v1}");
  EXPECT_EQ(ListOnly->currentText(), "one");

  // An empty answer from the picker means that nothing was chosen: the call returns false and the
  // text stays.
  FakeHost.SelectResult = "";
  EXPECT_FALSE(InsertSelectedVariable(Edit, vtEdits));
  EXPECT_EQ(Edit->text(), "ab{v1}cd");
}

// Disabling a group also reaches the fields inside it, and disabling a label reaches the field
// that it names. Disabled edit fields take the button colour as background, and enabling has to
// bring the normal one back.
TEST(EnableControls, ReachesChildrenAndLabelBuddies) {
  QDialog Dialog;
  auto* Group = new QGroupBox(&Dialog);
  auto* Inner = new QLineEdit(Group);
  auto* InnerButton = new QPushButton(Group);
  auto* Buddy = new QLineEdit(&Dialog);
  auto* Label = new QLabel("&Name", &Dialog);
  Label->setBuddy(Buddy);
  const QColor Base = QApplication::palette().color(QPalette::Base);
  const QColor Face = QApplication::palette().color(QPalette::Button);

  EnableControls(Group, false);
  EnableControls(Label, false);
  for (QWidget* W : std::initializer_list<QWidget*>{Group, Inner, InnerButton, Buddy, Label})
    EXPECT_FALSE(W->isEnabled());
  EXPECT_EQ(Inner->palette().color(QPalette::Base), Face);
  EXPECT_EQ(Buddy->palette().color(QPalette::Base), Face);

  EnableControls(Group, true);
  EXPECT_TRUE(Inner->isEnabled() && InnerButton->isEnabled());
  EXPECT_EQ(Inner->palette().color(QPalette::Base), Base);
  // The buddy was disabled through its label and is not inside the group, so enabling the group
  // must leave it alone.
  EXPECT_FALSE(Buddy->isEnabled());
  EnableControls(nullptr, true);
}
