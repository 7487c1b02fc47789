#include "uFormStorage.h"

#include "uIniFile.h"
#include "uSysError.h"

TFormStorage::TFormStorage(std::string IniFileName, std::string Section)
    : FIniFileName(std::move(IniFileName)), FSection(std::move(Section)) {}

bool TFormStorage::SavePlacement(const QWidget& Form) {
  TIniFile Ini(FIniFileName);
  const QRect R = Form.isMaximized() ? Form.normalGeometry() : Form.geometry();
  Ini.WriteInteger(FSection, "Left", R.x());
  Ini.WriteInteger(FSection, "Top", R.y());
  Ini.WriteInteger(FSection, "Width", R.width());
  Ini.WriteInteger(FSection, "Height", R.height());
  Ini.WriteInteger(FSection, "Maximized", Form.isMaximized() ? 1 : 0);
  if (Ini.UpdateFile())
    return true;
  FLastError = "Cannot save the window placement to " + FIniFileName + ": " +
               SysErrorMessage(GetLastOSError());
  return false;
}

bool TFormStorage::RestorePlacement(QWidget& Form) const {
  const TIniFile Ini(FIniFileName);
  const int Width = Ini.ReadInteger(FSection, "Width", 0);
  const int Height = Ini.ReadInteger(FSection, "Height", 0);
  if (Width <= 0 || Height <= 0)
    return false;
  Form.setGeometry(Ini.ReadInteger(FSection, "Left", Form.x()),
                   Ini.ReadInteger(FSection, "Top", Form.y()), Width, Height);
  if (Ini.ReadInteger(FSection, "Maximized", 0) != 0)
    Form.setWindowState(Qt::WindowMaximized);
  return true;
}
