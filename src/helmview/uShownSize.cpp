#include "uShownSize.h"

#include "uMyExtension.h"

#include <QEventLoop>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>

namespace {

// How long the scene may take to show a frame the page has drawn: two frames at 60 Hz.
constexpr int SceneDrawnMs = 34;

// How many animation frames have passed since the page was first seen at Width x Height during
// wait number Wait (the count lives in Helmview's own world, out of the page's reach).
QString LookScript(int Wait, int Width, int Height) {
  return QStringLiteral("(function (wait, w, h) {"
                        " if (typeof shown !== 'object' || shown.wait !== wait)"
                        "  shown = { wait: wait, frames: -1 };"
                        " if (innerWidth !== w || innerHeight !== h) {"
                        "  shown.frames = -1; return 0; }"
                        " if (shown.frames < 0) {"
                        "  shown.frames = 0; var mine = shown;"
                        "  requestAnimationFrame(function () {"
                        "   requestAnimationFrame(function () { ++mine.frames; }); });"
                        " }"
                        " return shown.frames; })(%1, %2, %3)")
      .arg(Wait)
      .arg(Width)
      .arg(Height);
}

struct TWait {
  QEventLoop Loop;
  QPointer<QWebEngineView> View;
  int Number = 0;
  bool Drawn = false; // the page has drawn itself at its size
  std::function<void()> Look;
};

} // namespace

void AwaitShownAtSize(QWebEngineView* View, int LimitMs) {
  static int Waits = 0;
  // Shared with the answers of the looks, which may come after the wait has ended.
  auto Wait = std::make_shared<TWait>();
  Wait->View = View;
  Wait->Number = ++Waits;
  std::weak_ptr<TWait> Weak = Wait;
  Wait->Look = [Weak] {
    const auto Own = Weak.lock();
    if (!Own)
      return;
    if (!Own->View || !Own->View->page()) {
      Own->Loop.quit();
      return;
    }
    Own->View->page()->runJavaScript(
        LookScript(Own->Number, Own->View->width(), Own->View->height()), HelmviewWorldId(),
        [Weak](const QVariant& Frames) {
          const auto Own = Weak.lock();
          if (!Own)
            return;
          if (Frames.toInt() > 0) {
            Own->Drawn = true;
            // The scene may have been drawn already; then nothing more comes to draw.
            QTimer::singleShot(SceneDrawnMs, Qt::PreciseTimer, &Own->Loop, &QEventLoop::quit);
          } else
            QTimer::singleShot(5, &Own->Loop, Own->Look);
        });
  };
  QTimer::singleShot(LimitMs, Qt::PreciseTimer, &Wait->Loop, &QEventLoop::quit);
  // The view shows the page's frames in a scene of its own, which the window's picture is taken
  // from: it must have been drawn after the page drew itself.
  if (auto* Scene = qobject_cast<QQuickWidget*>(View->focusProxy()))
    QObject::connect(Scene->quickWindow(), &QQuickWindow::afterRendering, &Wait->Loop, [Weak] {
      if (const auto Own = Weak.lock(); Own && Own->Drawn)
        Own->Loop.quit();
    });
  Wait->Look();
  Wait->Loop.exec();
}
