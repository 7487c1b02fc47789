#pragma once
// A combo box that tells when its list is about to drop down, so that the list can be refilled
// from the page just before the user sees it.
#include <QComboBox>

class TDropDownCombo : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;
  void showPopup() override {
    emit DropDown();
    QComboBox::showPopup();
  }

signals:
  void DropDown();
};
