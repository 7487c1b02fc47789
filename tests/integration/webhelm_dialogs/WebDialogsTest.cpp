// The browser action dialogs without a page: what they show for stored, missing and bad keys,
// their enabling rules, their checks on OK, what their configure routines store, and the
// scaling of the sizeable Fill Web Form dialog.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>

#include "uDialogTestKit.h"
#include "uDownloadTab.h"
#include "uEditWebParam.h"
#include "uFillFormDlg.h"
#include "uIniFile.h"
#include "uLinkClickDlg.h"
#include "uLogonTab.h"
#include "uPageInfoDlg.h"
#include "uResultForm.h"
#include "uScreenShotDlg.h"
#include "uStringLists.h"
#include "uTempFolder.h"
#include "uWaitConditionTab.h"
#include "uWaitForDoneDlg.h"
#include "uWebhelmDM.h"
#include "ui_uDownloadTab.h"
#include "ui_uEditWebParam.h"
#include "ui_uFillFormDlg.h"
#include "ui_uLinkClickDlg.h"
#include "ui_uLogonTab.h"
#include "ui_uPageInfoDlg.h"
#include "ui_uResultForm.h"
#include "ui_uScreenShotDlg.h"
#include "ui_uWaitForDoneDlg.h"

namespace fs = std::filesystem;

namespace {

// The body's own blocks are gone before TearDown runs, so the frees made by TStoredParams
// destructors count as well. A failed load stops a test before its body, which would otherwise use
// a plug-in that isn't there.
class WebDialogs : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(LoadWebhelm()); }
  void TearDown() override { EXPECT_EQ(WrongFrees(), 0); }
};

// Gives a list that owns no host block, for tests that call Fill directly instead of going through
// a configure routine.
TParamList ListOf(const std::string& Text) {
  TParamList List;
  List.SetText(Text);
  return List;
}

TEST_F(WebDialogs, NewActionsShowTheFirstTimeDefaults) {
  // None has a null block pointer, the state of an action that was never configured, so the values
  // checked below come from the dialogs and not from stored keys.
  TStoredParams None;
  const TParamList Empty(None.Params);

  TCEFWaitForDoneForm Wait;
  Wait.Fill(Empty);
  EXPECT_TRUE(Wait.ui->cbKeep->isChecked());
  EXPECT_EQ(Wait.ui->tsAutologon->ui->cbAutoLogin->currentIndex(), 0);
  EXPECT_EQ(Wait.ui->tsDownload->ui->cbAutoDownload->currentIndex(), 0);

  TCEFPageInfoForm Info;
  Info.Fill(Empty);
  Info.show();
  EXPECT_EQ(Info.ui->eFrameVar->text(), "-1");
  EXPECT_TRUE(Info.ui->cbKeep->isChecked());
  EXPECT_FALSE(Info.ui->cbHide->isChecked());
  for (QLineEdit* Var :
       {Info.ui->eFrameCountVar, Info.ui->eHTMLVar, Info.ui->eTextVar, Info.ui->eLinksVar})
    EXPECT_FALSE(Var->isEnabled()) << Var->objectName().toStdString();
  // Ticking one box must open its own variable box and no other, so the neighbours are checked
  // again after it.
  Info.ui->cbGetText->setChecked(true);
  EXPECT_TRUE(Info.ui->eTextVar->isEnabled());
  EXPECT_FALSE(Info.ui->eHTMLVar->isEnabled());
  EXPECT_FALSE(Info.ui->eLinksVar->isEnabled());
  Info.hide();

  TCEFLinkClickForm Link;
  Link.Fill(Empty);
  EXPECT_TRUE(Link.ui->cbWaitForLoad->isChecked());
  EXPECT_TRUE(Link.ui->cbKeep->isChecked());
  EXPECT_FALSE(Link.ui->cbCase->isChecked());

  TCEFScreenShotForm Shot;
  Shot.Fill(Empty);
  EXPECT_EQ(Shot.ui->cbFormat->currentIndex(), 0);
  EXPECT_TRUE(Shot.ui->rbRename->isChecked());
  EXPECT_TRUE(Shot.ui->cbKeep->isChecked());

  TCefFillFormForm Fill;
  Fill.Fill(Empty);
  Fill.show();
  EXPECT_EQ(Fill.ui->cbFrame->currentText(), "");
  EXPECT_TRUE(Fill.ui->cbSubmit->isChecked());
  EXPECT_FALSE(Fill.ui->cbClickButton->isChecked());
  EXPECT_TRUE(Fill.ui->cbWaitForLoad->isChecked());
  EXPECT_TRUE(Fill.ui->cbKeep->isChecked());
  EXPECT_FALSE(Fill.ui->cbButtonList->isEnabled());
  EXPECT_FALSE(Fill.ui->cbWaitForLoad->isEnabled());
  // Submit and click exclude each other in both directions: ticking the click clears submit here,
  // and ticking submit clears the click a few lines on. The button list and the wait box follow
  // the click, not submit.
  Fill.ui->cbClickButton->setChecked(true);
  EXPECT_FALSE(Fill.ui->cbSubmit->isChecked());
  EXPECT_TRUE(Fill.ui->cbButtonList->isEnabled());
  EXPECT_TRUE(Fill.ui->cbWaitForLoad->isEnabled());
  Fill.ui->cbSubmit->setChecked(true);
  EXPECT_FALSE(Fill.ui->cbClickButton->isChecked());
  Fill.hide();
}

TEST_F(WebDialogs, OutOfRangeChoicesOpenWithDefaultsAndLoseNothingElse) {
  // One text serves both dialogs, so each also meets keys that belong to the other. Every bad
  // choice sits next to good values, such as autologon=5 before username=ann, to show that a bad
  // number costs only itself.
  const std::string Stored = "address=http://example.test/\r\nformat=9\r\nifexist=3\r\n"
                             "autologon=5\r\nusername=ann\r\nautodownload=7\r\n"
                             "downloadfolder=/tmp/x/\r\nfilename=shot.png\r\n";
  TStoredParams Shot(Stored);
  EXPECT_TRUE(Configure<TCEFScreenShotForm>(ConfigSnapshot, Shot.Params, [](auto& Form) {
    EXPECT_EQ(Form.ui->cbFormat->currentIndex(), 0);
    EXPECT_TRUE(Form.ui->rbOverwrite->isChecked());
    Form.ui->bOk->click();
  }));
  // The whole text is compared, so order counts too. Format 9 comes back as 0 and ifexist 3 as 1;
  // keep=1 is added though it was not stored, and keys this dialog does not use, such as username,
  // are gone.
  EXPECT_EQ(Shot.Text(), "address=http://example.test/\r\nkeep=1\r\nformat=0\r\n"
                         "filename=shot.png\r\nifexist=1\r\n");

  // The two ends of the range differ: 3 opened as Overwrite above, while -1 opens as Rename, the
  // choice a new action shows.
  TStoredParams Negative("ifexist=-1\r\nfilename=a\r\n");
  TCEFScreenShotForm Form;
  Form.Fill(TParamList(Negative.Params));
  EXPECT_TRUE(Form.ui->rbRename->isChecked());

  TStoredParams Wait(Stored);
  EXPECT_TRUE(Configure<TCEFWaitForDoneForm>(ConfigWaitForDone, Wait.Params, [](auto& Form) {
    EXPECT_EQ(Form.ui->tsAutologon->ui->cbAutoLogin->currentIndex(), 0);
    EXPECT_EQ(Form.ui->tsDownload->ui->cbAutoDownload->currentIndex(), 0);
    Form.ui->bOk->click();
  }));
  // The bad choices are saved as 0, while the user name and folder beside them survive even though
  // choice 0 is now selected.
  EXPECT_EQ(Wait.Value("address"), "http://example.test/");
  EXPECT_EQ(Wait.Value("autologon"), "0");
  EXPECT_EQ(Wait.Value("username"), "ann");
  EXPECT_EQ(Wait.Value("autodownload"), "0");
  EXPECT_EQ(Wait.Value("downloadfolder"), "/tmp/x/");
  // This key was not in the stored text; the dialog writes it with its unticked state.
  EXPECT_EQ(Wait.Value("overwrite"), "0");
}

TEST_F(WebDialogs, PasswordsAreShownPlainAndStoredEnciphered) {
  // The first password holds a comma, a space and quotes, which must survive enciphering and the
  // parameter text. A text that cannot be deciphered is shown as empty, just like a password
  // stored empty.
  struct {
    std::string Stored;
    const char* Shown;
  } const Cases[] = {
      {EncipherPassword("s3cret, \"x\""), "s3cret, \"x\""}, {"not-a-cipher-text", ""}, {"", ""}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stored);
    TStoredParams Stored("autologon=2\r\nusername=ann\r\npassword=" + C.Stored + "\r\n");
    std::string Shown;
    // The callback runs inside the routine's modal loop and the dialog is gone once Configure
    // returns, so the text is copied out for the check below.
    EXPECT_TRUE(Configure<TCEFWaitForDoneForm>(ConfigWaitForDone, Stored.Params, [&](auto& Form) {
      Shown = Form.ui->tsAutologon->ui->ePassword->text().toStdString();
      Form.ui->tsAutologon->ui->ePassword->setText("typed");
      Form.ui->bOk->click();
    }));
    EXPECT_EQ(Shown, C.Shown);
    EXPECT_NE(Stored.Value("password"), "typed");
    // The new password is checked by deciphering it rather than against a fixed cipher text, so
    // the test does not depend on what the cipher looks like.
    std::string Plain;
    EXPECT_TRUE(DecipherPassword(Stored.Value("password"), Plain));
    EXPECT_EQ(Plain, "typed");
  }
  // An empty password is stored enciphered too.
  TStoredParams Empty;
  EXPECT_TRUE(Configure<TCEFPageInfoForm>(ConfigPageInfo, Empty.Params,
                                          [](auto& Form) { Form.ui->bOk->click(); }));
  // Looks for the key in the raw text, because a line must be written even when nothing was typed.
  EXPECT_NE(Empty.Text().find("password="), std::string::npos);
}

TEST_F(WebDialogs, AutologonTabRulesAndCheckOnOk) {
  // Only choice 2 asks for a login, and then both fields must be filled: "ann" with no password is
  // refused, and so is "pw" with no user. Choices 0 and 1 pass with both empty.
  struct TCase {
    int Choice;
    const char* User;
    const char* Password;
    bool Accepted;
  } const Cases[] = {{0, "", "", true},     {1, "", "", true},    {2, "", "", false},
                     {2, "ann", "", false}, {2, "", "pw", false}, {2, "ann", "pw", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Choice << " '" << C.User << "' '" << C.Password << "'");
    // The parts are passed in one by one because the two forms are separate classes, each with its
    // own ui members; the check itself is the same for both.
    auto Check = [&C](QDialog& Form, TLogonTab* Logon, QTabWidget* Tabs, QPushButton* bOk) {
      Logon->ui->cbAutoLogin->setCurrentIndex(C.Choice);
      Logon->ui->eUserName->setText(C.User);
      Logon->ui->ePassword->setText(C.Password);
      bOk->click();
      // An accepted OK closes the dialog during the click, so visibility tells the outcome at
      // once. A refused dialog stays open until OnNextModal rejects it, which is why Configure
      // then returns false.
      EXPECT_EQ(Form.isVisible(), !C.Accepted);
      if (!C.Accepted) {
        EXPECT_EQ(Tabs->currentWidget(), Logon);
        // The focus goes to the user name even when only the password is missing, as in the case
        // "ann" with an empty password.
        EXPECT_EQ(Form.focusWidget(), Logon->ui->eUserName);
      }
    };
    TStoredParams Info, Wait;
    EXPECT_EQ(Configure<TCEFPageInfoForm>(ConfigPageInfo, Info.Params,
                                          [&](auto& Form) {
                                            Check(Form, Form.ui->tsAutologon, Form.ui->PageControl1,
                                                  Form.ui->bOk);
                                          }),
              C.Accepted);
    EXPECT_EQ(Configure<TCEFWaitForDoneForm>(ConfigWaitForDone, Wait.Params,
                                             [&](auto& Form) {
                                               Check(Form, Form.ui->tsAutologon,
                                                     Form.ui->PageControl1, Form.ui->bOk);
                                             }),
              C.Accepted);
  }

  // Choosing "No autologin" disables the login group, releases the show-password button and
  // masks the password again; the values stay for a later switch back.
  TCEFWaitForDoneForm Form;
  Form.Fill(ListOf("autologon=2\r\nusername=ann\r\n"));
  TLogonTab& Logon = *Form.ui->tsAutologon;
  // The button has to be down and the password readable first; otherwise the checks after the
  // switch would pass without anything having been released.
  Logon.ui->bShowPsw->setChecked(true);
  EXPECT_EQ(Logon.ui->ePassword->echoMode(), QLineEdit::Normal);
  EXPECT_TRUE(Logon.ui->eUserName->isEnabled());
  Logon.ui->cbAutoLogin->setCurrentIndex(1);
  EXPECT_FALSE(Logon.ui->bShowPsw->isChecked());
  EXPECT_FALSE(Logon.ui->bShowPsw->isEnabled());
  EXPECT_FALSE(Logon.ui->eUserName->isEnabled());
  EXPECT_FALSE(Logon.ui->ePassword->isEnabled());
  EXPECT_EQ(Logon.ui->ePassword->echoMode(), QLineEdit::Password);
  // Leaves "No autologin" again before saving, so the saved name shows that disabling the box did
  // not clear it.
  Logon.ui->cbAutoLogin->setCurrentIndex(0);
  TParamList Saved;
  Form.Save(Saved);
  EXPECT_EQ(Saved.Values("username"), "ann");

  TDownloadTab& Download = *Form.ui->tsDownload;
  // The folder box is tied to the download choice in the same way: closed at choice 0, open at
  // choice 1.
  EXPECT_FALSE(Download.ui->eFolder->isEnabled());
  Download.ui->cbAutoDownload->setCurrentIndex(1);
  EXPECT_TRUE(Download.ui->eFolder->isEnabled());
  EXPECT_TRUE(Download.ui->cbOverwrite->isEnabled());
}

TEST_F(WebDialogs, PageInfoStoresMinusOneForABlankFrameAndItsKeysInOrder) {
  // The frame variable is two blanks, not a missing key, and still opens as "-1". The unknown key
  // extra is there to show what happens to keys the dialog does not know.
  TStoredParams Stored("framevar=  \r\ngettext=1\r\ntextvar=T\r\nextra=kept?\r\n");
  EXPECT_TRUE(Configure<TCEFPageInfoForm>(ConfigPageInfo, Stored.Params, [](auto& Form) {
    EXPECT_EQ(Form.ui->eFrameVar->text(), "-1");
    // Empties the box after it showed "-1", so the "-1" found in the saved text must have been put
    // in on saving.
    Form.ui->eFrameVar->clear();
    Form.ui->cbLinks->setChecked(true); // an empty variable name is accepted
    Form.ui->bOk->click();
  }));
  TParamList Saved(Stored.Params);
  std::vector<std::string> Keys;
  // Keeps only the key names, in their stored order. The key extra is expected to be dropped, and
  // textvar appears because it has a value, while the blank variable name for getlinks leaves no
  // line of its own.
  for (const std::string& Line : Saved.Lines())
    Keys.push_back(Line.substr(0, Line.find('=')));
  const std::vector<std::string> Expected = {"keep",      "hide",     "framecount",   "framevar",
                                             "gethtml",   "gettext",  "textvar",      "getlinks",
                                             "autologon", "password", "autodownload", "overwrite"};
  EXPECT_EQ(Keys, Expected);
  EXPECT_EQ(Saved.Values("framevar"), "-1");
  EXPECT_EQ(Saved.Values("getlinks"), "1");
}

TEST_F(WebDialogs, ChecksOnOkOfClickLinkAndSnapshot) {
  // One of the two texts is enough, and blanks count as empty: two spaces and one space are
  // refused, "shop" alone or "Sale" alone is accepted.
  struct {
    const char* Link;
    const char* Text;
    bool Accepted;
  } const LinkCases[] = {
      {"", "", false}, {"  ", " ", false}, {"shop", "", true}, {"", "Sale", true}};
  for (const auto& C : LinkCases) {
    SCOPED_TRACE(testing::Message() << "'" << C.Link << "' '" << C.Text << "'");
    TStoredParams Stored;
    EXPECT_EQ(Configure<TCEFLinkClickForm>(ConfigLinkClick, Stored.Params,
                                           [&](auto& Form) {
                                             Form.ui->eLinkAddress->setText(C.Link);
                                             Form.ui->eLinkText->setText(C.Text);
                                             Form.ui->bOk->click();
                                             if (!C.Accepted) {
                                               EXPECT_TRUE(Form.isVisible());
                                               // Either box could cure the refusal, but the address
                                               // is the one that gets the focus.
                                               EXPECT_EQ(Form.focusWidget(), Form.ui->eLinkAddress);
                                             }
                                           }),
              C.Accepted);
  }
  TStoredParams Shot;
  EXPECT_FALSE(Configure<TCEFScreenShotForm>(ConfigSnapshot, Shot.Params, [](auto& Form) {
    // Three blanks count as no file name. The dialog stays open after OK and is then rejected by
    // OnNextModal, so the routine reports false.
    Form.ui->eFileName->setText("   ");
    Form.ui->bOk->click();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.focusWidget(), Form.ui->eFileName);
  }));
}

// The Wait For tab of the three dialogs that have it: what it shows for stored keys, its
// enabling rule, its check on OK and what it stores.
template <class TForm>
void CheckWaitForTab(bool (*Routine)(TAFActionParams&), const std::string& Needed) {
  // Needed holds the keys that the dialog's other checks on OK ask for. Without them OK could be
  // refused for another reason and never show whether the wait condition passed.
  SCOPED_TRACE(Needed);
  // Stored keys are shown; a limit out of range is brought into it.
  TStoredParams Stored(Needed + "waitfor=2\r\nwaitforvalue=#out {x}\r\nwaitforlimit=900\r\n");
  EXPECT_TRUE(Configure<TForm>(Routine, Stored.Params, [](auto& Form) {
    // The tab is a member of the form itself and not of its ui, so its place as the second page,
    // index 1, is checked first.
    TWaitConditionTab& Tab = *Form.tsWaitFor;
    EXPECT_EQ(Form.ui->PageControl1->widget(1), &Tab);
    EXPECT_EQ(Tab.cbWaitFor->currentIndex(), 2);
    EXPECT_EQ(Tab.eWaitValue->text(), "#out {x}");
    // The stored 900 is brought down to 300 rather than replaced by the default of 10 that a new
    // action shows.
    EXPECT_EQ(Tab.seWaitLimit->value(), 300);
    EXPECT_TRUE(Tab.eWaitValue->isEnabled());
    // All three values are changed from what was loaded (2 to 1, the text to "Paid", 300 to 15),
    // so the saved keys can only come from the boxes.
    Tab.cbWaitFor->setCurrentIndex(1);
    Tab.eWaitValue->setText("Paid");
    Tab.seWaitLimit->setValue(15);
    Form.ui->bOk->click();
  }));
  TParamList Saved(Stored.Params);
  EXPECT_EQ(Saved.Values("waitfor"), "1");
  EXPECT_EQ(Saved.Values("waitforvalue"), "Paid");
  EXPECT_EQ(Saved.Values("waitforlimit"), "15");

  // With a condition, OK needs its text; without one, nothing of it is stored.
  TStoredParams New(Needed);
  EXPECT_TRUE(Configure<TForm>(Routine, New.Params, [](auto& Form) {
    TWaitConditionTab& Tab = *Form.tsWaitFor;
    EXPECT_EQ(Tab.cbWaitFor->currentIndex(), 0);
    EXPECT_EQ(Tab.seWaitLimit->value(), 10);
    EXPECT_FALSE(Tab.eWaitValue->isEnabled());
    // One dialog gets two clicks on OK. Condition 3 with a blank text is refused, which must leave
    // the dialog open with this tab in front; going back to choice 0 then lets the second click
    // through with the blanks still in the box.
    Tab.cbWaitFor->setCurrentIndex(3);
    Tab.eWaitValue->setText("  ");
    Form.ui->bOk->click();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.ui->PageControl1->currentWidget(), &Tab);
    EXPECT_EQ(Form.focusWidget(), Tab.eWaitValue);
    Tab.cbWaitFor->setCurrentIndex(0);
    Form.ui->bOk->click();
  }));
  TParamList Plain(New.Params);
  // The equals sign belongs to each prefix, so a longer key that merely begins with waitfor does
  // not fail the check.
  for (const std::string& Line : Plain.Lines())
    EXPECT_FALSE(Line.starts_with("waitfor=") || Line.starts_with("waitforvalue=") ||
                 Line.starts_with("waitforlimit="))
        << Line;
}

TEST_F(WebDialogs, WaitForTabShowsChecksAndStoresTheCondition) {
  // Page information has no required field, so it gets no extra keys. The other two would refuse
  // OK without a link text or a form name.
  CheckWaitForTab<TCEFPageInfoForm>(ConfigPageInfo, "");
  CheckWaitForTab<TCEFLinkClickForm>(ConfigLinkClick, "linktext=Go\r\n");
  CheckWaitForTab<TCefFillFormForm>(ConfigFillForm, "form=main\r\n");
}

TEST_F(WebDialogs, SnapshotDefaultExtensionFollowsTheChosenFormat) {
  TCEFScreenShotForm Form;
  Form.Fill(ListOf("format=2\r\n"));
  // Loading format 2 sets no extension by itself; only a choice made in the box does.
  EXPECT_EQ(Form.SaveDialog1->defaultSuffix(), "");
  const char* const Expected[] = {"BMP", "JPG", "PNG", "GIF"};
  for (int I = 0; I < 4; ++I) {
    Form.ui->cbFormat->setCurrentIndex(I);
    // setCurrentIndex does not send activated, which Qt keeps for choices made by the user, so the
    // test sends it to stand in for that choice.
    emit Form.ui->cbFormat->activated(I);
    EXPECT_EQ(Form.SaveDialog1->defaultSuffix(), Expected[I]);
  }
  // A second dialog starts without an extension again, so the choices made in the first one do not
  // carry over.
  TCEFScreenShotForm Again;
  Again.Fill(ListOf("format=2\r\n"));
  EXPECT_EQ(Again.SaveDialog1->defaultSuffix(), "");
}

TEST_F(WebDialogs, CancelLeavesTheBlockUntouched) {
  TStoredParams Stored("address=a\r\nparamscount=1\r\nparam0000=x,0,0,1\r\nform=f\r\n");
  // The pointer is kept to tell an untouched block from one that was freed and written anew with
  // the same text.
  void* const Block = Stored.Params.PPtr;
  EXPECT_FALSE(Configure<TCefFillFormForm>(ConfigFillForm, Stored.Params, [](auto& Form) {
    // Without a change in the dialog, a Cancel that saved by mistake could go unnoticed.
    Form.ui->eAddress->setText("changed");
    Form.ui->bCancel->click();
  }));
  EXPECT_EQ(Stored.Params.PPtr, Block);
  EXPECT_EQ(Stored.Text(), "address=a\r\nparamscount=1\r\nparam0000=x,0,0,1\r\nform=f\r\n");
}

TEST_F(WebDialogs, FillFormListsStoredAssignmentsAndStoresThemBack) {
  // The password contains a comma, the separator of the parameter lines, so it would break its
  // line if it were stored without care.
  const std::string Cipher = EncipherPassword("pw,1");
  // Each parameter line is a comma text of name, number, type and value. The five cover a plain
  // field, an enciphered and a plain-text password, an unreadable type x, and values that need
  // quotes because they contain commas.
  TStoredParams Stored("address=http://x/\r\nframe=The page\r\nform=main\r\nparamscount=5\r\n"
                       "param0000=user,0,0,Ann\r\n"
                       "param0001=pass,0,7," +
                       Cipher +
                       "\r\n"
                       "param0002=plain,0,7,old-plain\r\n"
                       "param0003=memo,0,x,\"a,b\"\r\n"
                       "param0004=fruits,1,3,\"Apple,Cherry,\"\r\n"
                       "submit=1\r\nclickbutton=1\r\nformbutton=press\r\n");
  std::vector<std::vector<std::string>> Rows;
  EXPECT_TRUE(Configure<TCefFillFormForm>(ConfigFillForm, Stored.Params, [&](auto& Form) {
    QTreeWidget* List = Form.ui->lvParameters;
    for (int I = 0; I < List->topLevelItemCount(); ++I) {
      std::vector<std::string> Row;
      for (int C = 0; C < 4; ++C)
        Row.push_back(List->topLevelItem(I)->text(C).toStdString());
      Rows.push_back(Row);
    }
    // Both submit and click stored: only the click stays checked.
    EXPECT_FALSE(Form.ui->cbSubmit->isChecked());
    EXPECT_TRUE(Form.ui->cbClickButton->isChecked());
    Form.ui->bOk->click();
  }));
  // A password shows one star per character: 4 for "pw,1" and 9 for "old-plain". A stored text
  // that is not a cipher is thus taken as the password itself, unlike on the login tab, where it
  // shows as empty. Type x falls back to "Edit".
  const std::vector<std::vector<std::string>> Expected = {
      {"user", "0", "Edit", "Ann"},
      {"pass", "0", "Password", "****"},
      {"plain", "0", "Password", "*********"},
      {"memo", "0", "Edit", "a,b"},
      {"fruits", "1", "Multiselect", "Apple,Cherry,"}};
  EXPECT_EQ(Rows, Expected);

  TParamList Saved(Stored.Params);
  EXPECT_EQ(Saved.Values("paramscount"), "5");
  EXPECT_EQ(Saved.Values("param0000"), "user,0,0,Ann");
  EXPECT_EQ(Saved.Values("param0003"), "memo,0,0,\"a,b\"");
  EXPECT_EQ(Saved.Values("param0004"), "fruits,1,3,\"Apple,Cherry,\"");
  // Both passwords must now be enciphered, including the one that was stored plain. The size is
  // asserted first because Items[3] is read next.
  for (const char* Key : {"param0001", "param0002"}) {
    std::vector<std::string> Items = CommaTextSplit(Saved.Values(Key));
    ASSERT_EQ(Items.size(), 4u);
    std::string Plain;
    EXPECT_TRUE(DecipherPassword(Items[3], Plain)) << Key;
    EXPECT_EQ(Plain, std::string(Key) == "param0001" ? "pw,1" : "old-plain");
  }
  // Both keys were stored as 1; since the dialog kept only the click, saving settles the conflict
  // for good.
  EXPECT_EQ(Saved.Values("submit"), "0");
  EXPECT_EQ(Saved.Values("clickbutton"), "1");
  EXPECT_EQ(Saved.Values("formbutton"), "press");
  EXPECT_EQ(Saved.Values("frame"), "The page");

  // A missing paramscount lists nothing and loses nothing of the rest.
  TStoredParams NoCount("form=f\r\nparam0000=x,0,0,1\r\naddress=a\r\n");
  TCefFillFormForm Form;
  Form.Fill(TParamList(NoCount.Params));
  EXPECT_EQ(Form.ui->lvParameters->topLevelItemCount(), 0);
  EXPECT_EQ(Form.ui->eAddress->text(), "a");
}

TEST_F(WebDialogs, FillFormRefusesOkWithoutAForm) {
  TStoredParams Stored;
  EXPECT_FALSE(Configure<TCefFillFormForm>(ConfigFillForm, Stored.Params, [](auto& Form) {
    // Starts on the second page, so that the return to page 0 is the work of the refused OK.
    Form.ui->PageControl1->setCurrentIndex(1);
    Form.ui->bOk->click();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.ui->PageControl1->currentIndex(), 0);
    // The form box has an inner line edit, and the focus may be reported on either of the two.
    EXPECT_TRUE(Form.focusWidget() == Form.ui->cbForm ||
                Form.focusWidget() == Form.ui->cbForm->lineEdit());
  }));
}

TEST_F(WebDialogs, ParameterRowsAreAddedEditedAndDeleted) {
  TCefFillFormForm Form;
  Form.Fill(ListOf("form=main\r\n"));
  Form.show();
  // Added with the number set to 2 and no type chosen: an "Edit" row with the edit page's text.
  OnNextModal<TEditWebParam>([](TEditWebParam& Edit) {
    EXPECT_EQ(Edit.windowTitle(), "Add Webform Parameter");
    EXPECT_EQ(Edit.ui->lFrameForm->text(), "Frame: page; Form: main");
    EXPECT_FALSE(Edit.ui->pcValues->isVisible());
    Edit.ui->cbFieldName->setEditText("user");
    Edit.ui->eNumber->setValue(2);
    Edit.ui->eValueEdit->setText("Ann");
    Edit.ui->bOk->click();
  });
  // This click does not return until the editor has closed, so the handler above has to be set up
  // before it.
  Form.ui->bAddPar->click();
  QTreeWidget* List = Form.ui->lvParameters;
  ASSERT_EQ(List->topLevelItemCount(), 1);
  EXPECT_EQ(List->topLevelItem(0)->text(0), "user");
  EXPECT_EQ(List->topLevelItem(0)->text(1), "2");
  EXPECT_EQ(List->topLevelItem(0)->text(2), "Edit");
  EXPECT_EQ(List->topLevelItem(0)->text(3), "Ann");

  // Edited into a memo: the lines become one comma text; the editor showed the value.
  List->setCurrentItem(List->topLevelItem(0));
  OnNextModal<TEditWebParam>([](TEditWebParam& Edit) {
    EXPECT_EQ(Edit.windowTitle(), "Edit Webform Parameter");
    EXPECT_EQ(Edit.FieldName(), "user");
    EXPECT_EQ(Edit.ui->eNumber->value(), 2);
    EXPECT_EQ(Edit.ui->eValueEdit->text(), "Ann");
    // Changing the type swaps the value page, so the memo page must be in front before text is put
    // into its box.
    Edit.ui->cbFieldType->setCurrentIndex(fftMemo);
    EXPECT_EQ(Edit.ui->pcValues->currentWidget(), Edit.ui->tsMemo);
    // Two lines give two items, and the line break at the end adds no empty third one. Both items
    // are quoted in the row, one for its space and one for its comma.
    Edit.ui->eValueMemo->setPlainText("first line\nsecond, part\n");
    Edit.ui->bOk->click();
  });
  Form.ui->bEditPar->click();
  EXPECT_EQ(List->topLevelItem(0)->text(2), "Memo");
  EXPECT_EQ(List->topLevelItem(0)->text(3), "\"first line\",\"second, part\"");

  // The memo value comes back one item per line; a check box shows "Checked" for non-zero.
  OnNextModal<TEditWebParam>([](TEditWebParam& Edit) {
    EXPECT_EQ(Edit.ui->eValueMemo->toPlainText(), "first line\nsecond, part");
    Edit.ui->cbFieldType->setCurrentIndex(fftCheckBox);
    Edit.ui->cbValueCheck->setCurrentIndex(1);
    Edit.ui->bOk->click();
  });
  Form.ui->bEditPar->click();
  EXPECT_EQ(List->topLevelItem(0)->text(3), "1");

  Form.ui->bDeletePar->click();
  EXPECT_EQ(List->topLevelItemCount(), 0);
  Form.ui->bDeletePar->click(); // nothing selected: nothing happens
  Form.hide();
}

// A new parameter has no type yet: its boxes stand where they stand once a type is chosen.
TEST_F(WebDialogs, ParameterEditorLayoutIsTheSameBeforeATypeIsChosen) {
  for (const int Scale : {100, 150}) {
    SCOPED_TRACE(Scale);
    // The scale is set before the editor is created and shown, so each round lays out a new editor
    // at its own scale.
    FakeHost.Scale = Scale;
    TEditWebParam Edit;
    Edit.show();
    // Pending layout work is done here; positions read before it might not be the final ones.
    QApplication::processEvents();
    // Without this state the comparison would prove nothing, as the value pages would already be
    // showing.
    ASSERT_EQ(Edit.ui->cbFieldType->currentIndex(), -1);
    EXPECT_FALSE(Edit.ui->pcValues->isVisible());
    const QWidget* const Boxes[] = {Edit.ui->Label1,  Edit.ui->cbFieldName, Edit.ui->Label2,
                                    Edit.ui->eNumber, Edit.ui->cbFieldType, Edit.ui->bOk};
    std::vector<QRect> Before;
    for (const QWidget* Box : Boxes)
      Before.push_back(Box->geometry());
    // "Field name:" sits right above its box.
    EXPECT_LE(Edit.ui->cbFieldName->geometry().top() - Edit.ui->Label1->geometry().bottom(), 10);
    Edit.ui->cbFieldType->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_TRUE(Edit.ui->pcValues->isVisible());
    for (size_t I = 0; I < std::size(Boxes); ++I)
      EXPECT_EQ(Boxes[I]->geometry(), Before[I]) << Boxes[I]->objectName().toStdString();
    Edit.hide();
  }
  // The scale is shared by the whole test program, so it is put back for the tests that follow.
  FakeHost.Scale = 100;
}

TEST_F(WebDialogs, SizeableFillFormDialogScalesOnceAndKeepsItsPlacement) {
  const std::string Settings = SettingsFileName(HKEY_CURRENT_USER, WebhelmDM()->PluginKey());
  // A placement kept by an earlier dialog would replace the scaled size at opening, so the test
  // starts without a settings file.
  std::remove(Settings.c_str());
  {
    // Shown again at another scale, it grows about its centre and stays where it was.
    TCefFillFormForm Form;
    FakeHost.Scale = 100;
    Form.show();
    // The centre is noted at scale 100, as the point about which the dialog should grow when it is
    // shown at 150.
    const QPoint Centre = Form.geometry().center();
    Form.hide();
    FakeHost.Scale = 150;
    Form.show();
    EXPECT_EQ(Form.size(), QSize(551, 774));
    // One pixel of shift in total is allowed, since the centre of an odd size such as 551 falls
    // between whole pixels.
    EXPECT_LE((Form.geometry().center() - Centre).manhattanLength(), 1);
    Form.hide();
  }
  {
    TCefFillFormForm Form;
    Form.show();
    EXPECT_EQ(Form.size(), QSize(551, 774));
    EXPECT_EQ(Form.minimumSize(), QSize(551, 774));
    // The size is a little above the minimum of 551 by 774, so the minimum does not alter it and
    // it can be told from the scaled size.
    Form.setGeometry(20, 10, 600, 780);
    Form.reject(); // the placement is kept when the dialog closes
  }
  // The kept placement replaces the scaled one at the next opening.
  TCefFillFormForm Again;
  Again.show();
  // The kept size is used as it is, with no second scaling: 600 stays 600 although the scale is
  // still 150.
  EXPECT_EQ(Again.geometry(), QRect(20, 10, 600, 780));
  Again.hide();
  FakeHost.Scale = 100;
}

TEST_F(WebDialogs, EveryActionOpensItsDialogThroughThePluginsEntry) {
  const PAFPluginInfo Info = WebhelmInfo();
  ASSERT_NE(Info, nullptr);
  EXPECT_NE(Info->Icon, HICON(0));
  const char* const Captions[] = {"CEF Fill Web Form", "CEF Web Page Information", "CEF Link Click",
                                  "CEF Wait for Done", "CEF Page Snapshot"};
  // Asserted before the loop because the index is used both for the plug-in's table and for the
  // five captions.
  ASSERT_EQ(Info->ActionsInfo->ActionsCount, 5);
  for (int32_t Index = 0; Index < 5; ++Index) {
    SCOPED_TRACE(Index);
    EXPECT_NE(Info->ActionsInfo->GetActionInfo(Index)->Icon, HICON(0));
    TStoredParams Stored("address=kept\r\n");
    std::string Caption;
    // Waits for a plain QDialog because each action opens a different form; the caption then tells
    // which one came up.
    OnNextModal<QDialog>([&](QDialog& Form) {
      Caption = Form.windowTitle().toStdString();
      Form.reject();
    });
    // Goes through the plug-in's table as a host would. The rejected dialog must give LongFalse
    // and leave the stored text as it was.
    EXPECT_EQ(Info->ActionsInfo->ConfigAction(Index, &Stored.Params), LongFalse);
    EXPECT_EQ(Caption, Captions[Index]);
    EXPECT_EQ(Stored.Text(), "address=kept\r\n");
  }
}

TEST_F(WebDialogs, ResultWindowCopiesItsTextAndClosesOnEsc) {
  // Set only inside the handler, so the test also fails if the call returns without having opened
  // the window.
  bool Shown = false;
  OnNextModal<TResultForm>([&](TResultForm& Result) {
    Shown = true;
    EXPECT_EQ(Result.windowTitle(), "Form Elememnts");
    EXPECT_TRUE(Result.ui->Memo1->isReadOnly());
    Result.ui->bCopy->click();
    EXPECT_TRUE(Result.isVisible());
    // The text went in with CR LF line ends and comes back from the clipboard with bare line
    // feeds, the form Qt's text boxes use.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\nb\n");
    // Esc is sent to the text box, the likeliest place for the focus, and must close the window
    // from there too.
    Result.ui->Memo1->setFocus();
    QTest::keyClick(Result.ui->Memo1, Qt::Key_Escape);
    EXPECT_FALSE(Result.isVisible());
  });
  ShowResultText("Form Elememnts", "a\r\nb\r\n");
  EXPECT_TRUE(Shown);
}

TEST_F(WebDialogs, FolderPickerStartsInTheBoxsFolderAndEndsTheChoiceWithOneSlash) {
  const TTempFolder Own("kv-folder-picker");
  const fs::path Root = Own.Path();
  // The folder has to exist before the picker is pointed at it and asked to accept it.
  fs::create_directories(Root / "chosen");
  TCEFWaitForDoneForm Form;
  TDownloadTab& Tab = *Form.ui->tsDownload;
  Tab.ui->cbAutoDownload->setCurrentIndex(1);
  // The box's text ends with a slash, while the start folder is expected without one, as
  // absolutePath gives it.
  Tab.ui->eFolder->setText(QString::fromStdString(Root.string() + "/"));
  std::string Title, Start;
  OnNextModal<QFileDialog>([&](QFileDialog& Picker) {
    Title = Picker.windowTitle().toStdString();
    Start = Picker.directory().absolutePath().toStdString();
    const QString Chosen = QString::fromStdString((Root / "chosen").string());
    // Opened in the folder and accepted without a name: the folder itself is chosen.
    Picker.setDirectory(Chosen);
    EXPECT_EQ(Picker.selectedFiles(), QStringList(Chosen));
    static_cast<QDialog&>(Picker).accept(); // QFileDialog keeps accept() protected
  });
  Tab.ui->Button1->click();
  EXPECT_EQ(Title, "Select folder");
  EXPECT_EQ(Start, Root.string());
  // The picker returns the folder without a slash, so the tab has to add the one that is expected
  // here.
  EXPECT_EQ(Tab.ui->eFolder->text().toStdString(), (Root / "chosen").string() + "/");
}

} // namespace
