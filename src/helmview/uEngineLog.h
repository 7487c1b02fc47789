#pragma once
// The browser engine's own log (its set-up notes and the raw "[...:ERROR:...]" lines of its
// processes) kept out of the task's output and handed to the console messages instead, where
// CONSOLEMSG reads them. QT_LOGGING_RULES enabling "qt.webengine*" lets it through to standard
// error. Everything else this program and the engine's processes print reaches the real
// standard output and error only line by line, each line escaped (uEscapeText.h) and starting
// with "Helmview: ", as pages can make the engine print what they like.
#include <QObject>
#include <QString>
#include <QStringList>

class TEngineLog : public QObject {
  Q_OBJECT
public:
  // The log of this process; Install has taken the engine's output over.
  static TEngineLog& Instance();
  // Takes over Qt's messages and, through pipes, the standard output and error streams that the
  // engine's processes inherit. Call once, before the engine starts.
  static void Install();
  // The lines collected since the last call.
  QStringList TakeLines();

signals:
  // Lines are waiting for TakeLines; may be emitted on any thread.
  void LinesAvailable();
};
