// The main routine of the dialog tests.
#include <gtest/gtest.h>

#include <QApplication>

#include "uTempFolder.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The Fill Web Form dialog keeps its placement in the user's settings: a private folder.
  const TTempFolder Config("kv-dialog-settings");
  if (!Config.Path().empty())
    qputenv("XDG_CONFIG_HOME", Config.Path().c_str());
  // Qt's own file dialogs: the platform's are out of reach of a test.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication App(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
