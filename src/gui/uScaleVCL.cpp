#include "uScaleVCL.h"

#include <QEvent>
#include <QLayout>

#include "AFPlugin.h"
#include "uFormStorage.h"

namespace {

int Scaled(int Value, double Factor) {
  return qRound(Value * Factor);
}

void ScaleLayout(QLayout* Layout, double Factor) {
  if (!Layout)
    return;
  const QMargins M = Layout->contentsMargins();
  Layout->setContentsMargins(Scaled(M.left(), Factor), Scaled(M.top(), Factor),
                             Scaled(M.right(), Factor), Scaled(M.bottom(), Factor));
  if (Layout->spacing() > 0)
    Layout->setSpacing(Scaled(Layout->spacing(), Factor));
  for (int I = 0; I < Layout->count(); ++I)
    ScaleLayout(Layout->itemAt(I)->layout(), Factor);
}

void ScaleFont(QWidget* Widget, double Factor) {
  // Only fonts set on the widget itself: the others follow their parent's.
  if (!Widget->isWindow() && !Widget->testAttribute(Qt::WA_SetFont))
    return;
  QFont Font = Widget->font();
  if (Font.pointSizeF() > 0)
    Font.setPointSizeF(Font.pointSizeF() * Factor);
  else if (Font.pixelSize() > 0)
    Font.setPixelSize(std::max(1, Scaled(Font.pixelSize(), Factor)));
  Widget->setFont(Font);
}

void ScaleSizes(QWidget* Widget, double Factor) {
  const QSize Min = Widget->minimumSize();
  if (!Min.isNull())
    Widget->setMinimumSize(Scaled(Min.width(), Factor), Scaled(Min.height(), Factor));
  const QSize Max = Widget->maximumSize();
  Widget->setMaximumSize(
      Max.width() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : Scaled(Max.width(), Factor),
      Max.height() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : Scaled(Max.height(), Factor));
}

} // namespace

void ScaleWidgetTree(QWidget* Widget, double Factor) {
  if (!Widget)
    return;
  // The geometry is taken before the limits change: raising a minimum that equals the size
  // enlarges the widget at once, and scaling that size again would apply the factor twice.
  const QRect R = Widget->geometry();
  ScaleFont(Widget, Factor);
  ScaleSizes(Widget, Factor);
  ScaleLayout(Widget->layout(), Factor);
  const QWidget* Parent = Widget->parentWidget();
  if (Widget->isWindow()) {
    // Grows about its centre, so a dialog centred over the host's window stays centred.
    const QSize Size(Scaled(R.width(), Factor), Scaled(R.height(), Factor));
    Widget->resize(Size);
    // pos() is the frame's place, which move() expects.
    Widget->move(Widget->pos() +
                 QPoint((R.width() - Size.width()) / 2, (R.height() - Size.height()) / 2));
  } else if (!Parent || !Parent->layout() || Parent->layout()->indexOf(Widget) < 0) {
    // Placed by hand: position and size scale with the dialog.
    Widget->setGeometry(Scaled(R.x(), Factor), Scaled(R.y(), Factor), Scaled(R.width(), Factor),
                        Scaled(R.height(), Factor));
  }
  for (QWidget* Child : Widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!Child->isWindow())
      ScaleWidgetTree(Child, Factor);
}

TChangeFormScale::TChangeFormScale(QWidget* AForm) : QObject(AForm), FForm(AForm) {
  Init();
}

TChangeFormScale* TChangeFormScale::ForPluginDialog(QWidget* AForm) {
  auto* Result = new TChangeFormScale(AForm);
  Result->OnGetScale = [](int& AScale) { AScale = PluginDefaultScale(); };
  return Result;
}

void TChangeFormScale::Init() {
  if (FForm)
    FForm->installEventFilter(this);
}

int TChangeFormScale::FormScale() const {
  int Value = FFormScale;
  if (OnGetScale)
    OnGetScale(Value);
  return Value;
}

void TChangeFormScale::ChangeScale() {
  if (!FForm)
    return;
  const int Wanted = FormScale();
  if (Wanted <= 0)
    return;
  if (Wanted != FCurrentScale)
    ScaleWidgetTree(FForm, double(Wanted) / FCurrentScale);
  FCurrentScale = Wanted;
}

bool TChangeFormScale::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FForm || Event->type() != QEvent::Show)
    return false;
  // The form's own show handling first, then the scaling, then the saved placement.
  Watched->event(Event);
  ChangeScale();
  if (FormStorage)
    FormStorage->RestorePlacement(*FForm);
  return true;
}
