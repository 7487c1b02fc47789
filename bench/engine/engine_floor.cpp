// The floor our browser figures are measured against: the same work done directly on the
// engine, by a minimal Qt WebEngine program with the engine's defaults (sandbox off and
// offscreen, as Helmview must run here). Prints one "name value" line per figure.
//   engine_floor start                  prints "ready" once the first page has loaded, then ends
//   engine_floor work BASEURL COUNT     also: round trip, toHtml of the 1 MB page, grab + PNG,
//                                       a load of the form page, the form flow, a read after a
//                                       result that shows 1 s after a click, PSS of its tree
#include "uBenchFigures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Runs the event loop until Done is called, or for at most LimitMs; false on the limit.
bool WaitFor(const std::function<void(std::function<void()>)>& Start, int LimitMs = 30000) {
  QEventLoop Loop;
  bool Finished = false;
  QTimer Limit;
  Limit.setSingleShot(true);
  QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
  Limit.start(LimitMs);
  Start([&] {
    Finished = true;
    Loop.quit();
  });
  if (!Finished)
    Loop.exec();
  return Finished;
}

bool Load(QWebEngineView& View, const QString& Url) {
  bool Ok = false;
  const bool Finished = WaitFor([&](std::function<void()> Done) {
    auto* Connection = new QMetaObject::Connection;
    *Connection = QObject::connect(View.page(), &QWebEnginePage::loadFinished, [=, &Ok](bool R) {
      Ok = R;
      QObject::disconnect(*Connection);
      delete Connection;
      Done();
    });
    View.load(QUrl(Url));
  });
  return Finished && Ok;
}

QVariant RunScript(QWebEnginePage& Page, const QString& Script) {
  QVariant Result;
  WaitFor([&](std::function<void()> Done) {
    Page.runJavaScript(Script, [&, Done](const QVariant& Value) {
      Result = Value;
      Done();
    });
  });
  return Result;
}

void Print(const char* Name, double Value) {
  std::printf("%s %.4f\n", Name, Value);
  std::fflush(stdout);
}

int Fail(const char* What) {
  std::fprintf(stderr, "engine_floor: %s failed\n", What);
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  const std::string Mode = argc > 1 ? argv[1] : "";
  if (Mode != "start" && !(Mode == "work" && argc > 3)) {
    std::fprintf(stderr, "usage: engine_floor start | work BASEURL COUNT\n");
    return 2;
  }
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(argc, argv);
  QWebEngineView View;
  View.resize(800, 600);
  View.show();
  if (!Load(View, "about:blank"))
    return Fail("the first load");
  std::printf("ready\n");
  std::fflush(stdout);
  if (Mode == "start")
    return 0;

  const QString Base = QString::fromLocal8Bit(argv[2]);
  const int Count = std::max(1, std::atoi(argv[3]));
  QWebEnginePage& Page = *View.page();
  std::vector<double> Times;
  auto Timed = [&](int Runs, const std::function<bool()>& Step) {
    Times.clear();
    for (int I = 0; I < Runs; ++I) {
      const double Start = NowMs();
      if (!Step())
        return false;
      Times.push_back(NowMs() - Start);
    }
    return true;
  };

  if (!Load(View, Base + "/forms.html"))
    return Fail("loading the form page");
  if (!Timed(Count * 10, [&] { return RunScript(Page, "window.frames.length").isValid(); }))
    return Fail("the round trip");
  Print("roundtrip", Median(Times));

  if (!Load(View, Base + "/large.html"))
    return Fail("loading the large page");
  size_t Size = 0;
  if (!Timed(Count, [&] {
        QString Html;
        WaitFor([&](std::function<void()> Done) {
          Page.toHtml([&, Done](const QString& Text) {
            Html = Text;
            Done();
          });
        });
        Size = static_cast<size_t>(Html.toUtf8().size());
        return Size > 1000000;
      }))
    return Fail("toHtml of the large page");
  Print("gethtml", Median(Times));

  if (!Load(View, Base + "/forms.html"))
    return Fail("loading the form page");
  const QString Shot = QDir::tempPath() + "/engine-floor-" + QString::number(getpid()) + ".png";
  if (!Timed(Count, [&] { return View.grab().save(Shot, "PNG"); }))
    return Fail("grab + PNG");
  QFile::remove(Shot);
  Print("snapshot", Median(Times));

  if (!Timed(Count, [&] { return Load(View, Base + "/forms.html"); }))
    return Fail("loading the form page");
  Print("load", Median(Times));

  // The session bench's task: open the form, fill five fields, submit, wait, read the text.
  const QString Fill = "(function () { var f = document.forms.main;"
                       " f.elements.user.value = 'bench user';"
                       " f.elements.memo.value = 'first\\r\\nsecond';"
                       " f.elements.color.value = 'Dark Blue';"
                       " f.elements.agree.checked = true;"
                       " f.elements.token.value = 'xyz'; f.submit(); })();";
  if (!Timed(Count, [&] {
        if (!Load(View, Base + "/forms.html"))
          return false;
        bool Ok = false;
        WaitFor([&](std::function<void()> Done) {
          auto* Connection = new QMetaObject::Connection;
          *Connection = QObject::connect(&Page, &QWebEnginePage::loadFinished, [=, &Ok](bool R) {
            Ok = R;
            QObject::disconnect(*Connection);
            delete Connection;
            Done();
          });
          Page.runJavaScript(Fill);
        });
        QString Text;
        WaitFor([&](std::function<void()> Done) {
          Page.toPlainText([&, Done](const QString& Value) {
            Text = Value;
            Done();
          });
        });
        return Ok && Text.contains("user=bench user");
      }))
    return Fail("the form flow");
  Print("formflow", Median(Times));

  // The React form: five fields typed through the value setters, submitted through the page,
  // done when the page's handler has been answered by the server.
  const QString React =
      "(function () { var f = document.forms.order;"
      " function type(el, v) {"
      "  var p = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype"
      "        : el.tagName === 'SELECT' ? HTMLSelectElement.prototype : "
      "HTMLInputElement.prototype;"
      "  Object.getOwnPropertyDescriptor(p, 'value').set.call(el, v);"
      "  el.dispatchEvent(new Event('input', { bubbles: true }));"
      "  el.dispatchEvent(new Event('change', { bubbles: true })); }"
      " type(f.elements.name, 'bench user'); type(f.elements.email, 'bench@example.org');"
      " type(f.elements.secret, 'pw'); type(f.elements.note, 'first');"
      " type(f.elements.size, 'l'); })();";
  if (!Timed(Count, [&] {
        if (!Load(View, Base + "/modern/react-form.html"))
          return false;
        // React renders the form in a task of its own after the load; the server's answer
        // comes when it comes (10 s at most on a busy machine).
        QElapsedTimer Waited;
        Waited.start();
        while (!RunScript(Page, "!!document.forms.order").toBool())
          if (Waited.hasExpired(10000))
            return false;
        RunScript(Page, React);
        RunScript(Page, "document.forms.order.requestSubmit()");
        while (RunScript(Page, "document.getElementById('status').textContent").toString() !=
               "saved")
          if (Waited.hasExpired(10000))
            return false;
        return true;
      }))
    return Fail("the React form flow");
  Print("reactflow", Median(Times));
  // A result the page's script fetches 1 s after the click: click, wait until it shows (told by
  // the page's title, which an observer sets), read the text. Hidden, as the session bench's
  // unattended steps run: the engine holds back a hidden page's timers.
  View.hide();
  if (!Timed(Count, [&] {
        if (!Load(View, Base + "/modern/delayed?after=1000"))
          return false;
        const bool Shown = WaitFor([&](std::function<void()> Done) {
          auto* Connection = new QMetaObject::Connection;
          *Connection =
              QObject::connect(&Page, &QWebEnginePage::titleChanged, [=](const QString& T) {
                if (T != "shown")
                  return;
                QObject::disconnect(*Connection);
                delete Connection;
                Done();
              });
          Page.runJavaScript("new MutationObserver(function () {"
                             " if (document.getElementById('result')) document.title = 'shown';"
                             "}).observe(document.body, { childList: true, subtree: true });"
                             "show();");
        });
        QString Text;
        WaitFor([&](std::function<void()> Done) {
          Page.toPlainText([&, Done](const QString& Value) {
            Text = Value;
            Done();
          });
        });
        return Shown && Text.contains("Result: 42");
      }))
    return Fail("the delayed result");
  Print("delayed", Median(Times));
  View.show();

  if (!Load(View, Base + "/forms.html"))
    return Fail("loading the form page");
  WaitFor([](std::function<void()> Done) { QTimer::singleShot(500, Done); }, 1000);
  const TTreeMemory Memory = TreeMemory(static_cast<uint32_t>(getpid()));
  Print("pss", static_cast<double>(Memory.PssKiB) / 1024.0);
  Print("uss", static_cast<double>(Memory.UssKiB) / 1024.0);
  return 0;
}
