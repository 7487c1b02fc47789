// Renders a picture of every browser action dialog into a folder (docs/images by
// scripts/dialog-screenshots), offscreen, so that the pictures in docs/dialogs.md can be made
// again by anyone. The Select Link window lists the links of the example page, read by the real
// Helmview.
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <iostream>

#include "uDialogSession.h"
#include "uDialogTestKit.h"
#include "uEditWebParam.h"
#include "uFillFormDlg.h"
#include "uFillListForm.h"
#include "uLinkClickDlg.h"
#include "uPageInfoDlg.h"
#include "uResultForm.h"
#include "uScreenShotDlg.h"
#include "uSelectLinkForm.h"
#include "uWaitForDoneDlg.h"
#include "ui_uEditWebParam.h"
#include "ui_uFillFormDlg.h"
#include "ui_uLinkClickDlg.h"
#include "ui_uPageInfoDlg.h"
#include "ui_uResultForm.h"
#include "ui_uWaitForDoneDlg.h"

namespace fs = std::filesystem;

namespace {

// Fills each dialog with sample parameters, shows it without a screen and writes what it looks
// like as a PNG, first at 100 % and then at 150 %. main sets Folder once, and sets the scale and
// Suffix before each RenderAll, since the windows are built inside it. A failed picture only
// raises Failures, so the rest are still made and the exit code reports the failure at the end.
std::string Folder;
std::string Suffix; // "" at 100 %, "-150" at 150 %
int Failures = 0;

// Tab: the tab to show of a dialog with tabs (which opens on its first).
void Save(QWidget& Window, const std::string& Name, int Tab = 0) {
  Window.show();
  // findChild gives null for a dialog without tabs, and Tab is then ignored.
  if (auto* Tabs = Window.findChild<QTabWidget*>())
    Tabs->setCurrentIndex(Tab);
  // Lets the pending layout and show events run, so that the grab gets the finished window.
  QApplication::processEvents();
  // At 150 % the name click-link, for example, becomes click-link-150.png.
  const std::string File = Folder + "/" + Name + Suffix + ".png";
  if (!Window.grab().save(QString::fromStdString(File))) {
    std::cerr << "render_dialogs: cannot write " << File << "\n";
    ++Failures;
  } else {
    std::cout << File << "\n";
  }
  // The window is only hidden, so the caller can save it again with another tab, as is done with
  // Fill.
  Window.hide();
}

TParamList ListOf(const std::string& Text) {
  TParamList List;
  List.SetText(Text);
  return List;
}

// Every dialog at the host's current scale, each a new window, so each is scaled once.
void RenderAll(const std::string& Examples) {
  TCefFillFormForm Fill;
  // paramscount must match the param lines, here 6 for param0000 to param0005. Each holds name,
  // number, type and value; a value with commas is quoted and its own quotes are doubled, so
  // param0004 stands for "Please gift wrap","no invoice".
  Fill.Fill(ListOf("address=file://{taskfolder}/pages/order.html\r\nframe=-1\r\nform=order\r\n"
                   "paramscount=6\r\nparam0000=customer,0,0,{customer}\r\n"
                   "param0001=email,0,0,ada@example.com\r\nparam0002=size,0,2,Medium\r\n"
                   "param0003=colours,0,3,\"Red,Blue\"\r\n"
                   "param0004=note,0,1,\"\"\"Please gift wrap\"\",\"\"no invoice\"\"\"\r\n"
                   "param0005=gift,0,4,1\r\nsubmit=1\r\nkeep=1\r\n"));
  Save(Fill, "fill-web-form");
  Save(Fill, "autologon-tab", 1);
  Save(Fill, "download-tab", 2);

  TEditWebParam Edit;
  Edit.CurrentForm = "order";
  Edit.SetFieldName("colours");
  Edit.SetFieldType(fftMultiselect);
  Edit.SetFieldValue("Red,Blue");
  Save(Edit, "edit-webform-parameter");

  TFillListForm Options;
  Save(Options, "fill-the-list");

  TResultForm Result;
  Result.setWindowTitle("Form Elememnts");
  Result.ui->Memo1->setPlainText("Frame: main page\nForm : order\n0; name=customer; num=0; "
                                 "type=Edit\n2; name=size; num=0; type=Select one\n     "
                                 "options: Small\n              Medium\n              Large\n");
  Save(Result, "form-elements");

  TCEFPageInfoForm Info;
  Info.Fill(ListOf("gettext=1\r\ntextvar=Confirmation\r\nkeep=1\r\n"));
  Save(Info, "web-page-information");

  TCEFWaitForDoneForm Wait;
  Wait.Fill(ListOf("address=https://intranet.example/login\r\n"));
  Save(Wait, "wait-for-done");

  TCEFLinkClickForm Link;
  Link.Fill(ListOf("address=file://{taskfolder}/pages/links.html\r\nlinktext=Details\r\n"));
  Save(Link, "click-link");

  TCEFScreenShotForm Shot;
  Shot.Fill(ListOf("format=2\r\nfilename={snapshot}\r\nifexist=1\r\nkeep=0\r\n"));
  Save(Shot, "page-snapshot");

  // Declared outside the if, so that it outlives Select, which is given its PageInfo pointer.
  TDialogSession Session;
  // The order matters: PageInfo is used only after a successful load, and the links are read
  // before the window asks for them.
  if (Session.Load("file://" + Examples + "/pages/links.html") &&
      Session.PageInfo()->GetLinks(true, -1)) {
    TSelectLinkForm Select;
    Select.SetInfo(Session.PageInfo());
    Select.SetText("Details");
    Save(Select, "select-link");
  } else {
    std::cerr << "render_dialogs: the example page of links did not load\n";
    ++Failures;
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: render_dialogs OUTPUT-FOLDER EXAMPLES-FOLDER\n";
    return 2;
  }
  // Must come before QApplication is built, because Qt chooses its platform there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  Folder = argv[1];
  const std::string Examples = fs::absolute(argv[2]).string();
  fs::create_directories(Folder);
  if (!LoadWebhelm()) {
    std::cerr << "render_dialogs: the plug-in did not load\n";
    return 1;
  }

  for (const int Scale : {100, 150}) {
    FakeHost.Scale = Scale;
    Suffix = Scale == 100 ? "" : "-" + std::to_string(Scale);
    RenderAll(Examples);
  }
  return Failures == 0 ? 0 : 1;
}
