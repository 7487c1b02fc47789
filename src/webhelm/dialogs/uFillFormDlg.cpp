/*
 * Edits the parameters of the form-filling action, with a private browser session as a source of
 * suggestions. Fill turns the stored keys into widgets and rows, and Save writes them back.
 * Loading an address triggers a refresh, which reads the frames and the chosen frame's fields into
 * the session's page model. The combo lists, the copied rows, the element text and the parameter
 * editor then draw on that model, filtered by the current frame and form texts. Each row carries
 * its real type and value in item data beside the displayed text, and closing the dialog ends the
 * session.
 */
#include "uFillFormDlg.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "uCEFFillForm.h"
#include "uDownloadTab.h"
#include "uEditWebParam.h"
#include "uFillListForm.h"
#include "uFormFields.h"
#include "uFormStorage.h"
#include "uIniFile.h"
#include "uLogonTab.h"
#include "uResultForm.h"
#include "uScaleVCL.h"
#include "uStringLists.h"
#include "uText.h"
#include "uWaitConditionTab.h"
#include "uWebDialogs.h"
#include "uWebhelmDM.h"
#include "ui_uFillFormDlg.h"

namespace {

// What the list shows cannot be turned back into a parameter: column 2 has a type name and column
// 3 may have asterisks. The type's ordinal is therefore kept under TypeRole in column 0, and the
// plain value under ValueRole in column 3.
constexpr int TypeRole = Qt::UserRole;
constexpr int ValueRole = Qt::UserRole + 1;

// The placement lives in the settings store under the plug-in's key; without a loaded plug-in
// (or a key) it is not kept.
std::unique_ptr<TFormStorage> PlacementStorage() {
  const TWebhelmDM* DM = WebhelmDM();
  if (!DM || DM->PluginKey().empty())
    return nullptr;
  return std::make_unique<TFormStorage>(SettingsFileName(DM->PluginRoot(), DM->PluginKey()),
                                        "TCefFillFormForm");
}

// A multi-select's selection arrives as option texts each followed by ";".
std::string SelectionAsItems(const std::string& Selection) {
  std::vector<std::string> Items;
  size_t Start = 0;
  for (size_t Semi; (Semi = Selection.find(';', Start)) != std::string::npos; Start = Semi + 1)
    Items.push_back(Selection.substr(Start, Semi - Start));
  // The piece after the last ";" is added as well: "a;b;" gives "a", "b" and an empty item, and a
  // text without ";" gives a single item.
  Items.push_back(Selection.substr(Start));
  return CommaTextJoin(Items);
}

} // namespace

TCefFillFormForm::TCefFillFormForm(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TCefFillFormForm>()), FStorage(PlacementStorage()) {
  ui->setupUi(this);
  tsWaitFor = TWaitConditionTab::AddTo(ui->PageControl1);
  FSession.KeepBeside(this);
  PrepareWebDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1, true, true);
  setMinimumSize(367, 516);
  // The scaler only borrows the storage, which this dialog owns. The pointer is null when no
  // placement is kept.
  if (auto* Scaler = findChild<TChangeFormScale*>())
    Scaler->FormStorage = FStorage.get();
  ui->bRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  ui->bAddPar->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  ui->bEditPar->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  ui->bDeletePar->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  ui->lvParameters->setColumnWidth(0, 100);
  ui->lvParameters->setColumnWidth(1, 30);
  ui->lvParameters->setColumnWidth(2, 70);
  ui->PageControl1->setCurrentIndex(0);

  connect(ui->bLoad, &QPushButton::clicked, this, &TCefFillFormForm::bLoadClick);
  connect(ui->bRefresh, &QToolButton::clicked, this, &TCefFillFormForm::bRefreshClick);
  connect(ui->bFillList, &QPushButton::clicked, this, &TCefFillFormForm::bFillListClick);
  connect(ui->bShowElements, &QPushButton::clicked, this, &TCefFillFormForm::bShowElementsClick);
  connect(ui->cbButtonList, &TDropDownCombo::DropDown, this,
          &TCefFillFormForm::cbButtonListDropDown);
  connect(ui->bAddPar, &QToolButton::clicked, this, &TCefFillFormForm::bAddParClick);
  connect(ui->bEditPar, &QToolButton::clicked, this, &TCefFillFormForm::bEditParClick);
  connect(ui->lvParameters, &QTreeWidget::itemDoubleClicked, this,
          &TCefFillFormForm::bEditParClick);
  connect(ui->bDeletePar, &QToolButton::clicked, this, &TCefFillFormForm::bDeleteParClick);
  connect(ui->bOk, &QPushButton::clicked, this, &TCefFillFormForm::bOkClick);
  // Submitting and clicking a button exclude each other.
  connect(ui->cbSubmit, &QCheckBox::toggled, this, [this](bool Checked) {
    // Only checking clears the other box, so both may be off. The cleared box's own handler runs
    // with Checked false and changes nothing further, which ends the chain.
    if (Checked)
      ui->cbClickButton->setChecked(false);
    UpdateControls();
  });
  connect(ui->cbClickButton, &QCheckBox::toggled, this, [this](bool Checked) {
    if (Checked)
      ui->cbSubmit->setChecked(false);
    UpdateControls();
  });
  UpdateControls();
}

TCefFillFormForm::~TCefFillFormForm() = default;

void TCefFillFormForm::Fill(const TParamList& List) {
  ui->eAddress->setText(QStr(List.Values("address")));
  ui->cbFrame->setEditText(QStr(List.Values("frame")));
  ui->cbForm->setEditText(QStr(List.Values("form")));
  ui->lvParameters->clear();
  const int Count = List.IntValue("paramscount", 0);
  for (int I = 0; I < Count; ++I) {
    std::vector<std::string> Items = CommaTextSplit(List.Values(FormParamKey(I)));
    // Pads a short entry with empty strings so that indexes 2 and 3 exist. An entry with just a
    // name and a number gets type 0 and an empty value; items past the fourth are ignored.
    Items.resize(std::max<size_t>(Items.size(), 4));
    const int Type = StrToIntDef(Items[2], 0);
    std::string Value = Items[3];
    std::string Plain;
    if (Type == fftPassword && DecipherPassword(Value, Plain))
      Value = Plain;
    AddParamRow(Items[0], Items[1], Type, Value);
  }
  ui->cbSubmit->setChecked(List.BoolValue("submit", true));
  // The order matters if both keys are true: checking this box clears cbSubmit through the toggled
  // handler, so the button click wins.
  ui->cbClickButton->setChecked(List.BoolValue("clickbutton", false));
  ui->cbButtonList->setEditText(QStr(List.Values("formbutton")));
  ui->cbWaitForLoad->setChecked(List.BoolValue("waitforload", true));
  ui->cbKeep->setChecked(List.BoolValue("keep", true));
  ui->cbHide->setChecked(List.BoolValue("hide", false));
  ui->tsAutologon->Fill(List);
  ui->tsDownload->Fill(List);
  tsWaitFor->Fill(List);
  UpdateControls();
}

void TCefFillFormForm::Save(TParamList& List) const {
  PutKey(List, "address", StdStr(ui->eAddress->text()));
  PutKey(List, "frame", StdStr(ui->cbFrame->currentText()));
  PutKey(List, "form", StdStr(ui->cbForm->currentText()));
  const int Count = ui->lvParameters->topLevelItemCount();
  // Fill reads exactly this many rows, so keys with higher numbers, left in List by a longer list,
  // have no effect.
  List.SetIntValue("paramscount", Count);
  for (int I = 0; I < Count; ++I) {
    const QTreeWidgetItem* Item = ui->lvParameters->topLevelItem(I);
    const int Type = Item->data(0, TypeRole).toInt();
    // Taken from the item data, because the displayed text of a password is just asterisks and
    // would be stored in its place.
    std::string Value = StdStr(Item->data(3, ValueRole).toString());
    if (Type == fftPassword)
      Value = EncipherPassword(Value);
    List.SetValue(FormParamKey(I), CommaTextJoin({StdStr(Item->text(0)), StdStr(Item->text(1)),
                                                  std::to_string(Type), Value}));
  }
  PutKey(List, "submit", ui->cbSubmit->isChecked());
  PutKey(List, "clickbutton", ui->cbClickButton->isChecked());
  PutKey(List, "formbutton", StdStr(ui->cbButtonList->currentText()));
  PutKey(List, "waitforload", ui->cbWaitForLoad->isChecked());
  PutKey(List, "keep", ui->cbKeep->isChecked());
  PutKey(List, "hide", ui->cbHide->isChecked());
  ui->tsAutologon->Save(List);
  ui->tsDownload->Save(List);
  tsWaitFor->Save(List);
}

void TCefFillFormForm::UpdateControls() {
  ui->tsAutologon->UpdateControls();
  ui->tsDownload->UpdateControls();
  const bool Click = ui->cbClickButton->isChecked();
  EnableControls(ui->cbButtonList, Click);
  EnableControls(ui->cbWaitForLoad, Click);
}

void TCefFillFormForm::SetParamRow(QTreeWidgetItem* Item, const std::string& Name,
                                   const std::string& Number, int Type, const std::string& Value) {
  Item->setText(0, QStr(Name));
  Item->setData(0, TypeRole, Type);
  Item->setText(1, QStr(Number));
  Item->setText(2, QStr(FieldTypeName(static_cast<TFormFieldType>(Type))));
  Item->setData(3, ValueRole, QStr(Value));
  // One asterisk stands for each character: "abc" shows as "***" while ValueRole keeps "abc" for
  // editing and saving.
  Item->setText(3, Type == fftPassword ? QString(QStr(Value).size(), '*') : QStr(Value));
}

void TCefFillFormForm::AddParamRow(const std::string& Name, const std::string& Number, int Type,
                                   const std::string& Value) {
  // Constructing the item with the tree as its parent appends it and gives the tree ownership.
  SetParamRow(new QTreeWidgetItem(ui->lvParameters), Name, Number, Type, Value);
}

int TCefFillFormForm::CurrentFrame() const {
  return FrameNumber(StdStr(ui->cbFrame->currentText()));
}

std::string TCefFillFormForm::CurrentForm() const {
  return StdStr(ui->cbForm->currentText());
}

void TCefFillFormForm::done(int Result) {
  // Must run before QDialog::done, which hides the window. A dialog that was never shown has no
  // placement of the user's to keep.
  if (FStorage && isVisible())
    FStorage->SavePlacement(*this);
  FSession.Close();
  QDialog::done(Result);
}

void TCefFillFormForm::showEvent(QShowEvent* Event) {
  ui->PageControl1->setCurrentIndex(0);
  UpdateControls();
  QDialog::showEvent(Event);
}

void TCefFillFormForm::bLoadClick() {
  // The click runs bRefreshClick at once, so the lists are filled when this returns. If loading
  // fails they stay as they are.
  if (FSession.Load(StdStr(ui->eAddress->text())))
    ui->bRefresh->click();
}

void TCefFillFormForm::bRefreshClick() {
  // There is no page model until a page has been loaded, hence a beep instead of a refresh.
  if (!FSession.PageInfo()) {
    QApplication::beep();
    return;
  }
  int Count = 0;
  // Asked before any list is cleared, so a failure here leaves the boxes and their lists intact.
  if (!FSession.CefObject()->GetFrameCount(Count))
    return;
  // Refilling a list must not change what the user typed into its box.
  const QString FrameText = ui->cbFrame->currentText();
  ui->cbFrame->clear();
  ui->cbFrame->addItem("The page");
  // A page with 2 frames gives "The page", "0" and "1". The first entry is not a number, so
  // FrameNumber turns it into -1.
  for (int I = 0; I < Count; ++I)
    ui->cbFrame->addItem(QString::number(I));
  ui->cbFrame->setEditText(FrameText);

  // Read only after the user's text is back in the box; during the refill the box would show its
  // first entry. GetForms then has to come before the loop below, which lists the fields it found.
  const int Frame = CurrentFrame();
  FSession.PageInfo()->GetForms(false, Frame);
  const QString FormText = ui->cbForm->currentText();
  ui->cbForm->clear();
  // The model holds fields, not forms, so form numbers already listed are remembered: fields of
  // forms 0, 0 and 1 give two entries. A form without a name is listed by its number, which
  // BelongsToForm also accepts.
  std::vector<int> Seen;
  for (const auto& Field : FSession.PageInfo()->Forms()) {
    if (Field->Frame() != Frame ||
        std::find(Seen.begin(), Seen.end(), Field->FormNum()) != Seen.end())
      continue;
    Seen.push_back(Field->FormNum());
    ui->cbForm->addItem(Field->FormName().empty() ? QString::number(Field->FormNum())
                                                  : QStr(Field->FormName()));
  }
  ui->cbForm->setEditText(FormText);
}

void TCefFillFormForm::bFillListClick() {
  bool Clear = false;
  bool Hidden = false;
  if (!AskFillListOptions(Clear, Hidden))
    return;
  // Switched off only after the options are confirmed, so the early return cannot leave the list
  // without repainting.
  ui->lvParameters->setUpdatesEnabled(false);
  if (Clear)
    ui->lvParameters->clear();
  // Reads the page again, so that values typed into it since the last refresh are copied. It must
  // run before the model is walked. With no page loaded nothing is added, though a requested
  // clearing has already happened.
  ui->bRefresh->click();
  if (const TPageInfo* Info = FSession.PageInfo()) {
    const int Frame = CurrentFrame();
    const std::string Form = CurrentForm();
    // A form box that names a form of the page takes that form only; any other text that is
    // not a number stands for form 0.
    const bool Named = std::any_of(Info->Forms().begin(), Info->Forms().end(), [&](const auto& F) {
      return F->Frame() == Frame && F->FormName() == Form;
    });
    for (const auto& Field : Info->Forms()) {
      // If "login" names a form in this frame, the fallback is off and fields of form 0 do not
      // slip in. If "xyz" names none, it stands for form 0. A number such as "1" matches by form
      // number either way.
      if (Field->Frame() != Frame || !BelongsToForm(*Field, Form, !Named) ||
          Field->FieldType() == fftButton || (Field->FieldType() == fftHidden && !Hidden))
        continue;
      // Memo and multi-select values are turned into comma text, the format that the parameter
      // editor splits into lines again.
      std::string Value = Field->FieldValue();
      if (Field->FieldType() == fftMemo)
        Value = CommaTextJoin(SplitLines(Value));
      else if (Field->FieldType() == fftMultiselect)
        Value = SelectionAsItems(Value);
      AddParamRow(FieldCaption(*Field), std::to_string(Field->FieldOrderNum()), Field->FieldType(),
                  Value);
    }
  }
  ui->lvParameters->setUpdatesEnabled(true);
}

std::string TCefFillFormForm::FormElementsText() const {
  const TPageInfo* Info = FSession.PageInfo();
  if (!Info)
    return "";
  const int Frame = CurrentFrame();
  const std::string Form = CurrentForm();
  std::string Text;
  for (const auto& Field : Info->Forms()) {
    if (Field->Frame() != Frame || !BelongsToForm(*Field, Form, false))
      continue;
    // The heading is written with the first matching field, whose form name or number it shows.
    // With no match the text stays empty, and bShowElementsClick reports that.
    if (Text.empty()) {
      Text += "Frame: " + (Frame == -1 ? std::string("main page") : std::to_string(Frame)) + "\r\n";
      Text += "Form : " +
              (Field->FormName().empty() ? std::to_string(Field->FormNum()) : Field->FormName()) +
              "\r\n";
    }
    Text += std::to_string(Field->FieldNum()) + "; name=" + Field->FieldName() +
            "; num=" + std::to_string(Field->FieldOrderNum()) +
            "; type=" + FieldTypeName(Field->FieldType());
    if (Field->FieldType() == fftButton)
      Text += "; caption=" + Field->FieldValue();
    Text += "\r\n";
    if (Field->FieldType() == fftSelectOne || Field->FieldType() == fftMultiselect) {
      // The first option follows on the same line and later ones are indented to stand below it.
      Text += "     options:";
      bool First = true;
      for (const std::string& Option : Field->Options()) {
        Text += (First ? " " : "              ") + Option + "\r\n";
        First = false;
      }
      // With no options the line still has to be ended, or the next field would continue it.
      if (First)
        Text += "\r\n";
    }
  }
  return Text;
}

void TCefFillFormForm::bShowElementsClick() {
  if (ui->cbForm->currentText().isEmpty()) {
    ShowInfoBox("Select form from the list, please");
    return;
  }
  try {
    const std::string Text = FormElementsText();
    if (Text.empty())
      ShowErrorBox("Form elements list is empty.");
    else
      ShowResultText("Form Elememnts", Text);
  } catch (...) {
    QApplication::beep();
  }
}

// Runs just before the list opens, so it follows the frame and form texts of that moment. The
// box's text is saved and restored because refilling would overwrite it.
void TCefFillFormForm::cbButtonListDropDown() {
  const QString Text = ui->cbButtonList->currentText();
  ui->cbButtonList->clear();
  if (const TPageInfo* Info = FSession.PageInfo()) {
    const int Frame = CurrentFrame();
    const std::string Form = CurrentForm();
    for (const auto& Field : Info->Forms())
      if (Field->Frame() == Frame && Field->FieldType() == fftButton &&
          BelongsToForm(*Field, Form, false))
        ui->cbButtonList->addItem(QStr(FieldCaption(*Field)));
  }
  ui->cbButtonList->setEditText(Text);
}

void TCefFillFormForm::bAddParClick() {
  std::string Name, Value;
  // Starting values only: when adding, the dialog does not read them, and it sets all four on OK.
  int Number = 0, Type = 0;
  if (ShowAddParamDialog(CurrentFrame(), CurrentForm(), FSession.PageInfo(), Name, Number, Type,
                         Value))
    AddParamRow(Name, std::to_string(Number), Type, Value);
}

void TCefFillFormForm::bEditParClick() {
  QTreeWidgetItem* Item = ui->lvParameters->currentItem();
  // A tree can have a current item that is not selected, so both are checked before a row is
  // edited.
  if (!Item || !Item->isSelected())
    return;
  std::string Name = StdStr(Item->text(0));
  // A number text that is not numeric becomes 0, and OK then writes "0" into the row.
  int Number = StrToIntDef(StdStr(Item->text(1)), 0);
  int Type = Item->data(0, TypeRole).toInt();
  std::string Value = StdStr(Item->data(3, ValueRole).toString());
  if (ShowEditParamDialog(CurrentFrame(), CurrentForm(), FSession.PageInfo(), Name, Number, Type,
                          Value))
    SetParamRow(Item, Name, std::to_string(Number), Type, Value);
}

void TCefFillFormForm::bDeleteParClick() {
  QTreeWidgetItem* Item = ui->lvParameters->currentItem();
  // Deleting the item also takes it out of the tree, so no separate removal is needed.
  if (Item && Item->isSelected())
    delete Item;
}

void TCefFillFormForm::bOkClick() {
  // The form is checked before the wait condition, and the first failure stops. The tab holding
  // the faulty box is brought forward before RefuseOk, so that the user can see which box is
  // meant.
  if (ui->cbForm->currentText().isEmpty()) {
    ui->PageControl1->setCurrentIndex(0);
    RefuseOk(ui->cbForm);
    return;
  }
  if (!tsWaitFor->ConditionComplete()) {
    ui->PageControl1->setCurrentWidget(tsWaitFor);
    RefuseOk(tsWaitFor->eWaitValue);
    return;
  }
  // Leads to done, which stores the placement and closes the session.
  accept();
}

bool ConfigFillForm(TAFActionParams& Params) {
  return ConfigureWith<TCefFillFormForm>(Params);
}
