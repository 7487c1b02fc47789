#include "uEngineLog.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

QMutex Lock;
QStringList Lines;
int RealStderr = -1;
QtMessageHandler PreviousHandler = nullptr;

// The engine's notes that Qt prints without a category of the engine.
bool IsEngineNote(const QString& Text) {
  static const char* const Notes[] = {"WebEngineContext used before",
                                      "No suitable graphics backend",
                                      "Sandboxing disabled by user"};
  for (const char* Note : Notes)
    if (Text.startsWith(QLatin1String(Note)))
      return true;
  return false;
}

bool PassThrough() {
  const char* Rules = std::getenv("QT_LOGGING_RULES");
  return Rules && std::strstr(Rules, "qt.webengine") != nullptr;
}

void WriteReal(const QByteArray& Bytes) {
  for (qsizetype Done = 0; Done < Bytes.size();) {
    const ssize_t N = write(RealStderr, Bytes.constData() + Done, size_t(Bytes.size() - Done));
    if (N <= 0)
      return;
    Done += N;
  }
}

// Keeps the line for the console messages; a log nobody reads stays bounded.
void Keep(const QString& Text) {
  constexpr qsizetype MaxLines = 1000;
  {
    QMutexLocker Guard(&Lock);
    if (Lines.size() >= MaxLines)
      Lines.removeFirst();
    Lines.append(Text);
  }
  emit TEngineLog::Instance().LinesAvailable();
}

void HandleMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  const QString Category = QString::fromLatin1(Context.category ? Context.category : "");
  if (Category.startsWith(QLatin1String("qt.webengine")) || IsEngineNote(Text))
    Keep(Text);
  else if (PreviousHandler)
    PreviousHandler(Type, Context, Text);
  else
    WriteReal((qFormatLogMessage(Type, Context, Text) + QLatin1Char('\n')).toLocal8Bit());
}

// "[pid:tid:date/time.micros:LEVEL:file(line)] text", as every engine process writes.
bool IsEngineLine(const QString& Line) {
  static const QRegularExpression Pattern(QStringLiteral("^\\[\\d+:\\d+:[^:\\]]*:[A-Z_]+:"));
  return Pattern.match(Line).hasMatch();
}

void ReadPipe(int Fd) {
  QByteArray Pending;
  char Buffer[4096];
  for (;;) {
    const ssize_t N = read(Fd, Buffer, sizeof Buffer);
    if (N <= 0)
      return;
    Pending.append(Buffer, N);
    qsizetype End;
    while ((End = Pending.indexOf('\n')) >= 0) {
      const QByteArray Line = Pending.left(End + 1);
      Pending.remove(0, End + 1);
      const QString Text = QString::fromUtf8(Line).trimmed();
      if (IsEngineLine(Text)) {
        Keep(Text);
      } else {
        WriteReal(Line);
      }
    }
  }
}

} // namespace

TEngineLog& TEngineLog::Instance() {
  static TEngineLog Log;
  return Log;
}

void TEngineLog::Install() {
  if (PassThrough() || RealStderr >= 0)
    return;
  RealStderr = dup(STDERR_FILENO);
  if (RealStderr < 0)
    return;
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*=true\nqt.webengine*.debug=false"));
  PreviousHandler = qInstallMessageHandler(HandleMessage);
  int Pipe[2];
  if (pipe(Pipe) != 0)
    return;
  std::fflush(stderr);
  dup2(Pipe[1], STDERR_FILENO);
  close(Pipe[1]);
  std::thread(ReadPipe, Pipe[0]).detach();
}

QStringList TEngineLog::TakeLines() {
  QMutexLocker Guard(&Lock);
  QStringList Taken;
  Taken.swap(Lines);
  return Taken;
}
