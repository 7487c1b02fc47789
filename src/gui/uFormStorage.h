#pragma once
// Keeps a window's placement (position, size, maximized) in an ini file section.
#include <QWidget>
#include <string>

// The keys a placement is kept under; each file keeps the keys it has always had, so that the
// placements its users stored still load.
enum class TPlacementKeys {
  // Left, Top, Width, Height, and Maximized (0 or 1): the plug-in dialogs'.
  Bounds,
  // NormPos (left,top,right,bottom of the normal placement), ShowCmd (1 normal, 2 minimized,
  // 3 maximized), Flags, MinMaxPos and PixelsPerInch: a window-placement record, Helmview's.
  WindowPlacement
};

class TFormStorage {
public:
  // Section: the section of IniFileName that holds this window's placement.
  TFormStorage(std::string IniFileName, std::string Section,
               TPlacementKeys Keys = TPlacementKeys::Bounds);
  // Writes the window's current placement; false with LastError() when the file cannot be
  // written.
  bool SavePlacement(const QWidget& Form);
  // Applies the saved placement; false (nothing changed) when none is saved. A window-placement
  // record's position and maximized state apply each on its own.
  bool RestorePlacement(QWidget& Form) const;
  const std::string& LastError() const { return FLastError; }

private:
  std::string FIniFileName;
  std::string FSection;
  TPlacementKeys FKeys;
  std::string FLastError;
};
