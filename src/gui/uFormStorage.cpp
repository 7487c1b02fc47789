/*
 * Saves a widget's position, size and maximized state to an ini section and applies them again
 * later. The key set given to the constructor picks a writer and its matching reader, so saving
 * and restoring need the same choice to find each other's keys. Each call builds its own TIniFile;
 * between calls the object keeps just its settings and the last save error.
 */
#include "uFormStorage.h"

#include "uIniFile.h"
#include "uSysError.h"

namespace {

constexpr int ShowNormal = 1, ShowMinimized = 2, ShowMaximized = 3;

void WriteBounds(TIniFile& Ini, const std::string& Section, const QWidget& Form) {
  // While maximized, geometry() is the maximized rectangle; normalGeometry() is the one the window
  // returns to.
  const QRect R = Form.isMaximized() ? Form.normalGeometry() : Form.geometry();
  Ini.WriteInteger(Section, "Left", R.x());
  Ini.WriteInteger(Section, "Top", R.y());
  Ini.WriteInteger(Section, "Width", R.width());
  Ini.WriteInteger(Section, "Height", R.height());
  Ini.WriteInteger(Section, "Maximized", Form.isMaximized() ? 1 : 0);
}

bool ReadBounds(const TIniFile& Ini, const std::string& Section, QWidget& Form) {
  const int Width = Ini.ReadInteger(Section, "Width", 0);
  const int Height = Ini.ReadInteger(Section, "Height", 0);
  // Missing sizes read as 0 and end here, before the form is touched.
  if (Width <= 0 || Height <= 0)
    return false;
  Form.setGeometry(Ini.ReadInteger(Section, "Left", Form.x()),
                   Ini.ReadInteger(Section, "Top", Form.y()), Width, Height);
  if (Ini.ReadInteger(Section, "Maximized", 0) != 0)
    Form.setWindowState(Qt::WindowMaximized);
  return true;
}

void WriteWindowPlacement(TIniFile& Ini, const std::string& Section, const QWidget& Form) {
  const QRect R = Form.isMaximized() ? Form.normalGeometry() : Form.geometry();
  Ini.WriteInteger(Section, "Flags", 0);
  Ini.WriteInteger(Section, "ShowCmd",
                   Form.isMaximized()   ? ShowMaximized
                   : Form.isMinimized() ? ShowMinimized
                                        : ShowNormal);
  Ini.WriteString(Section, "MinMaxPos", "-1,-1,-1,-1");
  // Right and bottom are exclusive edges, unlike QRect::right(): left 100 and width 300 store 400,
  // and the reader gets 400 - 100 = 300 back.
  Ini.WriteString(Section, "NormPos",
                  QString("%1,%2,%3,%4")
                      .arg(R.left())
                      .arg(R.top())
                      .arg(R.left() + R.width())
                      .arg(R.top() + R.height())
                      .toStdString());
  Ini.WriteInteger(Section, "PixelsPerInch", Form.logicalDpiY());
}

bool ReadWindowPlacement(const TIniFile& Ini, const std::string& Section, QWidget& Form) {
  bool Applied = false;
  const QStringList Pos = QString::fromStdString(Ini.ReadString(Section, "NormPos", "")).split(',');
  if (Pos.size() == 4) {
    const int L = Pos[0].toInt(), T = Pos[1].toInt(), R = Pos[2].toInt(), B = Pos[3].toInt();
    // toInt gives 0 for text that is not a number, so four unreadable fields fail this test and
    // leave the geometry alone.
    if (R > L && B > T) {
      Form.setGeometry(L, T, R - L, B - T);
      Applied = true;
    }
  }
  // A record saved as minimized is not reopened minimized; just its normal position is applied.
  if (Ini.ReadInteger(Section, "ShowCmd", ShowNormal) == ShowMaximized) {
    Form.setWindowState(Qt::WindowMaximized);
    Applied = true;
  }
  return Applied;
}

} // namespace

TFormStorage::TFormStorage(std::string IniFileName, std::string Section, TPlacementKeys Keys)
    : FIniFileName(std::move(IniFileName)), FSection(std::move(Section)), FKeys(Keys) {}

bool TFormStorage::SavePlacement(const QWidget& Form) {
  TIniFile Ini(FIniFileName);
  if (FKeys == TPlacementKeys::WindowPlacement)
    WriteWindowPlacement(Ini, FSection, Form);
  else
    WriteBounds(Ini, FSection, Form);
  if (Ini.UpdateFile())
    return true;
  FLastError = "Cannot save the window placement to " + FIniFileName + ": " +
               SysErrorMessage(GetLastOSError());
  return false;
}

bool TFormStorage::RestorePlacement(QWidget& Form) const {
  const TIniFile Ini(FIniFileName);
  return FKeys == TPlacementKeys::WindowPlacement ? ReadWindowPlacement(Ini, FSection, Form)
                                                  : ReadBounds(Ini, FSection, Form);
}
