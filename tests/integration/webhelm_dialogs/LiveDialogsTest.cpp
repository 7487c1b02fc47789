// The Fill Web Form and Click Link dialogs on live pages: their private session with the real
// Helmview against the fixture site, the lists read from the page, "Fill the List", "View form
// elements", link choosing, and a step configured through the dialog running like the
// hand-written example task.
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTreeWidget>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "uDialogTestKit.h"
#include "uEditWebParam.h"
#include "uFillFormDlg.h"
#include "uFillListForm.h"
#include "uFixtureServer.h"
#include "uIniFile.h"
#include "uLinkClickDlg.h"
#include "uResultForm.h"
#include "uSelectLinkForm.h"
#include "uSysPaths.h"
#include "uTaskRunKit.h"
#include "uTempFolder.h"
#include "uWindowPlace.h"
#include "ui_uEditWebParam.h"
#include "ui_uFillFormDlg.h"
#include "ui_uFillListForm.h"
#include "ui_uLinkClickDlg.h"
#include "ui_uResultForm.h"
#include "ui_uSelectLinkForm.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<std::string>> RowsOf(QTreeWidget* List) {
  std::vector<std::vector<std::string>> Rows;
  for (int I = 0; I < List->topLevelItemCount(); ++I) {
    std::vector<std::string> Row;
    for (int C = 0; C < List->columnCount(); ++C)
      Row.push_back(List->topLevelItem(I)->text(C).toStdString());
    Rows.push_back(Row);
  }
  return Rows;
}

class LiveDialogs : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadWebhelm());
    Server = new TFixtureServer;
    ASSERT_TRUE(Server->Start()) << Server->LastError();
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  static TFixtureServer* Server;

  // "Fill the List" with the given options.
  static void FillTheList(TCefFillFormForm& Form, bool Clear, bool Hidden) {
    OnNextModal<TFillListForm>([=](TFillListForm& Options) {
      EXPECT_FALSE(Options.ui->cbClear->isChecked());
      EXPECT_FALSE(Options.ui->cbHidden->isChecked());
      Options.ui->cbClear->setChecked(Clear);
      Options.ui->cbHidden->setChecked(Hidden);
      Options.ui->bOk->click();
    });
    Form.ui->bFillList->click();
  }
};

TFixtureServer* LiveDialogs::Server = nullptr;

TEST_F(LiveDialogs, LoadStartsOneHelmviewAndClosingEndsIt) {
  // Whatever placement the last Helmview kept, the live page goes beside the dialog.
  std::string Error;
  TIniFile Kept(PrivateTempFolder(Error) + "/Helmview.ini");
  Kept.WriteString("MainForm", "NormPos", "0,0,640,360");
  Kept.UpdateFile();
  TCefFillFormForm Form;
  Form.show();
  Form.ui->eAddress->setText(QString::fromStdString(Server->Url("/forms.html")));
  Form.ui->bLoad->click();
  ASSERT_NE(Form.Session().CefObject(), nullptr);
  const TCEFObject* First = Form.Session().CefObject();
  const uint32_t Pid = First->ProcessId();
  EXPECT_TRUE(ProcessAlive(pid_t(Pid)));
  EXPECT_EQ(Form.ui->cbFrame->count(), 1);
  EXPECT_EQ(Form.ui->cbFrame->itemText(0), "The page");
  QStringList Forms;
  for (int I = 0; I < Form.ui->cbForm->count(); ++I)
    Forms << Form.ui->cbForm->itemText(I);
  // The fields in no form are the form -1.
  EXPECT_EQ(Forms, QStringList({"main", "post", "2", "-1"}));

  // The live page's window stands beside the dialog, at a size that shows the page: a snapshot
  // of the window (not maximised) has the size of the place worked out from the dialog's.
  const QRect Frame = Form.frameGeometry();
  const QRect Screen = Form.screen()->availableGeometry();
  const TWindowPlace Place = PlaceBeside({Frame.x(), Frame.y(), Frame.width(), Frame.height()},
                                         {Screen.x(), Screen.y(), Screen.width(), Screen.height()});
  const TTempFolder Shots("kv-live-window");
  const std::string Shot = Shots.File("window.png");
  ASSERT_TRUE(Form.Session().CefObject()->Snapshot(Shot, SNAPSHOT_PNG, false, true))
      << Form.Session().CefObject()->LastError();
  EXPECT_EQ(QImage(QString::fromStdString(Shot)).size(), QSize(Place.Width, Place.Height));

  Form.ui->eAddress->setText(QString::fromStdString(Server->Url("/frames.html")));
  Form.ui->bLoad->click();
  EXPECT_EQ(Form.Session().CefObject(), First);
  EXPECT_EQ(Form.Session().CefObject()->ProcessId(), Pid);
  EXPECT_GT(Form.ui->cbFrame->count(), 1);

  Form.reject();
  EXPECT_EQ(Form.Session().CefObject(), nullptr);
  EXPECT_TRUE(WaitForProcessesGone({pid_t(Pid)}, 20000));
}

TEST_F(LiveDialogs, HelmviewThatCannotStartLeavesTheDialogUsable) {
  const TTempFolder Empty("kv-no-helmview");
  TDialogSession Session(Empty.Path() + "/");
  EXPECT_EQ(MessageOf([&] { EXPECT_FALSE(Session.Load("about:blank")); }),
            "CEF Initialization failed!");
  EXPECT_EQ(Session.CefObject(), nullptr);
  EXPECT_EQ(Session.PageInfo(), nullptr);

  // Refresh without a session only beeps; the lists stay as they were.
  TCefFillFormForm Form;
  Form.ui->bRefresh->click();
  EXPECT_EQ(Form.ui->cbForm->count(), 0);
}

TEST_F(LiveDialogs, FillTheListCopiesTheFormsCurrentValues) {
  TCefFillFormForm Form;
  Form.show();
  Form.ui->eAddress->setText(QString::fromStdString(Server->Url("/forms.html")));
  Form.ui->bLoad->click();
  ASSERT_NE(Form.Session().CefObject(), nullptr);
  // What the user typed into the live page is what the list gets.
  ASSERT_TRUE(Form.Session().CefObject()->SetFormElement(-1, "main", "user", 0, fftEdit, "typed"));
  Form.ui->cbForm->setEditText("main");
  FillTheList(Form, false, false);
  const std::vector<std::vector<std::string>> Expected = {
      {"user", "0", "Edit", "typed"},
      {"pass", "0", "Password", ""},
      {"memo", "0", "Memo", "first,second"},
      {"color", "0", "Select one", "Green"},
      {"fruits", "0", "Multiselect", "Apple,Cherry,"},
      {"agree", "0", "Checkbox", "0"},
      {"news", "0", "Checkbox", "1"},
      {"size", "0", "Radio button", "0"},
      {"size", "1", "Radio button", "1"},
      {"size", "2", "Radio button", "0"},
      {"dup", "0", "Edit", "d0"},
      {"dup", "1", "Edit", "d1"},
      {"dup", "2", "Edit", "d2"}};
  EXPECT_EQ(RowsOf(Form.ui->lvParameters), Expected);

  // Hidden fields only when asked; rows are appended unless the list is cleared first.
  FillTheList(Form, false, true);
  EXPECT_EQ(Form.ui->lvParameters->topLevelItemCount(), int(2 * Expected.size() + 1));
  FillTheList(Form, true, true);
  auto Rows = RowsOf(Form.ui->lvParameters);
  ASSERT_EQ(Rows.size(), Expected.size() + 1);
  EXPECT_EQ(Rows[10], (std::vector<std::string>{"token", "0", "Hidden", "abc123"}));

  // A form named in the box gives its own fields only, never those of form 0 besides.
  Form.ui->cbForm->setEditText("post");
  FillTheList(Form, true, false);
  EXPECT_EQ(RowsOf(Form.ui->lvParameters), (std::vector<std::vector<std::string>>{
                                               {"q", "0", "Edit", ""}, {"note", "0", "Memo", ""}}));

  // -1: the fields in no form.
  Form.ui->cbForm->setEditText("-1");
  FillTheList(Form, true, false);
  EXPECT_EQ(RowsOf(Form.ui->lvParameters),
            (std::vector<std::vector<std::string>>{{"loose", "0", "Select one", "Outside"}}));

  // A form box naming no form of the page fills from form 0.
  Form.ui->cbForm->setEditText("nosuch");
  FillTheList(Form, true, false);
  EXPECT_EQ(RowsOf(Form.ui->lvParameters), Expected);
  Form.reject();
}

TEST_F(LiveDialogs, ViewFormElementsAndTheButtonList) {
  TCefFillFormForm Form;
  Form.show();
  Form.ui->eAddress->setText(QString::fromStdString(Server->Url("/forms.html")));
  Form.ui->bLoad->click();
  ASSERT_NE(Form.Session().CefObject(), nullptr);

  Form.ui->cbForm->setEditText("");
  EXPECT_EQ(MessageOf([&] { Form.ui->bShowElements->click(); }),
            "Select form from the list, please");
  Form.ui->cbForm->setEditText("nosuch");
  EXPECT_EQ(MessageOf([&] { Form.ui->bShowElements->click(); }), "Form elements list is empty.");

  Form.ui->cbForm->setEditText("main");
  std::string Caption, Shown;
  OnNextModal<TResultForm>([&](TResultForm& Result) {
    Caption = Result.windowTitle().toStdString();
    Shown = Result.ui->Memo1->toPlainText().toStdString();
  });
  Form.ui->bShowElements->click();
  EXPECT_EQ(Caption, "Form Elememnts");
  const std::string Text = Form.FormElementsText();
  EXPECT_EQ(Text.rfind("Frame: main page\r\nForm : main\r\n", 0), 0u) << Text;
  EXPECT_NE(Text.find("; name=color; num=0; type=Select one\r\n"
                      "     options: Red\r\n"
                      "              Green\r\n"
                      "              Dark Blue\r\n"),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("; name=size; num=2; type=Radio button\r\n"), std::string::npos);
  EXPECT_NE(Text.find("; name=press; num=0; type=Button; caption=Press\r\n"), std::string::npos);
  EXPECT_EQ(Text.find("name=q;"), std::string::npos); // a field of another form
  QString Lines = QString::fromStdString(Text);
  EXPECT_EQ(QString::fromStdString(Shown), Lines.replace("\r\n", "\n"));

  // The button list is refilled from the chosen form each time it drops down.
  Form.ui->cbButtonList->setEditText("typed");
  Form.ui->cbButtonList->showPopup();
  Form.ui->cbButtonList->hidePopup();
  QStringList Buttons;
  for (int I = 0; I < Form.ui->cbButtonList->count(); ++I)
    Buttons << Form.ui->cbButtonList->itemText(I);
  EXPECT_EQ(Buttons, QStringList({"press", "go"}));
  EXPECT_EQ(Form.ui->cbButtonList->currentText(), "typed");
  Form.reject();
}

TEST_F(LiveDialogs, ClickLinkDialogPicksALinkFromThePage) {
  TCEFLinkClickForm Form;
  Form.show();
  Form.ui->eAddress->setText(QString::fromStdString(Server->Url("/links.html")));
  Form.ui->bLoad->click();
  ASSERT_NE(Form.Session().PageInfo(), nullptr);
  ASSERT_GE(Form.Session().PageInfo()->Links().size(), 6u);

  struct {
    const char* Link;
    const char* Text;
    const char* Chosen; // the chosen row's address ends with it
  } const Starts[] = {{"", "", "/page/home"},
                      {"NEXT", "next", "/page/next1"},
                      {"help", "Next", "/page/next2"}, // no row has both: the last with one
                      {"zzz", "", "/page/home"}};
  for (const auto& S : Starts) {
    SCOPED_TRACE(testing::Message() << S.Link << "/" << S.Text);
    Form.ui->eLinkAddress->setText(S.Link);
    Form.ui->eLinkText->setText(S.Text);
    OnNextModal<TSelectLinkForm>([&](TSelectLinkForm& Select) {
      EXPECT_TRUE(QString::fromStdString(Select.Link()).endsWith(S.Chosen)) << Select.Link();
      Select.ui->bOk->click();
    });
    Form.ui->bSelectLink->click();
    EXPECT_TRUE(Form.ui->eLinkAddress->text().endsWith(S.Chosen));
  }

  // The chosen row stays chosen through sorting, and OK takes it.
  Form.ui->eLinkAddress->setText("NEXT");
  Form.ui->eLinkText->setText("next");
  OnNextModal<TSelectLinkForm>([](TSelectLinkForm& Select) {
    QTreeWidget* List = Select.ui->lvLinks;
    for (int Column : {1, 1, 0}) {
      emit List->header()->sectionClicked(Column);
      EXPECT_TRUE(QString::fromStdString(Select.Link()).endsWith("/page/next1")) << Select.Link();
      ASSERT_NE(List->currentItem(), nullptr);
      EXPECT_TRUE(List->currentItem()->isSelected());
    }
    Select.ui->bOk->click();
  });
  Form.ui->bSelectLink->click();
  EXPECT_TRUE(Form.ui->eLinkAddress->text().endsWith("/page/next1"))
      << Form.ui->eLinkAddress->text().toStdString();
  EXPECT_EQ(Form.ui->eLinkText->text(), "Next");

  // OK with no row chosen leaves both boxes as they were.
  OnNextModal<TSelectLinkForm>([](TSelectLinkForm& Select) {
    Select.ui->lvLinks->clearSelection();
    Select.ui->bOk->click();
  });
  Form.ui->bSelectLink->click();
  EXPECT_TRUE(Form.ui->eLinkAddress->text().endsWith("/page/next1"));
  EXPECT_EQ(Form.ui->eLinkText->text(), "Next");

  // Sorting by text: case ignored, the arrow before the caption, the second click descends.
  OnNextModal<TSelectLinkForm>([](TSelectLinkForm& Select) {
    QTreeWidget* List = Select.ui->lvLinks;
    auto Texts = [List] {
      QStringList Result;
      for (int I = 0; I < List->topLevelItemCount(); ++I)
        Result << List->topLevelItem(I)->text(1);
      return Result;
    };
    emit List->header()->sectionClicked(1);
    EXPECT_EQ(List->headerItem()->text(1), QString::fromUtf8("\u25B2 Text"));
    EXPECT_EQ(List->headerItem()->text(0), "Link");
    const QStringList Ascending = Texts();
    EXPECT_LT(Ascending.indexOf("left|right"), Ascending.indexOf("Next"));
    EXPECT_LT(Ascending.indexOf("HELP ME"), Ascending.indexOf("Home"));
    emit List->header()->sectionClicked(1);
    EXPECT_EQ(List->headerItem()->text(1), QString::fromUtf8("\u25BC Text"));
    QStringList Descending = Texts();
    std::reverse(Descending.begin(), Descending.end());
    EXPECT_EQ(Descending.indexOf("left|right"), Ascending.indexOf("left|right"));
    emit List->header()->sectionClicked(0);
    EXPECT_EQ(List->headerItem()->text(0), QString::fromUtf8("\u25B2 Link"));
    EXPECT_EQ(List->headerItem()->text(1), "Text");
    // A double click on a row is OK.
    List->setCurrentItem(List->topLevelItem(0));
    emit List->itemDoubleClicked(List->topLevelItem(0), 0);
    EXPECT_FALSE(Select.isVisible());
  });
  Form.ui->bSelectLink->click();
  EXPECT_TRUE(Form.ui->eLinkAddress->text().endsWith("/page/area") ||
              Form.ui->eLinkAddress->text().endsWith("/page/help"))
      << Form.ui->eLinkAddress->text().toStdString();
  const uint32_t Pid = Form.Session().CefObject()->ProcessId();
  Form.reject();
  EXPECT_TRUE(WaitForProcessesGone({pid_t(Pid)}, 20000));
}

// The example task's first step, configured through the dialog from the live page as a user
// would (typing into the page, then "Fill the List"), runs to the same confirmation.
TEST_F(LiveDialogs, StepConfiguredThroughTheDialogRunsLikeTheExample) {
  const fs::path Examples = fs::path(KV_SOURCE_DIR) / "examples";
  TTempFolder Folder;
  fs::copy(Examples / "pages", fs::path(Folder.Path()) / "pages");
  const std::string Page = "file://" + Folder.Path() + "/pages/order.html";

  TStoredParams Stored;
  EXPECT_TRUE(Configure<TCefFillFormForm>(ConfigFillForm, Stored.Params, [&](auto& Form) {
    Form.ui->eAddress->setText(QString::fromStdString(Page));
    Form.ui->bLoad->click();
    TCEFObject* Page = Form.Session().CefObject();
    ASSERT_NE(Page, nullptr);
    ASSERT_TRUE(Page->SetFormElement(-1, "order", "customer", 0, fftEdit, "Ada Lovelace"));
    ASSERT_TRUE(Page->SetFormElement(-1, "order", "email", 0, fftEdit, "ada@example.com"));
    ASSERT_TRUE(Page->SetFormElement(-1, "order", "size", 0, fftSelectOne, "Medium"));
    ASSERT_TRUE(Page->SetFormElement(-1, "order", "colours", 0, fftMultiselect, "Red,Blue"));
    ASSERT_TRUE(Page->SetFormElement(-1, "order", "note", 0, fftMemo,
                                     "\"Please gift wrap\",\"no invoice\""));
    ASSERT_TRUE(Page->SetFormElement(-1, "order", "gift", 0, fftCheckBox, "1"));
    Form.ui->cbFrame->setEditText("-1");
    Form.ui->cbForm->setEditText("order");
    FillTheList(Form, true, false);
    EXPECT_EQ(Form.ui->lvParameters->topLevelItemCount(), 6);
    Form.ui->bOk->click();
  }));
  ASSERT_EQ(Stored.Value("paramscount"), "6");

  // The example's other steps after the configured one; the example as it stands beside it.
  const std::vector<std::string> Read = {"gettext=1", "textvar=Confirmation", "keep=0"};
  const std::string Configured = Folder.File("configured.task");
  WriteTask(Configured,
            {{"A_CEF_WEBFORM", TParamList(Stored.Params).Lines()}, {"A_CEF_PAGEINFO", Read}});
  std::ifstream In(Examples / "fill-form.task");
  nlohmann::json Example = nlohmann::json::parse(In);
  const std::string HandWritten = Folder.File("hand-written.task");
  WriteTask(HandWritten,
            {{"A_CEF_WEBFORM", Example["steps"][0]["params"].get<std::vector<std::string>>()},
             {"A_CEF_PAGEINFO", Read}},
            {{"customer", "Ada Lovelace"}});

  std::string Confirmations[2];
  const std::string Tasks[2] = {Configured, HandWritten};
  for (int I = 0; I < 2; ++I) {
    TKvhostRun Run;
    ASSERT_TRUE(Run.Start({"run", Tasks[I]}));
    ASSERT_EQ(Run.Wait(120000), 0) << Run.Output();
    const std::string Output = Run.Output();
    const size_t At = Output.find("Confirmation=");
    ASSERT_NE(At, std::string::npos) << Output;
    Confirmations[I] = Output.substr(At, Output.find('\n', At) - At);
  }
  EXPECT_NE(Confirmations[0].find("Ada Lovelace"), std::string::npos) << Confirmations[0];
  EXPECT_EQ(Confirmations[0], Confirmations[1]);
}

TEST_F(LiveDialogs, ParameterEditorOffersTheFormsFieldsAndTheirOptions) {
  TCefFillFormForm Form;
  Form.show();
  Form.ui->eAddress->setText(QString::fromStdString(Server->Url("/forms.html")));
  Form.ui->bLoad->click();
  ASSERT_NE(Form.Session().PageInfo(), nullptr);

  TEditWebParam Edit;
  Edit.PageInfo = Form.Session().PageInfo();
  Edit.CurrentFrame = -1;
  Edit.CurrentForm = "0"; // the form's number names it too
  Edit.Prepare();
  QStringList Names;
  for (int I = 0; I < Edit.ui->cbFieldName->count(); ++I)
    Names << Edit.ui->cbFieldName->itemText(I);
  EXPECT_EQ(Names, QStringList({"user", "pass", "memo", "color", "fruits", "agree", "news", "size",
                                "size", "size", "token", "dup", "dup", "dup"}));
  Edit.show();
  // Picking a field picks its type; the select page's list offers that field's options.
  Edit.ui->cbFieldName->setCurrentIndex(Names.indexOf("color"));
  emit Edit.ui->cbFieldName->activated(Names.indexOf("color"));
  EXPECT_EQ(Edit.ui->cbFieldType->currentIndex(), int(fftSelectOne));
  EXPECT_EQ(Edit.ui->pcValues->currentWidget(), Edit.ui->tsSelect);
  Edit.ui->cbValueSelect->showPopup();
  Edit.ui->cbValueSelect->hidePopup();
  QStringList Options;
  for (int I = 0; I < Edit.ui->cbValueSelect->count(); ++I)
    Options << Edit.ui->cbValueSelect->itemText(I);
  EXPECT_EQ(Options, QStringList({"Red", "Green", "Dark Blue"}));

  Edit.ui->cbFieldName->setCurrentIndex(Names.indexOf("fruits"));
  emit Edit.ui->cbFieldName->activated(Names.indexOf("fruits"));
  EXPECT_EQ(Edit.ui->cbFieldType->currentIndex(), int(fftMultiselect));
  Edit.ui->Button1->click();
  EXPECT_EQ(Edit.ui->eValueMulti->toPlainText(), "Apple\nBanana\nCherry\nDate");
  EXPECT_EQ(Edit.FieldValue(), "Apple,Banana,Cherry,Date");
  Edit.hide();

  // A form name no form has lists nothing.
  TEditWebParam None;
  None.PageInfo = Form.Session().PageInfo();
  None.CurrentForm = "nosuch";
  None.Prepare();
  EXPECT_EQ(None.ui->cbFieldName->count(), 0);
  Form.reject();
}

} // namespace
