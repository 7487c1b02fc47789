#pragma once
// Adding or editing one form-filling parameter of the Fill Web Form dialog: the field (picked
// from the page model's fields of the chosen frame and form, or typed), its occurrence number,
// its type and its value, entered on the value page of that type.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "uPageInfo.h"

namespace Ui {
class TEditWebParam;
}

class TEditWebParam : public QDialog {
  Q_OBJECT
public:
  explicit TEditWebParam(QWidget* Parent = nullptr);
  ~TEditWebParam() override;

  // Set before the dialog is prepared: the main dialog's page model (nullptr before the first
  // "Load"), the frame number and the form box's text.
  TPageInfo* PageInfo = nullptr;
  int CurrentFrame = -1;
  std::string CurrentForm;

  // Fills the field name list from the page model (fields of CurrentFrame in CurrentForm,
  // buttons left out).
  void Prepare();

  // The field name list's text.
  std::string FieldName() const;
  // Selects the equal list entry (letter case ignored), or else becomes the box's text.
  void SetFieldName(const std::string& Value);
  int FieldNumber() const;
  void SetFieldNumber(int Value);
  // The chosen type's ordinal; with none chosen the first ("Edit") is chosen and 0 returned.
  int FieldType();
  void SetFieldType(int Value);
  // The value on the chosen type's page, by the value-text rules: memo and multi-select lines
  // as one comma text, check and radio "1" or "0".
  std::string FieldValue();
  void SetFieldValue(const std::string& Value);

  std::unique_ptr<Ui::TEditWebParam> ui;

protected:
  void showEvent(QShowEvent* Event) override;

private slots:
  void cbFieldTypeChange(int Index);
  void cbFieldNameSelect(int Index);
  void cbValueSelectDropDown();
  void Button1Click();

private:
  // The page model's field behind each entry of the field name list.
  std::vector<const TFormElement*> FFields;
  const TFormElement* ChosenField() const;
};

// Opens the dialog to add a parameter; true with its values on OK.
bool ShowAddParamDialog(int Frame, const std::string& Form, TPageInfo* PageInfo, std::string& Name,
                        int& Number, int& Type, std::string& Value);
// Opens the dialog on a parameter's values; true with the new values on OK.
bool ShowEditParamDialog(int Frame, const std::string& Form, TPageInfo* PageInfo, std::string& Name,
                         int& Number, int& Type, std::string& Value);
