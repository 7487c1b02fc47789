/*
 * Turns the reports of finished tasks into a JUnit XML file or into one HTML page that carries its
 * style and pictures inside it. Both take the same path: OpenPrivate opens a QSaveFile, a
 * QXmlStreamWriter streams the totals and then each task with its steps into it, and Commit puts
 * the file in place. Names, error texts and evidence paths pass through Clean on the way, since
 * the writer escapes markup but XML has no form for some characters. On failure the functions
 * return false with Error filled.
 */
#include "uRunReport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamWriter>

#include "uEscapeText.h"
#include "uStringLists.h"

namespace {

// The picture a failure's evidence holds (uFailureEvidence of the browser plug-in).
constexpr const char* EVIDENCE_PICTURE = "page.png";
// A picture larger than this is linked, not put inline.
constexpr qint64 INLINE_PICTURE_BYTES = 16 * 1024 * 1024;

// What XML 1.0 cannot hold at all becomes U+FFFD; EscapeControls has shown the rest.
QString Clean(const std::string& Text) {
  std::string Shown;
  // Split first, so that EscapeControls sees single lines and the line breaks between them survive
  // as real ones. The separator is added only once Shown has text, so leading empty lines vanish.
  for (const std::string& Line : SplitLines(Text))
    Shown += (Shown.empty() ? "" : "\n") + EscapeControls(Line);
  QString Result = QString::fromStdString(Shown);
  for (QChar& C : Result) {
    const char16_t U = C.unicode();
    if ((U < 0x20 && U != '\t' && U != '\n') || U == 0xFFFE || U == 0xFFFF)
      C = QChar(0xFFFD);
  }
  return Result;
}

QString FirstLine(const std::string& Text) {
  const QString All = Clean(Text);
  // Without a line break indexOf gives -1, and left(-1) returns the whole text.
  return All.left(All.indexOf('\n'));
}

QString SecondsText(long long Ms) {
  // Always three decimals: 1234 ms becomes "1.234".
  return QString::number(static_cast<double>(Ms) / 1000.0, 'f', 3);
}

struct TCounts {
  int Tests = 0, Failures = 0, Skipped = 0;
  long long Ms = 0;
  void Add(const TStepReport& Step) {
    // Tests counts every step whatever its outcome, so it includes the failed and the skipped. One
    // passed, one failed and one not run give 3, 1 and 1.
    ++Tests;
    Failures += Step.Outcome == TStepOutcome::Failed;
    Skipped += Step.Outcome == TStepOutcome::NotRun;
    Ms += Step.Ms;
  }
};

TCounts CountsOf(const TTaskReport& Task) {
  TCounts Counts;
  for (const TStepReport& Step : Task.Steps)
    Counts.Add(Step);
  return Counts;
}

void WriteCounts(QXmlStreamWriter& Xml, const TCounts& Counts) {
  Xml.writeAttribute("tests", QString::number(Counts.Tests));
  Xml.writeAttribute("failures", QString::number(Counts.Failures));
  Xml.writeAttribute("errors", "0");
  Xml.writeAttribute("skipped", QString::number(Counts.Skipped));
  Xml.writeAttribute("time", SecondsText(Counts.Ms));
}

// Replaces FileName only once all of it is written.
bool Commit(QSaveFile& File, const QXmlStreamWriter& Xml, std::string& Error) {
  // The writer's state is tested first, so a report with a write error never reaches commit.
  // QSaveFile then discards its temporary file, and an earlier report of that name stays as it
  // was.
  if (Xml.hasError() || !File.commit()) {
    Error = "Can't write the report \"" + File.fileName().toStdString() +
            "\": " + File.errorString().toStdString();
    return false;
  }
  return true;
}

bool OpenPrivate(QSaveFile& File, std::string& Error) {
  // Permissions are narrowed to the owner before any content is written, because reports can hold
  // error texts and page pictures.
  if (!File.open(QIODevice::WriteOnly) ||
      !File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    Error = "Can't write the report \"" + File.fileName().toStdString() +
            "\": " + File.errorString().toStdString();
    return false;
  }
  return true;
}

// The evidence picture as a data: address; empty when there is none to show.
QString PictureAddress(const std::string& Evidence) {
  QFile Picture(QDir(QString::fromStdString(Evidence)).filePath(EVIDENCE_PICTURE));
  const QFileInfo Info(Picture);
  // A missing file, a folder, a symbolic link or a file above the limit gives an empty address;
  // exactly 16 MiB still passes. Base64 turns 3 bytes into 4, so such a picture adds about 21 MiB
  // to the page.
  if (!Info.isFile() || Info.isSymLink() || Info.size() > INLINE_PICTURE_BYTES ||
      !Picture.open(QIODevice::ReadOnly))
    return {};
  const QByteArray Bytes = Picture.readAll();
  // The PNG signature is compared because the address below declares the type image/png, which the
  // file's name alone does not prove.
  if (!Bytes.startsWith("\x89PNG\r\n\x1a\n"))
    return {};
  return "data:image/png;base64," + QString::fromLatin1(Bytes.toBase64());
}

void TextElement(QXmlStreamWriter& Xml, const QString& Name, const QString& Text,
                 const QString& Class = {}) {
  Xml.writeStartElement(Name);
  // Attributes must be written before the characters, which close the start tag.
  if (!Class.isEmpty())
    Xml.writeAttribute("class", Class);
  // Never an empty element: HTML reads "<td/>" as an opening tag.
  Xml.writeCharacters(Text.isEmpty() ? QString(QChar(0x00A0)) : Text);
  Xml.writeEndElement();
}

// No script runs and nothing is fetched, whatever a text would try.
constexpr const char* HTML_POLICY = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";
// The classes passed, failed and notrun must match OutcomeText with its spaces removed. The text
// goes through writeCharacters, which escapes <, >, & and double quotes, but HTML does not decode
// entities inside a style element, so a rule using one of these, such as a child selector, would
// break.
constexpr const char* HTML_STYLE =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.6em}"
    "table{border-collapse:collapse;width:100%}"
    "td,th{border:1px solid #ccc;padding:.35em .5em;text-align:left;vertical-align:top}"
    ".passed{color:#1b6e20}.failed{color:#b00020;font-weight:bold}.notrun{color:#777}"
    "pre{white-space:pre-wrap;margin:0}"
    "img.evidence{display:block;max-width:100%;border:1px solid #999;margin-top:.5em}";

QString OutcomeText(TStepOutcome Outcome) {
  switch (Outcome) {
  case TStepOutcome::Passed:
    return "passed";
  case TStepOutcome::Failed:
    return "failed";
  default:
    return "not run";
  }
}

} // namespace

bool WriteJUnitReport(const std::string& FileName, const std::vector<TTaskReport>& Tasks,
                      std::string& Error) {
  QSaveFile File(QString::fromStdString(FileName));
  if (!OpenPrivate(File, Error))
    return false;
  QXmlStreamWriter Xml(&File);
  Xml.setAutoFormatting(true);
  Xml.writeStartDocument();
  Xml.writeStartElement("testsuites");
  Xml.writeAttribute("name", "kvhost run");
  // The totals are attributes of the root element, so all steps must be counted before the first
  // suite is written.
  TCounts All;
  for (const TTaskReport& Task : Tasks)
    for (const TStepReport& Step : Task.Steps)
      All.Add(Step);
  WriteCounts(Xml, All);
  for (const TTaskReport& Task : Tasks) {
    const QString Suite = Clean(Task.Name);
    Xml.writeStartElement("testsuite");
    Xml.writeAttribute("name", Suite);
    WriteCounts(Xml, CountsOf(Task));
    Xml.writeAttribute("timestamp", QString::fromStdString(Task.Started));
    for (const TStepReport& Step : Task.Steps) {
      Xml.writeStartElement("testcase");
      Xml.writeAttribute("name", Clean(Step.Name));
      Xml.writeAttribute("classname", Suite);
      Xml.writeAttribute("time", SecondsText(Step.Ms));
      if (Step.Outcome == TStepOutcome::Failed) {
        Xml.writeStartElement("failure");
        Xml.writeAttribute("message", FirstLine(Step.Error));
        Xml.writeCharacters(Clean(Step.Error));
        Xml.writeEndElement();
        if (!Step.Evidence.empty()) {
          const QString Folder = Clean(Step.Evidence);
          // Evidence in /tmp/ev gives two markers, one for /tmp/ev/page.png and one for /tmp/ev
          // itself. The picture's path is written without a check that the file exists.
          Xml.writeTextElement("system-out", "[[ATTACHMENT|" +
                                                 QDir(Folder).filePath(EVIDENCE_PICTURE) +
                                                 "]]\n[[ATTACHMENT|" + Folder + "]]\n");
        }
      } else if (Step.Outcome == TStepOutcome::NotRun) {
        // The writer keeps an empty element open for attributes, so the message still lands on it,
        // and no writeEndElement belongs to it.
        Xml.writeEmptyElement("skipped");
        Xml.writeAttribute("message", "not run: an earlier step failed or the run was stopped");
      }
      Xml.writeEndElement();
    }
    Xml.writeEndElement();
  }
  Xml.writeEndElement();
  Xml.writeEndDocument();
  return Commit(File, Xml, Error);
}

bool WriteHtmlReport(const std::string& Folder, const std::vector<TTaskReport>& Tasks,
                     std::string& Error) {
  const QString Dir = QString::fromStdString(Folder);
  // Asked before mkpath, which also succeeds for a folder that is already there. Only a folder
  // made here is restricted to its owner; an existing one keeps its permissions.
  const bool Made = !QFileInfo::exists(Dir);
  if (!QDir().mkpath(Dir) ||
      (Made && !QFile::setPermissions(Dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner))) {
    Error = "Can't create folder \"" + Folder + "\"";
    return false;
  }
  QSaveFile File(QDir(Dir).filePath("index.html"));
  if (!OpenPrivate(File, Error))
    return false;
  QXmlStreamWriter Xml(&File);
  Xml.writeDTD("<!DOCTYPE html>");
  Xml.writeStartElement("html");
  Xml.writeAttribute("lang", "en");
  Xml.writeStartElement("head");
  Xml.writeEmptyElement("meta");
  Xml.writeAttribute("charset", "utf-8");
  Xml.writeEmptyElement("meta");
  Xml.writeAttribute("http-equiv", "Content-Security-Policy");
  // The policy must allow inline styles and data: pictures, because the style element and the
  // evidence images below depend on them.
  Xml.writeAttribute("content", HTML_POLICY);
  TextElement(Xml, "title", "kvhost run report");
  TextElement(Xml, "style", HTML_STYLE);
  Xml.writeEndElement(); // head
  Xml.writeStartElement("body");
  TCounts All;
  for (const TTaskReport& Task : Tasks)
    for (const TStepReport& Step : Task.Steps)
      All.Add(Step);
  TextElement(Xml, "h1", "kvhost run report");
  TextElement(Xml, "p",
              QString("%1 steps, %2 failed, %3 not run, %4 s")
                  .arg(All.Tests)
                  .arg(All.Failures)
                  .arg(All.Skipped)
                  .arg(SecondsText(All.Ms)));
  for (const TTaskReport& Task : Tasks) {
    TextElement(Xml, "h2",
                Clean(Task.Name) + " (started " + QString::fromStdString(Task.Started) + " UTC)");
    Xml.writeStartElement("table");
    Xml.writeStartElement("tr");
    for (const char* Head : {"Step", "Result", "Time (s)", "Error and evidence"})
      TextElement(Xml, "th", Head);
    Xml.writeEndElement();
    for (const TStepReport& Step : Task.Steps) {
      Xml.writeStartElement("tr");
      TextElement(Xml, "td", Clean(Step.Name));
      const QString Outcome = OutcomeText(Step.Outcome);
      // The cell shows "not run", but a space would make two classes of it, so the class is
      // "notrun".
      TextElement(Xml, "td", Outcome, QString(Outcome).remove(' '));
      TextElement(Xml, "td", SecondsText(Step.Ms));
      Xml.writeStartElement("td");
      if (Step.Outcome != TStepOutcome::Failed) {
        Xml.writeCharacters(QString(QChar(0x00A0)));
      } else {
        TextElement(Xml, "pre", Clean(Step.Error));
        if (!Step.Evidence.empty()) {
          TextElement(Xml, "p", "Evidence: " + Clean(Step.Evidence));
          // Without a usable picture the row still names the evidence folder in the paragraph
          // above, and only the image is left out.
          const QString Picture = PictureAddress(Step.Evidence);
          if (!Picture.isEmpty()) {
            Xml.writeEmptyElement("img");
            Xml.writeAttribute("class", "evidence");
            Xml.writeAttribute("alt", "The page when the step failed");
            Xml.writeAttribute("src", Picture);
          }
        }
      }
      Xml.writeEndElement(); // td
      Xml.writeEndElement(); // tr
    }
    Xml.writeEndElement(); // table
  }
  Xml.writeEndElement(); // body
  Xml.writeEndElement(); // html
  Xml.writeEndDocument();
  return Commit(File, Xml, Error);
}
