/*
 * Turns a command word and its comma-text parameters into the JavaScript a page runs, and turns
 * the tag a script reports back into an answer code. BuildPageScript chooses a template by word
 * and fills its slots with small pieces of script that pick the frame, find the form and field and
 * set the value. Text parameters enter through ScriptLiteral, while numbers and flags are parsed
 * and written out anew. For a command aimed at a child frame, CommandFrame tells which one and
 * BuildFrameOwnScript builds the same script for the frame's own window. Nothing is remembered
 * from one call to the next.
 */
#include "uPageScripts.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

#include "uStringLists.h"
#include "uText.h"

namespace {

// The template ":/scripts/<Name>.js" as text, up to its end or its first zero byte; read on
// every use.
bool LoadTemplate(const std::string& Name, std::string& Text) {
  QFile File(QString::fromStdString(":/scripts/" + Name + ".js"));
  if (!File.open(QIODevice::ReadOnly))
    return false;
  const QByteArray Bytes = File.readAll();
  const qsizetype Zero = Bytes.indexOf('\0');
  Text = Bytes.left(Zero < 0 ? Bytes.size() : Zero).toStdString();
  return true;
}

// Fills the "%s" slots of Template in order. Filled text is never scanned again, so a value
// holding "%s" stays as it is. False when the slots and the values do not pair up.
bool FillTemplate(const std::string& Template, const std::vector<std::string>& Values,
                  std::string& Out) {
  Out.clear();
  size_t Next = 0;
  size_t Pos = 0;
  for (;;) {
    const size_t Slot = Template.find("%s", Pos);
    if (Slot == std::string::npos)
      break;
    // Out already holds the part filled so far: "a %s b %s" with the single value "x" fails here
    // with "a x" in Out, so the text may be used only after a true result.
    if (Next == Values.size())
      return false;
    Out.append(Template, Pos, Slot - Pos);
    Out += Values[Next++];
    Pos = Slot + 2;
  }
  Out.append(Template, Pos, std::string::npos);
  return Next == Values.size();
}

// The template is read into a local string first, so Script stays untouched when the resource
// cannot be read; a slot mismatch leaves it partly filled.
bool FillResource(const std::string& Name, const std::vector<std::string>& Values,
                  std::string& Script) {
  std::string Template;
  return LoadTemplate(Name, Template) && FillTemplate(Template, Values, Script);
}

// An item that reads as an integer of 0 or more addresses by index; anything else is a name.
bool ReadIndex(const std::string& Item, int& Index) {
  return TryStrToInt(Item, Index) && Index >= 0;
}

// Any integer but 0 is true. Text that is no number, such as "true" or an empty item, falls back
// to 0 and is false.
bool IsTrueFlag(const std::string& Item) {
  return StrToIntDef(Item, 0) != 0;
}

// Pads a short list with Missing so that callers may index items 0 to Count - 1 without a check. A
// longer list is not cut, which BuildFrameOwnScript needs to carry every item over.
std::vector<std::string> SplitItems(const std::string& Params, size_t Count,
                                    const std::string& Missing) {
  std::vector<std::string> Items = CommaTextSplit(Params);
  if (Items.size() < Count)
    Items.resize(Count, Missing);
  return Items;
}

// Every letter, not ASCII ones only: the page compares with its own toUpperCase().
std::string UnicodeUpperCase(const std::string& Text) {
  return QString::fromUtf8(Text).toUpper().toStdString();
}

// "3" gives window.frames[3]; a negative number, an empty item or a word gives window. The number
// is printed from the parsed integer, so the item's own text never reaches the script.
std::string FrameSelector(const std::string& Item) {
  const int Frame = StrToIntDef(Item, -1);
  return Frame < 0 ? "window" : "window.frames[" + std::to_string(Frame) + "]";
}

// The form statement: "frm = helm.form(d, n);", "frm = helm.form(d, <name>);", or for a negative
// number the fields outside any form, "frm = helm.LOOSE;".
std::string FormPiece(const std::string& Item) {
  int Index = 0;
  // Not ReadIndex, because a negative number has a meaning of its own here and must not be taken
  // for a name.
  if (TryStrToInt(Item, Index))
    return Index < 0 ? std::string("frm = helm.LOOSE;")
                     : "frm = helm.form(d, " + std::to_string(Index) + ");";
  return "frm = helm.form(d, " + ScriptLiteral(Item) + ");";
}

// Item 0 gives helm.at(d, frm, 0), and city gives helm.item(d, frm, "city"). Unlike in FormPiece,
// a negative number is looked up as a name. The statement uses frm, so it has to run after the
// form statement.
std::string FieldPiece(const std::string& Item) {
  int Index = 0;
  if (ReadIndex(Item, Index))
    return "fld = helm.at(d, frm, " + std::to_string(Index) + ");";
  return "fld = helm.item(d, frm, " + ScriptLiteral(Item) + ");";
}

// The script that sets a text value the way typing does.
std::string SetValue(const std::string& ValueExpression) {
  // ValueExpression goes in as script, not as text: callers must pass a ScriptLiteral or an
  // expression made of them.
  return "helm.setvalue(fld, " + ValueExpression + ");";
}

// A template whose first slot takes the field library.
bool FillFieldsResource(const std::string& Name, std::vector<std::string> Values,
                        std::string& Script) {
  std::string Fields;
  if (!LoadTemplate("FIELDS", Fields))
    return false;
  // The caller's values thus start at the template's second slot. A "%s" inside the library does
  // no harm, since FillTemplate goes on searching behind the inserted text.
  Values.insert(Values.begin(), Fields);
  return FillResource(Name, Values, Script);
}

// Builds the statement that gives the field in fld its value; Type decides how Value is read. It
// fails only when the template for type 2 or 3 cannot be filled.
bool ValueStatement(int Type, const std::string& Value, std::string& Statement) {
  switch (Type) {
  case 1: { // memo: the value is the comma text of its lines
    const std::vector<std::string> Lines = CommaTextSplit(Value);
    std::string Joined;
    // The break stands only between lines: one,two becomes "one" + String.fromCharCode(13, 10) +
    // "two", with none at the end.
    for (size_t i = 0; i < Lines.size(); ++i) {
      if (i > 0)
        Joined += " + String.fromCharCode(13, 10) + ";
      Joined += ScriptLiteral(Lines[i]);
    }
    // Without any line Joined is empty and the call would lack its argument, so an empty literal
    // takes its place.
    Statement = SetValue(Lines.empty() ? ScriptLiteral("") : Joined);
    return true;
  }
  case 2:
    return FillResource("PART3SELECT", {ScriptLiteral(UnicodeUpperCase(Value))}, Statement);
  case 3: {
    std::string List;
    for (const std::string& Item : CommaTextSplit(Value)) {
      // An empty item still adds its two quotes, so List is empty only before the first item and
      // the commas come out right.
      if (!List.empty())
        List += ",";
      List += ScriptLiteral(UnicodeUpperCase(Item));
    }
    return FillResource("PART3MSELECT", {List}, Statement);
  }
  case 4:
  case 5:
    // Only a number of 1 or more checks the field; 0, a negative number or text that is no number
    // unchecks it.
    Statement = StrToIntDef(Value, 0) >= 1 ? "setchecked(fld, true);" : "setchecked(fld, false);";
    return true;
  default:
    // Also reached by a missing or unreadable type, which the caller turns into 0.
    Statement = SetValue(ScriptLiteral(Value));
    return true;
  }
}

// The items are frame, form, field, a number handed to helm.field with a field name, value type
// and value. The number is ignored when the field is given by index. For types 1 and 3 the value
// is itself comma text inside one item, so it is split a second time in ValueStatement.
bool SetFormElementScript(const std::string& Params, std::string& Script) {
  const std::vector<std::string> Items = SplitItems(Params, 6, "");
  std::string FieldStatement;
  int Index = 0;
  if (ReadIndex(Items[2], Index))
    FieldStatement = "fld = helm.at(d, frm, " + std::to_string(Index) + ");";
  else
    FieldStatement = "fld = helm.field(d, frm, " + ScriptLiteral(Items[2]) + ", " +
                     std::to_string(StrToIntDef(Items[3], 0)) + ");";
  std::string Value;
  if (!ValueStatement(StrToIntDef(Items[4], 0), Items[5], Value))
    return false;
  return FillFieldsResource("SETFORMELEMENT",
                            {FrameSelector(Items[0]), FormPiece(Items[1]), FieldStatement, Value},
                            Script);
}

// The items are frame, ref, exactref, text, exacttext and cs. For -1,/home,0,,1,0 the script
// declares ref "/home", exactref false, an empty text, exacttext true and cs false, and sets win
// to window.
bool LinkClickScript(const std::string& Params, std::string& Script) {
  const std::vector<std::string> Items = SplitItems(Params, 6, "");
  auto Flag = [](const std::string& Item) { return IsTrueFlag(Item) ? "true" : "false"; };
  const std::string Declarations =
      "var ref = " + ScriptLiteral(Items[1]) + ";\r\n" + "var exactref = " + Flag(Items[2]) +
      ";\r\n" + "var text = " + ScriptLiteral(Items[3]) + ";\r\n" +
      "var exacttext = " + Flag(Items[4]) + ";\r\n" + "var cs = " + Flag(Items[5]) + ";";
  const int Frame = StrToIntDef(Items[0], -1);
  const std::string WindowStatement =
      Frame < 0 ? "win = window;" : "win = window.frames[" + std::to_string(Frame) + "];";
  return FillResource("LINKCLICK", {Declarations, WindowStatement}, Script);
}

void AppendUnicodeEscape(std::string& Out, char16_t Unit) {
  static const char Hex[] = "0123456789abcdef";
  Out += "\\u";
  for (int Shift = 12; Shift >= 0; Shift -= 4)
    Out += Hex[(Unit >> Shift) & 0xF];
}

} // namespace

std::string ScriptLiteral(const std::string& Text) {
  // Everything outside printable ASCII is written as \uXXXX (UTF-16 units), so the literal is
  // plain ASCII whatever the text holds and however the script is later decoded.
  const QString Wide = QString::fromUtf8(Text);
  std::string Out = "\"";
  for (const QChar C : Wide) {
    const char16_t Unit = C.unicode();
    switch (Unit) {
    case '\\':
      Out += "\\\\";
      break;
    case '"':
      Out += "\\\"";
      break;
    case '\r':
      Out += "\\r";
      break;
    case '\n':
      Out += "\\n";
      break;
    default:
      if (Unit >= 0x20 && Unit < 0x7F && Unit != '<')
        Out += static_cast<char>(Unit);
      else
        AppendUnicodeEscape(Out, Unit);
    }
  }
  Out += "\"";
  return Out;
}

// Words are compared exactly, case included. A word that names a frame must also be listed in
// NamesFrameOnly or NamesFrameFirst, or CommandFrame reports -1 for it.
bool BuildPageScript(const std::string& Word, const std::string& Params, std::string& Script) {
  static const struct {
    const char* Word;
    const char* Resource;
  } FrameOnly[] = {{"GETHTML", "GETHTML"}, {"GETTEXT", "GETTEXT"}, {"GETLINKS", "GETLINKS"}};
  for (const auto& Entry : FrameOnly)
    if (Word == Entry.Word)
      return FillResource(Entry.Resource, {FrameSelector(Params)}, Script);
  if (Word == "GETFORMS")
    return FillFieldsResource("GETFORMS", {FrameSelector(Params)}, Script);

  if (Word == "FRAMECOUNT") {
    // myextension is the local object of the wrapper made by CapturingScript, so this text works
    // only inside it. The tag 'framecount' has to match the table in TranslateScriptResult.
    Script = "(function () {\r\n"
             "var outstr = window.frames.length.toString();\r\n"
             "myextension.sendresulttobrowser(outstr, 'framecount');\r\n"
             "})();";
    return true;
  }
  if (Word == "SELECTOPT") {
    const std::vector<std::string> Items = SplitItems(Params, 3, "");
    return FillFieldsResource("GETSELECTOPT",
                              {FrameSelector(Items[0]), FormPiece(Items[1]), FieldPiece(Items[2])},
                              Script);
  }
  if (Word == "SETFORMELEMENT")
    return SetFormElementScript(Params, Script);
  if (Word == "SUBMITFORM") {
    const std::vector<std::string> Items = SplitItems(Params, 2, "");
    return FillFieldsResource("FORMSUBMIT", {FrameSelector(Items[0]), FormPiece(Items[1])}, Script);
  }
  if (Word == "BUTTONCLICK") {
    // Missing items become "0" here, not empty: with just "2" the script takes form 0 and field 0
    // of frame 2, where an empty item would be looked up as a name.
    const std::vector<std::string> Items = SplitItems(Params, 3, "0");
    return FillFieldsResource("BUTTONCLICK",
                              {FrameSelector(Items[0]), FormPiece(Items[1]), FieldPiece(Items[2])},
                              Script);
  }
  if (Word == "LINKCLICK")
    return LinkClickScript(Params, Script);
  return false;
}

namespace {

bool NamesFrameOnly(const std::string& Word) {
  return Word == "GETHTML" || Word == "GETTEXT" || Word == "GETLINKS" || Word == "GETFORMS";
}

bool NamesFrameFirst(const std::string& Word) {
  return Word == "SELECTOPT" || Word == "SETFORMELEMENT" || Word == "SUBMITFORM" ||
         Word == "BUTTONCLICK" || Word == "LINKCLICK";
}

} // namespace

int CommandFrame(const std::string& Word, const std::string& Params) {
  // Every negative number is raised to -1, so callers have a single value to test for the page
  // itself.
  if (NamesFrameOnly(Word))
    return std::max(StrToIntDef(Params, -1), -1);
  if (NamesFrameFirst(Word))
    return std::max(StrToIntDef(SplitItems(Params, 1, "")[0], -1), -1);
  return -1;
}

bool BuildFrameOwnScript(const std::string& Word, const std::string& Params, std::string& Script) {
  if (NamesFrameOnly(Word))
    return BuildPageScript(Word, "-1", Script);
  // Pads to one item only, leaving other missing items to BuildPageScript, which fills them
  // differently for each word. LINKCLICK with 2,/home is rebuilt from -1,/home and so works on
  // window instead of window.frames[2].
  std::vector<std::string> Items = SplitItems(Params, 1, "");
  Items[0] = "-1";
  return BuildPageScript(Word, CommaTextJoin(Items), Script);
}

// Tags are matched exactly, case included; for an unknown one both outputs keep their values.
// "gettext" gives code 1 with line breaks normalised, "getlinks" gives 2 with the text as sent.
bool TranslateScriptResult(const std::string& Tag, const std::string& Result, int& AnswerCode,
                           std::string& PendingResult) {
  static const struct {
    const char* Tag;
    int Code;
    bool Normalize;
  } Tags[] = {{"gethtml", 0, true},           {"gettext", 1, true},         {"getlinks", 2, false},
              {"getforms", 3, false},         {"setformelement", 4, false}, {"submit", 5, false},
              {"buttonclick", 6, false},      {"framecount", 8, false},     {"linkclick", 9, false},
              {"getselectoptions", 11, false}};
  for (const auto& Entry : Tags) {
    if (Tag == Entry.Tag) {
      AnswerCode = Entry.Code;
      PendingResult = Entry.Normalize ? NormalizeLineBreaks(Result) : Result;
      return true;
    }
  }
  return false;
}
