#include "uScaleVCL.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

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

void ScaleHeader(QHeaderView* Header, double Factor) {
  if (!Header)
    return;
  // Sizes are read first: a new default size also resizes the sections that still have it.
  QList<int> Sizes;
  for (int I = 0; I < Header->count(); ++I)
    Sizes.append(Header->sectionSize(I));
  Header->setMinimumSectionSize(Scaled(Header->minimumSectionSize(), Factor));
  Header->setDefaultSectionSize(Scaled(Header->defaultSectionSize(), Factor));
  for (int I = 0; I < Header->count(); ++I)
    Header->resizeSection(I, Scaled(Sizes[I], Factor));
}

// The style draws check marks and radio dots at its own size; the widget's style sheet sizes
// them with the dialog. The size in use is kept on the widget, so a later scale starts from it.
void ScaleIndicator(QWidget* Widget, const char* Selector, QStyle::PixelMetric Width,
                    QStyle::PixelMetric Height, double Factor) {
  const char* Property = "kvIndicatorSize";
  QSize Size = Widget->property(Property).toSize();
  if (!Size.isValid())
    Size = QSize(Widget->style()->pixelMetric(Width, nullptr, Widget),
                 Widget->style()->pixelMetric(Height, nullptr, Widget));
  Size = QSize(Scaled(Size.width(), Factor), Scaled(Size.height(), Factor));
  Widget->setProperty(Property, Size);
  Widget->setStyleSheet(QStringLiteral("%1::indicator { width: %2px; height: %3px; }")
                            .arg(QLatin1String(Selector))
                            .arg(Size.width())
                            .arg(Size.height()));
}

// What the style or the view keeps in pixels of its own: icons, check marks, column widths.
void ScaleParts(QWidget* Widget, double Factor) {
  if (auto* Button = qobject_cast<QAbstractButton*>(Widget)) {
    const QSize Icon = Button->iconSize();
    Button->setIconSize(QSize(Scaled(Icon.width(), Factor), Scaled(Icon.height(), Factor)));
  }
  if (qobject_cast<QCheckBox*>(Widget))
    ScaleIndicator(Widget, "QCheckBox", QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight,
                   Factor);
  else if (qobject_cast<QRadioButton*>(Widget))
    ScaleIndicator(Widget, "QRadioButton", QStyle::PM_ExclusiveIndicatorWidth,
                   QStyle::PM_ExclusiveIndicatorHeight, Factor);
  if (auto* View = qobject_cast<QAbstractItemView*>(Widget)) {
    const QSize Icon = View->iconSize();
    if (Icon.isValid())
      View->setIconSize(QSize(Scaled(Icon.width(), Factor), Scaled(Icon.height(), Factor)));
  }
  if (auto* Tree = qobject_cast<QTreeView*>(Widget)) {
    ScaleHeader(Tree->header(), Factor);
    Tree->setIndentation(Scaled(Tree->indentation(), Factor));
  } else if (auto* Table = qobject_cast<QTableView*>(Widget)) {
    ScaleHeader(Table->horizontalHeader(), Factor);
    ScaleHeader(Table->verticalHeader(), Factor);
  }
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
  ScaleParts(Widget, Factor);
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
