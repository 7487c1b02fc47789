// The four sound dialogs, offscreen: filling from stored keys and defaults, the OK checks, and
// the configure routines replacing the parameter block with only the dialog's key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

#include "AFPlugin.h"
#include "uFakeHost.h"
#include "uGetMuteForm.h"
#include "uGetVolumeForm.h"
#include "uMessages.h"
#include "uSetMuteForm.h"
#include "uSetVolumeForm.h"
#include "uWideText.h"
#include "ui_uGetMuteForm.h"
#include "ui_uGetVolumeForm.h"
#include "ui_uSetMuteForm.h"
#include "ui_uSetVolumeForm.h"

namespace {

// The fake host, loaded once; its variable picker "chooses" {level}.
TAFPlugin& Host() {
  // Static locals make the load happen at the first call and once per program, so all cases of one
  // run share one plug-in and one fake host. Whatever a case changes in FakeHost therefore reaches
  // the cases after it.
  static TAFPlugin Plugin;
  static const bool Ready = [] {
    FakeHost.SelectResult = "{level}";
    // Static, so Info outlives this lambda and stays valid while Plugin is in use.
    static const TAFAppInfo Info = FakeAppInfo(u"7.5");
    return Plugin.Initialize(Info) != nullptr;
  }();
  // This runs on every call, not just the first, so a failed load shows up in each case that asks
  // for the host.
  EXPECT_TRUE(Ready);
  return Plugin;
}

// A parameter block in host memory, as the host keeps it with the action.
struct TStoredParams {
  // Owns the block behind PPtr: the destructor frees it with the size noted in Params, so whoever
  // replaces the block has to update PPtr and Size together. A copy would make two owners of one
  // block.
  TAFActionParams Params{};
  // Leaves PPtr null, the state of an action that was never configured.
  TStoredParams() { Host(); }
  explicit TStoredParams(const std::string& Text) {
    Host();
    TParamList List;
    List.SetText(Text);
    List.SaveToBlock(Params);
  }
  ~TStoredParams() {
    if (Params.PPtr)
      HostFreeMem(Params.PPtr, Params.Size);
  }
  std::string Text() const {
    // A missing block and an empty one both read as "", so compare PPtr where the difference
    // matters.
    return Params.PPtr ? Utf8FromWidePtr(static_cast<const char16_t*>(Params.PPtr)) : "";
  }
};

class SoundDialogs : public testing::Test {
protected:
  // Every case has the host, also when it runs alone (each case is a ctest test of its own).
  void SetUp() override { Host(); }
  // The blocks a case uses are locals of its body and already freed when this runs, so faults
  // noted while freeing them count too. Clearing the list keeps them out of the next case.
  void TearDown() override {
    EXPECT_TRUE(FakeHost.MemoryFaults.empty());
    FakeHost.MemoryFaults.clear();
  }
};

// Runs a configure routine and, once its dialog is up, lets Act work on it (clicking OK or
// Cancel).
template <class TForm>
bool Configure(bool (*Routine)(TAFActionParams&), TAFActionParams& Params,
               const std::function<void(TForm&)>& Act) {
  bool Acted = false;
  // Routine blocks in the dialog's own event loop, so the work is queued beforehand and the zero
  // timer fires once that loop runs, with the dialog as the active modal widget. The lambda
  // borrows Acted and Act by reference, so it has to run before Routine returns.
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<TForm*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    Acted = true;
    Act(*Form);
    // Whatever Act did, never leave the dialog open.
    if (Form->isVisible())
      Form->reject();
  });
  const bool Result = Routine(Params);
  // Without this, a routine that returned false without showing any dialog would pass for a
  // cancelled one.
  EXPECT_TRUE(Acted);
  return Result;
}

TEST_F(SoundDialogs, SetVolumeFillsFromStoredKeyOrDefault) {
  // The default 50 belongs to a step never configured; a block without the key leaves the box
  // empty instead. The key is found in either case ("Volume"), and {v} is shown as stored, not
  // expanded.
  struct {
    const char* Stored; // nullptr: never configured
    const char* Shown;
  } Cases[] = {{nullptr, "50"},
               {"volume=30\r\n", "30"},
               {"Volume={v}\r\n", "{v}"},
               {"other=1\r\n", ""},
               {"", ""}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stored ? C.Stored : "(none)");
    // Both branches are temporaries, so the chosen one is built directly in Stored and no copy
    // with a second owner arises.
    TStoredParams Stored = C.Stored ? TStoredParams(C.Stored) : TStoredParams();
    TSetVolumeLevelForm Form;
    Form.Fill(Stored.Params);
    EXPECT_EQ(Form.ui->eVolume->text().toStdString(), C.Shown);
  }
}

TEST_F(SoundDialogs, SetMuteSelectsTheStoredMode) {
  // Numbers outside 0 to 2 go to the nearest end, 7 to 2 and -3 to 0; a missing or unreadable mode
  // gives 0. The running action differs: it takes 7 as mute on.
  struct {
    const char* Stored;
    int Item;
  } Cases[] = {{"", 0},           {"mode=0\r\n", 0},  {"mode=1\r\n", 1},  {"mode=2\r\n", 2},
               {"mode=7\r\n", 2}, {"mode=-3\r\n", 0}, {"mode=abc\r\n", 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stored);
    TStoredParams Stored(C.Stored);
    TSetMuteStateForm Form;
    Form.Fill(Stored.Params);
    EXPECT_EQ(Form.ItemIndex(), C.Item);
  }
  // Ties index 2 to the actual radio button, which ItemIndex alone does not show.
  TStoredParams Seven("mode=7\r\n");
  TSetMuteStateForm Form;
  Form.Fill(Seven.Params);
  EXPECT_TRUE(Form.ui->rbToggle->isChecked());
  EXPECT_EQ(Form.ui->rbToggle->text(), "Toggle mute status");
}

TEST_F(SoundDialogs, GetDialogsShowTheStoredName) {
  // One block serves both dialogs; the volume key in it must not disturb either.
  TStoredParams Stored("varname=level\r\nvolume=3\r\n");
  TGetVolumeLevelForm Volume;
  Volume.Fill(Stored.Params);
  EXPECT_EQ(Volume.ui->eVarName->text(), "level");
  TGetMuteStateForm Mute;
  Mute.Fill(Stored.Params);
  EXPECT_EQ(Mute.ui->eVarName->text(), "level");
}

TEST_F(SoundDialogs, OkSavesOnlyTheDialogsKey) {
  // extra=1 is there to be dropped.
  TStoredParams SetVolume("volume=30\r\nextra=1\r\n");
  EXPECT_TRUE(Configure<TSetVolumeLevelForm>(ConfigSetVolume, SetVolume.Params, [](auto& Form) {
    Form.ui->eVolume->setText("{v}");
    Form.ui->bOk->click();
  }));
  EXPECT_EQ(SetVolume.Text(), "volume={v}\r\n");
  EXPECT_EQ(SetVolume.Params.Size, int32_t(2 * 12 + 2)); // 12 characters and the zero

  TStoredParams SetMute("mode=0\r\nvolume=5\r\n");
  EXPECT_TRUE(Configure<TSetMuteStateForm>(ConfigSetMute, SetMute.Params, [](auto& Form) {
    Form.ui->rbToggle->setChecked(true);
    Form.ui->bOk->click();
  }));
  EXPECT_EQ(SetMute.Text(), "mode=2\r\n");

  // Starts without a block, so the routine has to create one, which the destructor then frees.
  TStoredParams GetVolume;
  EXPECT_TRUE(Configure<TGetVolumeLevelForm>(ConfigGetVolume, GetVolume.Params, [](auto& Form) {
    Form.ui->eVarName->setText("level");
    Form.ui->bOk->click();
  }));
  EXPECT_EQ(GetVolume.Text(), "varname=level\r\n");

  TStoredParams GetMute("varname=old\r\nmode=1\r\n");
  EXPECT_TRUE(Configure<TGetMuteStateForm>(ConfigGetMute, GetMute.Params, [](auto& Form) {
    Form.ui->eVarName->setText("muted");
    Form.ui->bOk->click();
  }));
  EXPECT_EQ(GetMute.Text(), "varname=muted\r\n");
}

TEST_F(SoundDialogs, CancelLeavesTheBlockUntouched) {
  TStoredParams Stored("volume=30\r\nextra=1\r\n");
  // Comparing the address as well as the text also catches a block that was rebuilt with the same
  // content.
  void* const Block = Stored.Params.PPtr;
  EXPECT_FALSE(Configure<TSetVolumeLevelForm>(ConfigSetVolume, Stored.Params, [](auto& Form) {
    Form.ui->eVolume->setText("99");
    Form.ui->bCancel->click();
  }));
  EXPECT_EQ(Stored.Params.PPtr, Block);
  EXPECT_EQ(Stored.Text(), "volume=30\r\nextra=1\r\n");
}

TEST_F(SoundDialogs, OkRefusesAnEmptyEditBox) {
  // Only a truly empty text is refused; a single blank passes, so the check does not trim.
  struct TCase {
    const char* Typed;
    bool Accepted;
  } const Cases[] = {{"", false}, {" ", true}, {"x", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "'" << C.Typed << "'");
    // Runs while the dialog is open. Focus goes to OK first, so finding it in the edit box
    // afterwards proves that the refusal moved it. A refused dialog is still up here; Configure
    // then rejects it, which makes the routine return false.
    auto Check = [&C](QDialog& Form, QLineEdit* Edit, QPushButton* bOk) {
      Edit->setText(C.Typed);
      bOk->setFocus();
      bOk->click();
      EXPECT_EQ(Form.isVisible(), !C.Accepted);
      if (!C.Accepted) {
        EXPECT_EQ(Form.focusWidget(), Edit);
      }
    };
    TStoredParams SetVolume("volume=1\r\n");
    EXPECT_EQ(Configure<TSetVolumeLevelForm>(
                  ConfigSetVolume, SetVolume.Params,
                  [&](auto& Form) { Check(Form, Form.ui->eVolume, Form.ui->bOk); }),
              C.Accepted);
    TStoredParams GetVolume;
    EXPECT_EQ(Configure<TGetVolumeLevelForm>(
                  ConfigGetVolume, GetVolume.Params,
                  [&](auto& Form) { Check(Form, Form.ui->eVarName, Form.ui->bOk); }),
              C.Accepted);
    TStoredParams GetMute;
    EXPECT_EQ(Configure<TGetMuteStateForm>(
                  ConfigGetMute, GetMute.Params,
                  [&](auto& Form) { Check(Form, Form.ui->eVarName, Form.ui->bOk); }),
              C.Accepted);
  }
}

TEST_F(SoundDialogs, CaptionsHelpTopicsAndFirstFocus) {
  // Events are processed before the focus is read, so that showing the window has taken effect.
  // The tuple holds caption, help topic, name of the focused widget and width.
  auto Look = [](QDialog& Form) {
    Form.show();
    QApplication::processEvents();
    const std::string Focused =
        QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
    Form.hide();
    return std::make_tuple(Form.windowTitle().toStdString(), Form.property("HelpContext").toInt(),
                           Focused, Form.width());
  };
  TSetVolumeLevelForm SetVolume;
  TGetVolumeLevelForm GetVolume;
  TSetMuteStateForm SetMute;
  TGetMuteStateForm GetMute;
  // The Set dialogs open in their first input, the Get dialogs on OK. 361 is the width at scale
  // 100.
  EXPECT_EQ(Look(SetVolume), std::make_tuple("Set Volume Level", 3960, "eVolume", 361));
  EXPECT_EQ(Look(GetVolume), std::make_tuple("Get Volume Level", 3970, "bOk", 361));
  EXPECT_EQ(Look(SetMute), std::make_tuple("Set Mute Status", 3980, "rbMuteOn", 361));
  EXPECT_EQ(Look(GetMute), std::make_tuple("Get Mute Status", 3990, "bOk", 361));
  EXPECT_EQ(SetVolume.ui->Label1->buddy(), SetVolume.ui->eVolume);
  EXPECT_EQ(SetVolume.ui->SpeedButton1->toolTip(), "Insert variable");
  EXPECT_TRUE(SetVolume.ui->bOk->isDefault());
}

TEST_F(SoundDialogs, VariableButtonInsertsIntoTheFocusedEditBox) {
  // The fake host is shared, so picker calls left by earlier cases are dropped before counting.
  FakeHost.SelectCalls.clear();
  TSetVolumeLevelForm SetVolume;
  SetVolume.show();
  SetVolume.ui->eVolume->setText("ab");
  SetVolume.ui->eVolume->setFocus();
  // A position between the two letters shows that the name goes in at the cursor, not at the end.
  SetVolume.ui->eVolume->setCursorPosition(1);
  SetVolume.ui->SpeedButton1->click();
  EXPECT_EQ(SetVolume.ui->eVolume->text(), "a{level}b");
  EXPECT_EQ(FakeHost.SelectCalls.size(), 1u);

  // With OK focused (as the Get dialogs open) or no edit box at all, nothing happens.
  TGetVolumeLevelForm GetVolume;
  GetVolume.show();
  GetVolume.ui->bOk->setFocus();
  GetVolume.ui->SpeedButton1->click();
  EXPECT_EQ(GetVolume.ui->eVarName->text(), "");
  TSetMuteStateForm SetMute;
  SetMute.show();
  SetMute.ui->SpeedButton1->click();
  // Still the one call from above: without a focused edit box the picker is not even opened.
  EXPECT_EQ(FakeHost.SelectCalls.size(), 1u);
}

TEST_F(SoundDialogs, ScaleFollowsTheHost) {
  // 361 * 1.5 is 541.5 and 361 * 1.25 is 451.25; the tolerance of 1 covers the rounding. 90 and
  // 300 are not applied and give the width of scale 100.
  struct {
    int Scale;
    int Width;
  } Cases[] = {{150, 541}, {125, 451}, {90, 361}, {300, 361}};
  TSetVolumeLevelForm Reused;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Scale);
    FakeHost.Scale = C.Scale;
    TGetMuteStateForm Fresh;
    Fresh.show();
    EXPECT_NEAR(Fresh.width(), C.Width, 1);
    // One dialog object shown again and again follows the host's scale each time.
    Reused.show();
    EXPECT_NEAR(Reused.width(), C.Width, 1);
    Reused.hide();
  }
  // Put back for later cases in the same program, which expect the unscaled width.
  FakeHost.Scale = 100;
}

} // namespace
