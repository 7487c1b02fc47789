#pragma once
// Scales a dialog by the host's dialog scale each time it is shown.
//
// A settings dialog creates one TChangeFormScale with itself as the form, usually through
// ForPluginDialog, which asks the host (PluginDefaultScale) at every show. On each show the
// dialog's own show handling (its showEvent) runs first, then the dialog is brought from the
// scale it is laid out at now to the wanted one, then a stored placement, if any, is restored.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class TFormStorage;

// Supplies the wanted scale; receives the stored FormScale and may change it.
using TGetScaleProc = std::function<void(int& AScale)>;

class TChangeFormScale : public QObject {
  Q_OBJECT
public:
  // Hooks AForm's show event (Init). AForm also owns the component.
  explicit TChangeFormScale(QWidget* AForm);
  // A component whose OnGetScale reads the host's dialog scale.
  static TChangeFormScale* ForPluginDialog(QWidget* AForm);

  // The stored value passed through OnGetScale when one is set.
  int FormScale() const;
  void SetFormScale(int Value) { FFormScale = Value; }
  // The scale in percent the form is laid out at now; 100 at first.
  int CurrentScale() const { return FCurrentScale; }

  TGetScaleProc OnGetScale;
  // Optional; its saved placement replaces the scaled one after each show.
  TFormStorage* FormStorage = nullptr;

  // Brings the form to FormScale(): positions, sizes and fonts of the form and every control by
  // FormScale() / CurrentScale().
  void ChangeScale();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QPointer<QWidget> FForm;
  int FFormScale = 100;
  int FCurrentScale = 100;
  void Init();
};

// Scales a widget and every widget below it by Factor: fonts, geometry of widgets not placed
// by a layout, fixed and minimum sizes, layout margins and spacing, column widths of lists,
// icons, check marks and radio dots.
void ScaleWidgetTree(QWidget* Widget, double Factor);
