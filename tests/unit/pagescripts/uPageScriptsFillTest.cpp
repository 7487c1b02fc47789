// How the page scripts are filled from a command's parameter text. What the scripts then do in
// a page is checked against the fixture site in uPageScriptsRunTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uPageScripts.h"
#include "uStringLists.h"

namespace {

struct TPieceCase {
  const char* Word;
  std::string Params;
  std::vector<std::string> Expected; // pieces the script must hold
};

std::string Build(const std::string& Word, const std::string& Params) {
  std::string Script;
  EXPECT_TRUE(BuildPageScript(Word, Params, Script)) << Word << " " << Params;
  return Script;
}

void ExpectPieces(const std::vector<TPieceCase>& Cases) {
  for (const TPieceCase& Case : Cases) {
    const std::string Script = Build(Case.Word, Case.Params);
    for (const std::string& Piece : Case.Expected)
      EXPECT_NE(Script.find(Piece), std::string::npos)
          << Case.Word << " [" << Case.Params << "] lacks: " << Piece << "\n"
          << Script;
    EXPECT_EQ(Script.find("%s"), std::string::npos) << Case.Word << " left a slot unfilled";
  }
}

} // namespace

TEST(PageScriptFill, FrameSelectorReadsTheWholeParameterText) {
  ExpectPieces({
      {"GETHTML", "", {"var win = window;"}},
      {"GETHTML", "-1", {"var win = window;"}},
      {"GETHTML", "-7", {"var win = window;"}},
      {"GETTEXT", "0", {"var win = window.frames[0];"}},
      {"GETLINKS", "3", {"var win = window.frames[3];"}},
      {"GETFORMS", "+2", {"var win = window.frames[2];"}},
      // Not one integer: the default, the top-level window.
      {"GETHTML", "1,2", {"var win = window;"}},
      {"GETHTML", "one", {"var win = window;"}},
      {"GETHTML", "2x", {"var win = window;"}},
      {"GETHTML", "99999999999", {"var win = window;"}},
      {"SELECTOPT", "1,f,g", {"var win = window.frames[1];"}},
      {"SUBMITFORM", "x,f", {"var win = window;"}},
  });
}

TEST(PageScriptFill, FormsAndFieldsByIndexOrByName) {
  ExpectPieces({
      {"SELECTOPT", "-1,0,4", {"frm = helm.form(d, 0);", "fld = helm.at(d, frm, 4);"}},
      {"SELECTOPT",
       "-1,main,color",
       {"frm = helm.form(d, \"main\");", "fld = helm.item(d, frm, \"color\");"}},
      // A negative number is the set of fields in no form; the empty item is a name.
      {"SELECTOPT", "-1,-1,", {"frm = helm.LOOSE;", "fld = helm.item(d, frm, \"\");"}},
      {"SELECTOPT", "-1,-7,x", {"frm = helm.LOOSE;"}},
      {"SELECTOPT", "", {"var win = window;", "frm = helm.form(d, \"\");"}},
      {"SETFORMELEMENT",
       "0,main,dup,1,0,x",
       {"var win = window.frames[0];", "frm = helm.form(d, \"main\");",
        "fld = helm.field(d, frm, \"dup\", 1);"}},
      {"SETFORMELEMENT", "-1,2,3", {"frm = helm.form(d, 2);", "fld = helm.at(d, frm, 3);"}},
      // The occurrence only matters by name; a non-integer occurrence reads as 0.
      {"SETFORMELEMENT", "-1,f,\"my field\",many", {"fld = helm.field(d, frm, \"my field\", 0);"}},
      {"SUBMITFORM", "-1,post", {"frm = helm.form(d, \"post\");"}},
      {"SUBMITFORM", "-1", {"frm = helm.form(d, \"\");"}},
      {"SUBMITFORM", "-1,-1", {"frm = helm.LOOSE;"}},
      {"BUTTONCLICK",
       "-1,main,press",
       {"frm = helm.form(d, \"main\");", "fld = helm.item(d, frm, \"press\");"}},
      // Missing BUTTONCLICK items are "0": form 0, element 0.
      {"BUTTONCLICK",
       "-1",
       {"var win = window;", "frm = helm.form(d, 0);", "fld = helm.at(d, frm, 0);"}},
  });
}

TEST(PageScriptFill, LiteralsKeepEveryTextInside) {
  const struct {
    std::string Text;
    std::string Literal;
  } Cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"back\\slash\\", "\"back\\\\slash\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"single 'quote'", "\"single 'quote'\""},
      {"cr\rlf\ncrlf\r\n", "\"cr\\rlf\\ncrlf\\r\\n\""},
      {"tab\tnul", "\"tab\\u0009nul\""},
      {"</script><!--", "\"\\u003c/script>\\u003c!--\""},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "\"line\\u2028para\\u2029\""},
      {"caf\xC3\xA9", "\"caf\\u00e9\""},
      {"\xF0\x9F\x98\x80", "\"\\ud83d\\ude00\""},
      {"100%s%d", "\"100%s%d\""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ScriptLiteral(Case.Text), Case.Literal) << Case.Text;
}

TEST(PageScriptFill, ValueStatementPerFieldType) {
  auto Params = [](const std::string& Type, const std::string& Value) {
    return CommaTextJoin({"-1", "main", "f", "0", Type, Value});
  };
  const std::string Crlf = " + String.fromCharCode(13, 10) + ";
  ExpectPieces({
      {"SETFORMELEMENT", Params("0", "a \"b\" c"), {"helm.setvalue(fld, \"a \\\"b\\\" c\");"}},
      {"SETFORMELEMENT",
       Params("1", CommaTextJoin({"line one", "line, two", ""})),
       {"helm.setvalue(fld, \"line one\"" + Crlf + "\"line, two\"" + Crlf + "\"\");"}},
      {"SETFORMELEMENT", Params("1", "single"), {"helm.setvalue(fld, \"single\");"}},
      {"SETFORMELEMENT", Params("1", ""), {"helm.setvalue(fld, \"\");"}},
      {"SETFORMELEMENT",
       Params("2", "dark blue"),
       {"var look = \"DARK BLUE\";", "ERROR|Field is not SELECT"}},
      {"SETFORMELEMENT", Params("2", "caf\xC3\xA9"), {"var look = \"CAF\\u00c9\";"}},
      {"SETFORMELEMENT",
       Params("3", CommaTextJoin({"apple", "date palm"})),
       {"var looks = [\"APPLE\",\"DATE PALM\"];", "ERROR|Field is not MULTISELECT"}},
      {"SETFORMELEMENT", Params("3", ""), {"var looks = [];"}},
      {"SETFORMELEMENT", Params("4", "1"), {"setchecked(fld, true);"}},
      {"SETFORMELEMENT", Params("4", "2"), {"setchecked(fld, true);"}},
      {"SETFORMELEMENT", Params("4", "0"), {"setchecked(fld, false);"}},
      {"SETFORMELEMENT", Params("4", "-1"), {"setchecked(fld, false);"}},
      {"SETFORMELEMENT", Params("4", "yes"), {"setchecked(fld, false);"}},
      {"SETFORMELEMENT", Params("5", "1"), {"setchecked(fld, true);"}},
      {"SETFORMELEMENT", Params("5", ""), {"setchecked(fld, false);"}},
      {"SETFORMELEMENT", Params("6", "h"), {"helm.setvalue(fld, \"h\");"}},
      {"SETFORMELEMENT", Params("7", "p,w"), {"helm.setvalue(fld, \"p,w\");"}},
      {"SETFORMELEMENT", Params("8", "b"), {"helm.setvalue(fld, \"b\");"}},
      {"SETFORMELEMENT", Params("", "x"), {"helm.setvalue(fld, \"x\");"}},
      {"SETFORMELEMENT", Params("memo", "x"), {"helm.setvalue(fld, \"x\");"}},
  });
}

TEST(PageScriptFill, FilledValuesAreNeverFilledAgain) {
  // A value holding "%s" must not take the next slot's piece.
  const std::string Script =
      Build("SETFORMELEMENT", CommaTextJoin({"-1", "%s", "%s", "0", "0", "%s%s"}));
  EXPECT_NE(Script.find("frm = helm.form(d, \"%s\");"), std::string::npos) << Script;
  EXPECT_NE(Script.find("fld = helm.field(d, frm, \"%s\", 0);"), std::string::npos) << Script;
  EXPECT_NE(Script.find("helm.setvalue(fld, \"%s%s\");"), std::string::npos) << Script;
  EXPECT_NE(Script.find("\"setformelement\""), std::string::npos) << Script;
}

TEST(PageScriptFill, LinkClickDeclarations) {
  const struct {
    std::string Params;
    std::string Declarations;
    std::string Window;
  } Cases[] = {
      {CommaTextJoin({"-1", "/page/help", "-1", "Help me", "0", "-1"}) + ",",
       "var ref = \"/page/help\";\r\nvar exactref = true;\r\nvar text = \"Help me\";\r\n"
       "var exacttext = false;\r\nvar cs = true;",
       "win = window;"},
      {"2,,0,,1,yes,",
       "var ref = \"\";\r\nvar exactref = false;\r\nvar text = \"\";\r\n"
       "var exacttext = true;\r\nvar cs = false;",
       "win = window.frames[2];"},
      {"",
       "var ref = \"\";\r\nvar exactref = false;\r\nvar text = \"\";\r\n"
       "var exacttext = false;\r\nvar cs = false;",
       "win = window;"},
  };
  for (const auto& Case : Cases) {
    const std::string Script = Build("LINKCLICK", Case.Params);
    EXPECT_NE(Script.find(Case.Declarations), std::string::npos) << Case.Params << "\n" << Script;
    EXPECT_NE(Script.find(Case.Window), std::string::npos) << Case.Params << "\n" << Script;
  }
}

TEST(PageScriptFill, FrameCountAndWordsWithoutScript) {
  EXPECT_NE(Build("FRAMECOUNT", "ignored,5").find("window.frames.length.toString()"),
            std::string::npos);
  std::string Script = "unchanged";
  for (const char* Word : {"OPEN", "EXIT", "gethtml", "GETSELECTOPT", "FORMSUBMIT", ""})
    EXPECT_FALSE(BuildPageScript(Word, "", Script)) << Word;
}

TEST(PageScriptFill, ResultTagsGiveAnswerCodes) {
  const struct {
    const char* Tag;
    int Code;
    std::string Pending; // for the result "a\nb\rc"
  } Cases[] = {
      {"gethtml", 0, "a\r\nb\r\nc\r\n"}, {"gettext", 1, "a\r\nb\r\nc\r\n"},
      {"getlinks", 2, "a\nb\rc"},        {"getforms", 3, "a\nb\rc"},
      {"setformelement", 4, "a\nb\rc"},  {"submit", 5, "a\nb\rc"},
      {"buttonclick", 6, "a\nb\rc"},     {"framecount", 8, "a\nb\rc"},
      {"linkclick", 9, "a\nb\rc"},       {"getselectoptions", 11, "a\nb\rc"},
  };
  for (const auto& Case : Cases) {
    int Code = -1;
    std::string Pending;
    ASSERT_TRUE(TranslateScriptResult(Case.Tag, "a\nb\rc", Code, Pending)) << Case.Tag;
    EXPECT_EQ(Code, Case.Code) << Case.Tag;
    EXPECT_EQ(Pending, Case.Pending) << Case.Tag;
  }
  int Code = -1;
  std::string Pending = "kept";
  EXPECT_TRUE(TranslateScriptResult("gethtml", "", Code, Pending));
  EXPECT_EQ(Pending, "");
  EXPECT_TRUE(TranslateScriptResult("gethtml", "ERROR|Frame is not found", Code, Pending));
  EXPECT_EQ(Pending, "ERROR|Frame is not found\r\n");
  for (const char* Tag : {"GETHTML", "getselectopt", "", "ready"}) {
    Code = -1;
    Pending = "kept";
    EXPECT_FALSE(TranslateScriptResult(Tag, "x", Code, Pending)) << Tag;
    EXPECT_EQ(Code, -1);
    EXPECT_EQ(Pending, "kept");
  }
}
