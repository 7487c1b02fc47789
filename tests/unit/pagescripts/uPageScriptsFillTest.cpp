// The page scripts' pieces that need no page: text as a script literal, the words that have no
// script, and what a script's result tag makes of its answer. What the filled scripts do is
// checked in a real page in uPageScriptsRunTest.cpp.
#include <gtest/gtest.h>

#include <string>

#include "uPageScripts.h"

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

// Words that Helmview answers itself, or that name no command, have no page script.
TEST(PageScriptFill, WordsWithoutScript) {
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
