#pragma once
// Keeps a window's placement (position, size, maximized) in an ini file section.
#include <QWidget>
#include <string>

class TFormStorage {
public:
  // Section: the section of IniFileName that holds this window's placement.
  TFormStorage(std::string IniFileName, std::string Section);
  // Writes the window's current placement; false with LastError() when the file cannot be
  // written.
  bool SavePlacement(const QWidget& Form);
  // Applies the saved placement; false (nothing changed) when none is saved.
  bool RestorePlacement(QWidget& Form) const;
  const std::string& LastError() const { return FLastError; }

private:
  std::string FIniFileName;
  std::string FSection;
  std::string FLastError;
};
