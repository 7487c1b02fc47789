/*
 * Runs the modal dialog for one form-filling parameter and hands its four values back through
 * reference arguments. The caller's frame, form and page model go in first, Prepare then builds
 * the name list together with a parallel list of field pointers, and only after that are existing
 * values set. The chosen type steers the rest: its index selects the value page, and the same
 * index decides which widget a value is written to or read from. A name picked from the list also
 * gives access to the page's own field, which supplies the type and the options.
 */
#include "uEditWebParam.h"

#include "uFormFields.h"
#include "uStringLists.h"
#include "uText.h"
#include "uWebDialogs.h"
#include "ui_uEditWebParam.h"

namespace {

// The lines of a comma text, one item per line, without trailing line breaks.
QString ItemsAsLines(const std::string& CommaText) {
  // Line breaks become a bare "\n" and are then cut from the end, so "a\r\nb\r\n" turns into
  // "a\nb". Empty items at the end of the list disappear with them.
  QString Lines = QStr(JoinLines(CommaTextSplit(CommaText))).replace("\r\n", "\n");
  while (Lines.endsWith('\n'))
    Lines.chop(1);
  return Lines;
}

std::string LinesAsItems(const QString& Lines) {
  return CommaTextJoin(SplitLines(StdStr(Lines)));
}

} // namespace

TEditWebParam::TEditWebParam(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TEditWebParam>()) {
  ui->setupUi(this);
  PrepareWebDialog(this, ui->bOk, ui->bCancel, ui->SpeedButton1, false, true);
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint);
  // Set before the signal below is connected, so the change handler does not run during
  // construction.
  ui->cbFieldType->setCurrentIndex(-1);
  // Hidden until a type is chosen, but keeping its place: the boxes above stay where they are.
  QSizePolicy Policy = ui->pcValues->sizePolicy();
  Policy.setRetainSizeWhenHidden(true);
  ui->pcValues->setSizePolicy(Policy);
  ui->pcValues->setVisible(false);
  connect(ui->cbFieldType, &QComboBox::currentIndexChanged, this,
          &TEditWebParam::cbFieldTypeChange);
  connect(ui->cbFieldName, &QComboBox::activated, this, &TEditWebParam::cbFieldNameSelect);
  connect(ui->cbValueSelect, &TDropDownCombo::DropDown, this,
          &TEditWebParam::cbValueSelectDropDown);
  connect(ui->Button1, &QPushButton::clicked, this, &TEditWebParam::Button1Click);
  connect(ui->bOk, &QPushButton::clicked, this, &QDialog::accept);
}

TEditWebParam::~TEditWebParam() = default;

void TEditWebParam::Prepare() {
  // List and pointers are emptied together, since an entry's index in one is its index in the
  // other. Without a page model both stay empty and a name can only be typed.
  ui->cbFieldName->clear();
  FFields.clear();
  if (!PageInfo)
    return;
  for (const auto& Field : PageInfo->Forms()) {
    if (Field->Frame() != CurrentFrame || Field->FieldType() == fftButton ||
        !BelongsToForm(*Field, CurrentForm, false))
      continue;
    ui->cbFieldName->addItem(QStr(FieldCaption(*Field)));
    // The pointer is borrowed: the page model owns the field and has to keep it as long as this
    // dialog may look it up.
    FFields.push_back(Field.get());
  }
  // Qt makes the first item added to an empty combo box the current one; this undoes it, so that
  // no field looks chosen.
  ui->cbFieldName->setCurrentIndex(-1);
}

const TFormElement* TEditWebParam::ChosenField() const {
  const int Index = ui->cbFieldName->currentIndex();
  // Typing into an editable combo box can leave the old index in place. Comparing the texts makes
  // a typed name count as no page field, instead of as the entry picked before it.
  if (Index < 0 || Index >= int(FFields.size()) ||
      ui->cbFieldName->currentText() != ui->cbFieldName->itemText(Index))
    return nullptr;
  return FFields[size_t(Index)];
}

std::string TEditWebParam::FieldName() const {
  return StdStr(ui->cbFieldName->currentText());
}

void TEditWebParam::SetFieldName(const std::string& Value) {
  // A match sets the index, which lets ChosenField find the page's field. Otherwise only the text
  // changes, and ChosenField returns nullptr for it.
  const int Index = ui->cbFieldName->findText(QStr(Value), Qt::MatchFixedString);
  if (Index >= 0)
    ui->cbFieldName->setCurrentIndex(Index);
  else
    ui->cbFieldName->setEditText(QStr(Value));
}

int TEditWebParam::FieldNumber() const {
  return ui->eNumber->value();
}

void TEditWebParam::SetFieldNumber(int Value) {
  ui->eNumber->setValue(Value);
}

int TEditWebParam::FieldType() {
  if (ui->cbFieldType->currentIndex() < 0)
    ui->cbFieldType->setCurrentIndex(fftEdit);
  // The list index serves as the type's ordinal and as the index of the value page, so the type
  // list, the pages and the fft constants must keep the same order.
  return ui->cbFieldType->currentIndex();
}

void TEditWebParam::SetFieldType(int Value) {
  // A value outside the list clears the choice, which also hides the value pages.
  ui->cbFieldType->setCurrentIndex(Value >= 0 && Value < ui->cbFieldType->count() ? Value : -1);
}

std::string TEditWebParam::FieldValue() {
  // Calling FieldType first settles a missing choice as "Edit", so the text is then read from the
  // edit page.
  switch (FieldType()) {
  case fftMemo:
    return LinesAsItems(ui->eValueMemo->toPlainText());
  case fftSelectOne:
    return StdStr(ui->cbValueSelect->currentText());
  case fftMultiselect:
    return LinesAsItems(ui->eValueMulti->toPlainText());
  case fftCheckBox:
    return ui->cbValueCheck->currentIndex() == 1 ? "1" : "0";
  case fftRadioBtn:
    return ui->cbValueRadio->currentIndex() == 1 ? "1" : "0";
  case fftHidden:
    return StdStr(ui->eValueHidden->text());
  case fftPassword:
    return StdStr(ui->ePassword->text());
  default:
    return StdStr(ui->eValueEdit->text());
  }
}

void TEditWebParam::SetFieldValue(const std::string& Value) {
  // Any non-zero number means checked, and text that is not a number means unchecked: "2" selects
  // index 1 and is read back as "1".
  const int Checked = StrToIntDef(Value, 0) != 0 ? 1 : 0;
  // Looks at the index directly and so chooses no type by itself. SetFieldType has to come first,
  // or the value lands in the widget of whatever type is current.
  switch (ui->cbFieldType->currentIndex()) {
  case fftMemo:
    ui->eValueMemo->setPlainText(ItemsAsLines(Value));
    break;
  case fftSelectOne:
    ui->cbValueSelect->setEditText(QStr(Value));
    break;
  case fftMultiselect:
    ui->eValueMulti->setPlainText(ItemsAsLines(Value));
    break;
  case fftCheckBox:
    ui->cbValueCheck->setCurrentIndex(Checked);
    break;
  case fftRadioBtn:
    ui->cbValueRadio->setCurrentIndex(Checked);
    break;
  case fftHidden:
    ui->eValueHidden->setText(QStr(Value));
    break;
  case fftPassword:
    ui->ePassword->setText(QStr(Value));
    break;
  default:
    ui->eValueEdit->setText(QStr(Value));
    break;
  }
}

void TEditWebParam::showEvent(QShowEvent* Event) {
  // Built on showing, because frame and form are assigned after construction. A negative frame
  // reads "page".
  ui->lFrameForm->setText(
      QString("Frame: %1; Form: %2")
          .arg(CurrentFrame < 0 ? QString("page") : QString::number(CurrentFrame),
               QStr(CurrentForm)));
  cbFieldTypeChange(ui->cbFieldType->currentIndex());
  QDialog::showEvent(Event);
}

void TEditWebParam::cbFieldTypeChange(int Index) {
  ui->pcValues->setVisible(Index >= 0);
  if (Index >= 0)
    ui->pcValues->setCurrentIndex(Index);
}

// Connected to activated, which Qt emits for the user's choice and not for SetFieldName, so
// loading a parameter keeps its stored type. A typed name that is no list entry leaves the type
// alone.
void TEditWebParam::cbFieldNameSelect(int) {
  if (const TFormElement* Field = ChosenField())
    SetFieldType(Field->FieldType());
}

void TEditWebParam::cbValueSelectDropDown() {
  // Clearing the list and adding the first item both alter the box's text, so it is saved here and
  // put back at the end.
  const QString Text = ui->cbValueSelect->currentText();
  ui->cbValueSelect->clear();
  if (const TFormElement* Field = ChosenField())
    for (const std::string& Option : Field->Options())
      ui->cbValueSelect->addItem(QStr(Option));
  ui->cbValueSelect->setEditText(Text);
}

// Replaces the whole multi-select text with the field's options, one per line, for the user to cut
// down. With no page field chosen the text becomes empty.
void TEditWebParam::Button1Click() {
  QStringList Lines;
  if (const TFormElement* Field = ChosenField())
    for (const std::string& Option : Field->Options())
      Lines << QStr(Option);
  ui->eValueMulti->setPlainText(Lines.join('\n'));
}

namespace {

bool ShowParamDialog(bool Edit, int Frame, const std::string& Form, TPageInfo* PageInfo,
                     std::string& Name, int& Number, int& Type, std::string& Value) {
  TEditWebParam Dialog;
  Dialog.setWindowTitle(Edit ? "Edit Webform Parameter" : "Add Webform Parameter");
  Dialog.PageInfo = PageInfo;
  Dialog.CurrentFrame = Frame;
  Dialog.CurrentForm = Form;
  // Needs the three members set above, and must precede SetFieldName, which searches the list
  // filled here.
  Dialog.Prepare();
  if (Edit) {
    Dialog.SetFieldName(Name);
    Dialog.SetFieldNumber(Number);
    // The type goes before the value, since SetFieldValue writes to the widget of the current
    // type.
    Dialog.SetFieldType(Type);
    Dialog.SetFieldValue(Value);
  }
  // On cancel the caller's variables keep their old contents.
  if (Dialog.exec() != QDialog::Accepted)
    return false;
  Name = Dialog.FieldName();
  Number = Dialog.FieldNumber();
  Type = Dialog.FieldType();
  Value = Dialog.FieldValue();
  return true;
}

} // namespace

bool ShowAddParamDialog(int Frame, const std::string& Form, TPageInfo* PageInfo, std::string& Name,
                        int& Number, int& Type, std::string& Value) {
  return ShowParamDialog(false, Frame, Form, PageInfo, Name, Number, Type, Value);
}

bool ShowEditParamDialog(int Frame, const std::string& Form, TPageInfo* PageInfo, std::string& Name,
                         int& Number, int& Type, std::string& Value) {
  return ShowParamDialog(true, Frame, Form, PageInfo, Name, Number, Type, Value);
}
