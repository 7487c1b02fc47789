/*
 * Defines the text exchanged between the two sides: file names, numbered commands and answers, the
 * parameters of each command, and the download report. The builders and the Parse and Decode
 * functions are counterparts, so a change of item order or count must be made in both. A command
 * travels as EncodeCommand's text, is taken apart by DecodeCommand and SplitCommand, and its
 * parameters then go to the parser for its word. Parsers fill missing items with defaults, while
 * the envelope decoders refuse what does not fit.
 */
#include "uExchange.h"

#include "CoreApi.h"
#include "uEscapeText.h"
#include "uStringLists.h"
#include "uText.h"

#include <charconv>
#include <cstdio>

namespace {

// The fixed width of 16 digits keeps one window's name from being the beginning of another's:
// window 0x1A gives "000000000000001A".
std::string WindowHex(HWND CEFWin) {
  char Hex[17];
  std::snprintf(Hex, sizeof Hex, "%016llX", static_cast<unsigned long long>(CEFWin));
  return Hex;
}

bool IsSeparator(char Ch) {
  // Without the cast, bytes of UTF-8 letters would be negative where char is signed and would
  // count as separators.
  return static_cast<unsigned char>(Ch) <= 32;
}

// Digits only, no sign, no leading zero (so that each number has one spelling), fits 32 bits.
bool ReadNumber(const std::string& Text, size_t First, size_t Last, uint32_t& Value) {
  // "0" passes, while "007" and an empty range are refused.
  if (First >= Last || (Text[First] == '0' && Last - First > 1))
    return false;
  for (size_t I = First; I < Last; ++I)
    if (Text[I] < '0' || Text[I] > '9')
      return false;
  // from_chars reports an overflow, so 4294967296 is refused instead of wrapping to 0.
  const auto [End, Error] = std::from_chars(Text.data() + First, Text.data() + Last, Value);
  return Error == std::errc() && End == Text.data() + Last;
}

// Pads with empty items, so that callers may index up to Count - 1 without a check; surplus items
// stay.
std::vector<std::string> ParamItems(const std::string& Params, size_t Count) {
  std::vector<std::string> Items = CommaTextSplit(Params);
  if (Items.size() < Count)
    Items.resize(Count);
  return Items;
}

std::string Flag(bool On) {
  return On ? "1" : "0";
}

// 32-bit Boolean: true travels as -1.
std::string LongFlag(bool On) {
  return On ? "-1" : "0";
}

constexpr const char* GivenUp = "Given up";
constexpr const char* Failed = "Failed";

} // namespace

bool IsDownloadNotice(const std::string& Text) {
  return Text == NOTICE_DOWNLOAD_BEGUN || Text == NOTICE_DOWNLOAD_COMPLETED ||
         Text == NOTICE_DOWNLOAD_CANCELLED;
}

std::string CommandFileName(const std::string& Folder, HWND CEFWin) {
  return IncludeSlash(Folder) + WindowHex(CEFWin) + ".cmd.exch";
}

std::string AnswerFilePrefix(const std::string& Folder, HWND CEFWin) {
  // The command file of the same window and folder begins with this prefix too, so a search for
  // answers must also look at the ".out.exch" ending.
  return IncludeSlash(Folder) + WindowHex(CEFWin) + ".";
}

std::string AnswerFileName(const std::string& Folder, HWND CEFWin, uint32_t Number) {
  return AnswerFilePrefix(Folder, CEFWin) + std::to_string(Number) + ".out.exch";
}

std::string EncodeCommand(uint32_t Seq, const std::string& Text) {
  // Numbering must start at 1, since DecodeCommand refuses 0. Command 7 becomes "7", a line feed
  // and the text.
  return std::to_string(Seq) + "\n" + Text;
}

bool DecodeCommand(const std::string& Data, uint32_t& Seq, std::string& Text) {
  const size_t Break = Data.find('\n');
  if (Break == std::string::npos || !ReadNumber(Data, 0, Break, Seq) || Seq == 0)
    return false;
  // Only the first line feed separates, so the text may hold more of them.
  Text = Data.substr(Break + 1);
  return true;
}

std::string EncodeAnswer(const TExchangeAnswer& Answer) {
  static const char Letters[] = {'A', 'W', 'N'};
  // Kind is the index into Letters, so the order of TAnswerKind must match A, W, N. Answer 12 with
  // the text "ok" starts with "A12" and has "ok" on the next line.
  return Letters[Answer.Kind] + std::to_string(Answer.Seq) + "\n" + Answer.Text;
}

bool DecodeAnswer(const std::string& Data, TExchangeAnswer& Answer) {
  const size_t Break = Data.find('\n');
  // There must be room for the letter and at least one digit before the line feed.
  if (Break == std::string::npos || Break < 2)
    return false;
  // Number and kind are kept in locals until all checks have passed, so a refused text leaves
  // Answer unchanged.
  uint32_t Seq = 0;
  if (!ReadNumber(Data, 1, Break, Seq))
    return false;
  TAnswerKind Kind;
  switch (Data[0]) {
  case 'A':
    Kind = akAnswer;
    break;
  case 'W':
    Kind = akWorking;
    break;
  case 'N':
    Kind = akNotice;
    break;
  default:
    return false;
  }
  // A notice answers no command; everything else answers one; word of work carries no text.
  if ((Kind == akNotice) != (Seq == 0) || (Kind == akWorking && Break + 1 != Data.size()))
    return false;
  Answer.Kind = Kind;
  Answer.Seq = Seq;
  Answer.Text = Data.substr(Break + 1);
  return true;
}

void SplitCommand(const std::string& Command, std::string& Word, std::string& Params) {
  size_t Start = 0;
  while (Start < Command.size() && IsSeparator(Command[Start]))
    ++Start;
  size_t End = Start;
  while (End < Command.size() && !IsSeparator(Command[End]))
    ++End;
  if (End == Start) {
    // This cannot be mistaken for a real word: a parsed word holds no blank.
    Word = "Empty command";
    Params.clear();
    return;
  }
  Word = UpperCase(Command.substr(Start, End - Start));
  // Exactly one separator is dropped and the rest is kept as it is: "open", two blanks and "x"
  // give the word "OPEN" and parameters that start with a blank.
  Params = End < Command.size() ? Command.substr(End + 1) : std::string();
}

std::string OpenCommand(const std::string& Address) {
  // The address goes in as it is, not as a list item, so everything after the first blank belongs
  // to it.
  return "OPEN " + Address;
}

std::string FrameCommand(const std::string& Word, int Frame) {
  return Word + " " + std::to_string(Frame);
}

std::string SelectOptionsCommand(int Frame, const std::string& Form, const std::string& Field) {
  return "SELECTOPT " + CommaTextJoin({std::to_string(Frame), Form, Field});
}

std::string SetFormElementCommand(int Frame, const std::string& Form, const std::string& Field,
                                  int FieldNum, TFormFieldType FieldType,
                                  const std::string& Value) {
  return "SETFORMELEMENT " +
         CommaTextJoin({std::to_string(Frame), Form, Field, std::to_string(FieldNum),
                        std::to_string(static_cast<int>(FieldType)), Value});
}

std::string SubmitFormCommand(int Frame, const std::string& Form) {
  return "SUBMITFORM " + CommaTextJoin({std::to_string(Frame), Form});
}

std::string ButtonClickCommand(int Frame, const std::string& Form, const std::string& Field) {
  return "BUTTONCLICK " + CommaTextJoin({std::to_string(Frame), Form, Field});
}

std::string LinkClickCommand(int Frame, const std::string& Link, bool LinkExact,
                             const std::string& Text, bool TextExact, bool CaseSensitive) {
  // The three switches travel as -1 or 0 here, unlike the 1 or 0 of the other commands, and a bare
  // comma follows the sixth item.
  return "LINKCLICK " +
         CommaTextJoin({std::to_string(Frame), Link, LongFlag(LinkExact), Text, LongFlag(TextExact),
                        LongFlag(CaseSensitive)}) +
         ",";
}

std::string SwitchCommand(const std::string& Word, bool On) {
  return Word + " " + Flag(On);
}

std::string DownloadDefsCommand(const std::string& Folder, bool Overwrite) {
  return "DOWNLOADDEFS " + CommaTextJoin({Folder, Flag(Overwrite)});
}

std::string AuthParamCommand(bool AutoLogon, const std::string& Credentials,
                             const std::string& Address) {
  // Credentials are inserted unquoted, so they must already form a single list item, or the
  // address would move out of third place. An address left out is read back as empty.
  return "SETAUTHPARAM " + Flag(AutoLogon) + "," + Credentials +
         (Address.empty() ? "" : "," + CommaTextJoin({Address}));
}

std::string SnapshotCommand(const std::string& FileName, int Format, bool Maximize,
                            bool Overwrite) {
  return "SNAPSHOT " +
         CommaTextJoin({FileName, std::to_string(Format), Flag(Maximize), Flag(Overwrite)});
}

std::string WaitForCommand(int Kind, const std::string& Value, int Seconds) {
  return "WAITFOR " + CommaTextJoin({std::to_string(Kind), Value, std::to_string(Seconds)});
}

bool ParseSwitchParam(const std::string& Params) {
  // Text that is not a number counts as off.
  return StrToIntDef(Params, 0) != 0;
}

TDownloadDefs ParseDownloadDefs(const std::string& Params) {
  const std::vector<std::string> Items = ParamItems(Params, 2);
  return {Items[0], StrToIntDef(Items[1], 0) != 0};
}

TAuthParams ParseAuthParams(const std::string& Params) {
  const std::vector<std::string> Items = ParamItems(Params, 3);
  return {StrToIntDef(Items[0], 0) != 0, Items[1], Items[2]};
}

bool ParseSnapshotParams(const std::string& Params, TSnapshotParams& Snapshot, std::string& Error) {
  const std::vector<std::string> Items = ParamItems(Params, 4);
  Snapshot.FileName = Items[0];
  const int Format = StrToIntDef(Items[1], 0);
  // An unknown or missing format falls back to sfBmp instead of failing.
  Snapshot.Format = Format >= sfBmp && Format <= sfGif ? Format : sfBmp;
  // Maximize is the one switch that is on when missing: a lone file name gives sfBmp, maximized,
  // without overwriting.
  Snapshot.Maximize = StrToIntDef(Items[2], 1) != 0;
  Snapshot.Overwrite = StrToIntDef(Items[3], 0) != 0;
  if (Snapshot.FileName.empty()) {
    Error = "Filename is empty";
    return false;
  }
  // Page text read into a variable may end up in the name: a line break or a terminal sequence
  // in a file name is never what the task meant.
  const std::string Shown = EscapeControls(Snapshot.FileName);
  // Any difference means that something had to be escaped. A tab passes, because EscapeControls
  // leaves it alone.
  if (Shown != Snapshot.FileName) {
    Error = "The file name \"" + Shown + "\" holds control characters";
    return false;
  }
  return true;
}

bool ParseWaitForParams(const std::string& Params, TWaitForParams& Wait, std::string& Error) {
  const std::vector<std::string> Items = ParamItems(Params, 3);
  const int Kind = StrToIntDef(Items[0], 0);
  const int Seconds = StrToIntDef(Items[2], 0);
  if (Kind < wkText || Kind > wkAddress) {
    Error = "Unknown condition \"" + Items[0] + "\"";
    return false;
  }
  if (Items[1].empty()) {
    Error = "The condition is empty";
    return false;
  }
  // The upper limit also keeps the conversion below in range: 300 seconds become 300000 ms. A
  // missing limit reads as 0 and is refused.
  if (Seconds < 1 || Seconds > 300) {
    Error = "The time limit \"" + Items[2] + "\" is not 1 to 300 seconds";
    return false;
  }
  // Wait is written only after all checks, so a failure leaves it as it was.
  Wait.Kind = static_cast<TWaitKind>(Kind);
  Wait.Value = Items[1];
  Wait.LimitMs = Seconds * 1000;
  return true;
}

std::string EncodeLostDownload(const TLostDownload& Lost) {
  // Reason must not contain "|", since the decoder cuts at the first two bars. Path may:
  // "Failed|disk full|/d/a|b.zip" gives back "/d/a|b.zip".
  return std::string(Lost.Kind == lkGivenUp ? GivenUp : Failed) + "|" + Lost.Reason + "|" +
         Lost.Path;
}

bool DecodeLostDownload(const std::string& Line, TLostDownload& Lost) {
  const size_t Bar1 = Line.find('|');
  // Without the test, npos + 1 would wrap to 0 and the search would start over from the beginning.
  const size_t Bar2 = Bar1 == std::string::npos ? Bar1 : Line.find('|', Bar1 + 1);
  if (Bar2 == std::string::npos)
    return false; // a running download: nothing lost yet
  // Any first part other than "Given up" is read as a failure.
  Lost.Kind = Line.compare(0, Bar1, GivenUp) == 0 ? lkGivenUp : lkFailed;
  Lost.Reason = Line.substr(Bar1 + 1, Bar2 - Bar1 - 1);
  Lost.Path = Line.substr(Bar2 + 1);
  return true;
}

std::string EncodeDownloadStatus(bool Running, const std::vector<std::string>& ReportLines) {
  // The first line is the state, -1 or 0, and each report line follows after CR LF, so a report
  // line must not contain a line break itself.
  std::string Answer = Running ? "-1" : "0";
  for (const std::string& Line : ReportLines)
    Answer += "\r\n" + Line;
  return Answer;
}

bool DecodeDownloadStatus(const std::string& Answer, bool& Running,
                          std::vector<TLostDownload>& Lost) {
  const std::vector<std::string> Lines = SplitLines(Answer);
  // A default outside the states that are sent tells an unreadable first line from a plain 0.
  const int NotANumber = 1 << 30;
  const int Status = Lines.empty() ? NotANumber : StrToIntDef(Lines[0], NotANumber);
  Running = Status != NotANumber && Status != 0;
  // Items are added to what Lost already holds, even when the state was unreadable; lines without
  // two bars are passed over.
  for (size_t I = 1; I < Lines.size(); ++I) {
    TLostDownload Item;
    if (DecodeLostDownload(Lines[I], Item))
      Lost.push_back(Item);
  }
  return Status != NotANumber;
}
