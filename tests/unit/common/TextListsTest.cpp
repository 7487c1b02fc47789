#include "uExchange.h"
#include "uStringLists.h"

#include <gtest/gtest.h>

using TList = std::vector<std::string>;

TEST(CommaText, JoinAndSplitBothWays) {
  // Texts that Join writes and Split reads back to the same list.
  const std::pair<TList, std::string> Cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", "", "b"}, "a,,b"},
      {{"a", "b", ""}, "a,b,"},
      {{"-1", "login form", "user"}, "-1,\"login form\",user"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{"tab\there", "line\r\nbreak", "\x01"}, "\"tab\there\",\"line\r\nbreak\",\"\x01\""},
      {{"Grüße", "x=1;y"}, "Grüße,x=1;y"},
      {{"\""}, "\"\"\"\""},
  };
  for (const auto& [List, Text] : Cases) {
    EXPECT_EQ(CommaTextJoin(List), Text);
    EXPECT_EQ(CommaTextSplit(Text), List) << Text;
  }
}

TEST(CommaText, SplitReadsWhatOthersWrite) {
  const std::pair<std::string, TList> Cases[] = {
      {"   ", {}},
      {"a b", {"a", "b"}},        // a blank separates like a comma
      {"a , b", {"a", "b"}},      // blanks around a comma are one separator
      {"a,  ,b", {"a", "", "b"}}, // a blank inside separators is no item
      {"  a,b  ", {"a", "b"}},    // leading and trailing blanks
      {"a,b, ", {"a", "b"}},      // a comma followed by blanks adds nothing
      {"\"open", {"open"}},       // an unterminated quote runs to the end
      {"\"a\"\"b", {"a\"b"}},
      {"\"a\"b,c", {"a", "b", "c"}}, // text after a closing quote starts an item
      {"a\tb\nc", {"a", "b", "c"}},  // control characters separate too
      {",a", {"", "a"}},
      {std::string("a,b\0c", 5), {"a", "b"}}, // a zero character ends the text
  };
  for (const auto& [Text, List] : Cases)
    EXPECT_EQ(CommaTextSplit(Text), List) << Text;
}

TEST(LineLists, BreaksOfEveryKind) {
  const std::pair<std::string, TList> Cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\n", {"one"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\r", {"a", ""}}, // LF then a lone CR: two breaks
      {"\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
  };
  for (const auto& [Text, Lines] : Cases) {
    EXPECT_EQ(SplitLines(Text), Lines) << Text;
    EXPECT_EQ(NormalizeLineBreaks(Text), JoinLines(Lines)) << Text;
  }
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(NormalizeLineBreaks("x\ny\rz"), "x\r\ny\r\nz\r\n");
  EXPECT_EQ(NormalizeLineBreaks("x\r\n"), "x\r\n");
  EXPECT_EQ(NormalizeLineBreaks(""), "");
}

TEST(Exchange, FileNamesCarryTheWindowIn16HexDigits) {
  EXPECT_EQ(CommandFileName("/tmp/kv/", 0x1A2B), "/tmp/kv/0000000000001A2B.cmd.exch");
  EXPECT_EQ(AnswerFileName("/tmp/kv/", 0x1A2B, 1), "/tmp/kv/0000000000001A2B.1.out.exch");
  EXPECT_EQ(AnswerFileName("/tmp/kv", 0xFEDCBA9876543210ull, 4294967295u),
            "/tmp/kv/FEDCBA9876543210.4294967295.out.exch");
}

TEST(Exchange, CommandSplitKeepsTheParameterTextAsSent) {
  struct TCase {
    std::string Command, Word, Params;
  } Cases[] = {
      {"EXIT", "EXIT", ""},
      {"exit", "EXIT", ""},
      {"GetHtml 0", "GETHTML", "0"},
      {"GETHTML 1,2", "GETHTML", "1,2"},
      {"OPEN http://127.0.0.1:8080/a b.html?x=1,2", "OPEN", "http://127.0.0.1:8080/a b.html?x=1,2"},
      {"SNAPSHOT ,1,0,0", "SNAPSHOT", ",1,0,0"},
      {"DOWNLOADDEFS \"\",1", "DOWNLOADDEFS", "\"\",1"},
      {"  \tCONSOLEMSG\t1", "CONSOLEMSG", "1"},
      {"WINDOWLOCK  1", "WINDOWLOCK", " 1"},
      {"", "Empty command", ""},
      {" \r\n", "Empty command", ""},
      {"ändern x", "äNDERN", "x"}, // only ASCII letters change case
  };
  for (const auto& Case : Cases) {
    std::string Word = "old", Params = "old";
    SplitCommand(Case.Command, Word, Params);
    EXPECT_EQ(Word, Case.Word) << Case.Command;
    EXPECT_EQ(Params, Case.Params) << Case.Command;
  }
}
