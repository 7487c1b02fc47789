/*
 * Creates a QApplication on demand, shows message boxes and switches groups of controls on or off.
 * Both box functions go through ShowBox, which makes sure of the application first. EnableControls
 * walks a widget tree recursively and relies on the application its widgets already need.
 */
#include "uGuiApi.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "uQtMessageBridge.h"

void EnsureApplication() {
  if (QCoreApplication::instance())
    return;
  // Qt picks its platform while QApplication is constructed, so the variable has to be set before
  // that; a value already present is left alone.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt keeps references to argc and argv for the application's whole life.
  static int Argc = 1;
  static char Name[] = "kvplugin";
  static char* Argv[] = {Name, nullptr};
  new QApplication(Argc, Argv);
  // Plug-in dialogs wait on sessions whose answers arrive as posted messages.
  AttachMessageQueueToQt();
}

namespace {

void ShowBox(QMessageBox::Icon Icon, const char* Caption, const std::string& Text) {
  EnsureApplication();
  QMessageBox Box(Icon, Caption, QString::fromStdString(Text), QMessageBox::Ok,
                  QApplication::activeWindow());
  Box.exec();
}

bool IsEditKind(QWidget* Control) {
  return qobject_cast<QLineEdit*>(Control) || qobject_cast<QComboBox*>(Control) ||
         qobject_cast<QTextEdit*>(Control) || qobject_cast<QPlainTextEdit*>(Control) ||
         qobject_cast<QAbstractItemView*>(Control) || qobject_cast<QAbstractSpinBox*>(Control);
}

} // namespace

void ShowErrorBox(const std::string& Text) {
  ShowBox(QMessageBox::Critical, "Error", Text);
}

void ShowInfoBox(const std::string& Text) {
  ShowBox(QMessageBox::Warning, "Information", Text);
}

void EnableControls(QWidget* Control, bool Enable) {
  if (!Control)
    return;
  Control->setEnabled(Enable);
  if (auto* Label = qobject_cast<QLabel*>(Control)) {
    // A label without a buddy passes null here, which the check at the top ends.
    EnableControls(Label->buddy(), Enable);
  } else if (IsEditKind(Control)) {
    QPalette Palette = Control->palette();
    // The colour comes from the application's palette because the control's own may still hold the
    // one set by an earlier disabling.
    const QPalette& Standard = QApplication::palette();
    Palette.setColor(QPalette::Base, Standard.color(Enable ? QPalette::Base : QPalette::Button));
    Control->setPalette(Palette);
  } else {
    // Direct children are enough, as the recursion reaches the deeper ones.
    for (QWidget* Child : Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EnableControls(Child, Enable);
  }
}
