#include "uEngineLog.h"

#include "../common/uEscapeText.h"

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
QMutex WriteLock;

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

// Pages reach this program's output (the engine logs what they send it): whatever it prints
// reaches the task's output as one escaped line of its own that says where it comes from.
void WriteReal(int Fd, const QByteArray& Line) {
  QByteArray Text = Line;
  while (Text.endsWith('\n') || Text.endsWith('\r'))
    Text.chop(1);
  const QByteArray Bytes =
      "Helmview: " + QByteArray::fromStdString(EscapeControls(Text.toStdString())) + "\n";
  QMutexLocker Guard(&WriteLock);
  for (qsizetype Done = 0; Done < Bytes.size();) {
    const ssize_t N = write(Fd, Bytes.constData() + Done, size_t(Bytes.size() - Done));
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
  if (!PassThrough() && (Category.startsWith(QLatin1String("qt.webengine")) || IsEngineNote(Text)))
    Keep(Text);
  else
    WriteReal(RealStderr, qFormatLogMessage(Type, Context, Text).toUtf8());
}

// "[pid:tid:date/time.micros:LEVEL:file(line)] text", as every engine process writes.
bool IsEngineLine(const QString& Line) {
  static const QRegularExpression Pattern(QStringLiteral("^\\[\\d+:\\d+:[^:\\]]*:[A-Z_]+:"));
  return Pattern.match(Line).hasMatch();
}

// Reads what this program and the engine's processes write to Fd, line by line, until the
// writers are gone; Real is the stream it stood for.
void ReadPipe(int Fd, int Real) {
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
      if (IsEngineLine(Text) && !PassThrough())
        Keep(Text);
      else
        WriteReal(Real, Line);
    }
  }
}

// Fd now writes into a pipe that a thread reads; the descriptor that Fd stood for, or -1.
int TakeOver(int Fd) {
  const int Real = dup(Fd);
  int Pipe[2];
  if (Real < 0 || pipe(Pipe) != 0)
    return -1;
  dup2(Pipe[1], Fd);
  close(Pipe[1]);
  std::thread(ReadPipe, Pipe[0], Real).detach();
  return Real;
}

} // namespace

TEngineLog& TEngineLog::Instance() {
  static TEngineLog Log;
  return Log;
}

void TEngineLog::Install() {
  if (RealStderr >= 0)
    return;
  std::fflush(stdout);
  std::fflush(stderr);
  RealStderr = TakeOver(STDERR_FILENO);
  TakeOver(STDOUT_FILENO);
  if (RealStderr < 0)
    return;
  if (!PassThrough())
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webengine*=true\nqt.webengine*.debug=false"));
  qInstallMessageHandler(HandleMessage);
}

QStringList TEngineLog::TakeLines() {
  QMutexLocker Guard(&Lock);
  QStringList Taken;
  Taken.swap(Lines);
  return Taken;
}
