/*
 * Checks the text formats that commands, answers and settings travel in: comma-separated lists,
 * line lists, exchange file names, numbered messages and the parameter text of single commands.
 * Most tests either walk a table of text and expected result, or send a value through the function
 * that writes it and then through the one that reads it, expecting the same value back. Texts that
 * fit no format are refused by the readers, and tables of such texts pin this down. No state
 * passes from one test to another, so they can run in any order.
 */
#include "uExchange.h"
#include "uStringLists.h"

#include <gtest/gtest.h>

using TList = std::vector<std::string>;

// Join quotes an item that holds a blank, a control character, a comma or a quote, and doubles
// each inner quote. A list of one empty item has to be written as two quotes, because the empty
// text already stands for the empty list; two empty items need only the comma between them.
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

// Split accepts more than Join writes. Blanks next to a comma melt into that one separator, yet
// "a,b," in the table above ends with an empty item while "a,b, " here does not, so the trailing
// blank changes the result.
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

// CR LF together is one break, and a lone CR or LF is one break each. A break ends a line and does
// not open another, so "one\r\n" is one line and "\n" is one empty line.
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
    // Normalising has to equal splitting and joining again, which also means that a text without a
    // final break gains one: "one" becomes "one\r\n", while the empty text stays empty.
    EXPECT_EQ(NormalizeLineBreaks(Text), JoinLines(Lines)) << Text;
  }
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(NormalizeLineBreaks("x\ny\rz"), "x\r\ny\r\nz\r\n");
  EXPECT_EQ(NormalizeLineBreaks("x\r\n"), "x\r\n");
  EXPECT_EQ(NormalizeLineBreaks(""), "");
}

// The window is padded with zeros to 16 upper-case digits, so 0x1A2B gets twelve zeros in front,
// while the answer's number stays decimal and unpadded. The folder may come with or without its
// final slash.
TEST(Exchange, FileNamesCarryTheWindowIn16HexDigits) {
  EXPECT_EQ(CommandFileName("/tmp/kv/", 0x1A2B), "/tmp/kv/0000000000001A2B.cmd.exch");
  EXPECT_EQ(AnswerFileName("/tmp/kv/", 0x1A2B, 1), "/tmp/kv/0000000000001A2B.1.out.exch");
  EXPECT_EQ(AnswerFileName("/tmp/kv", 0xFEDCBA9876543210ull, 4294967295u),
            "/tmp/kv/FEDCBA9876543210.4294967295.out.exch");
}

// Leading blanks and control characters are skipped, the first word is upper-cased, and exactly
// one separator after it is dropped. "WINDOWLOCK  1" therefore keeps one blank in its parameters,
// and the commas, quotes and blanks of an address arrive untouched.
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
    // Both results start with old text, so a command without parameters passes only if
    // SplitCommand really empties them.
    std::string Word = "old", Params = "old";
    SplitCommand(Case.Command, Word, Params);
    EXPECT_EQ(Word, Case.Word) << Case.Command;
    EXPECT_EQ(Params, Case.Params) << Case.Command;
  }
}

TEST(Exchange, NumberedCommandsAndAnswersReadBackExactly) {
  // The texts hold a zero character and trailing line breaks, so a reader that stops at a zero or
  // trims the end would fail here.
  const std::string Texts[] = {"", "OPEN http://a/b c", std::string("x\0\ny\r\n", 6), "\n\n"};
  for (const uint32_t Seq : {1u, 9u, 10u, 4294967295u}) {
    for (const std::string& Text : Texts) {
      uint32_t ReadSeq = 0;
      std::string ReadText;
      ASSERT_TRUE(DecodeCommand(EncodeCommand(Seq, Text), ReadSeq, ReadText)) << Seq;
      EXPECT_EQ(ReadSeq, Seq);
      EXPECT_EQ(ReadText, Text);
      for (const TAnswerKind Kind : {akAnswer, akNotice, akWorking}) {
        // Only combinations that the format allows are built: a notice belongs to no command and
        // has number 0, and a working sign has no text. The opposite forms, such as "N1\nx",
        // "W1\nx" and "A0\nOK", are refused further down.
        const TExchangeAnswer Sent{Kind, Kind == akNotice ? 0u : Seq,
                                   Kind == akWorking ? std::string() : Text};
        TExchangeAnswer Read;
        ASSERT_TRUE(DecodeAnswer(EncodeAnswer(Sent), Read)) << EncodeAnswer(Sent);
        EXPECT_EQ(Read.Kind, Sent.Kind);
        EXPECT_EQ(Read.Seq, Sent.Seq);
        EXPECT_EQ(Read.Text, Sent.Text);
      }
    }
  }
  // What is no numbered command or answer: an old unnumbered text among them.
  uint32_t Seq = 0;
  std::string Text;
  // A number has a single accepted spelling: no zero, leading zero, sign or blank, nothing above
  // 4294967295, and a line break must follow it.
  for (const char* Bad :
       {"", "OPEN x", "0\nOPEN x", "01\nx", "+1\nx", "4294967296\nx", " 1\nx", "1"})
    EXPECT_FALSE(DecodeCommand(Bad, Seq, Text)) << Bad;
  TExchangeAnswer Answer;
  for (const char* Bad : {"", "OK", "CEFcmd>>>", "A\nOK", "A0\nOK", "N1\nx", "W1\nx", "X1\nx",
                          "A01\nx", "A-1\nx", "a1\nx"})
    EXPECT_FALSE(DecodeAnswer(Bad, Answer)) << Bad;
}

TEST(Exchange, CommandsReadBackAsTheClientMeantThem) {
  // The command functions return the word together with its parameters, but the parsers take the
  // parameters alone, so the word and the blank after it are cut off first.
  TDownloadDefs Defs = ParseDownloadDefs(
      DownloadDefsCommand("/tmp/a \"b\", c", true).substr(std::string("DOWNLOADDEFS ").size()));
  EXPECT_EQ(Defs.Folder, "/tmp/a \"b\", c");
  EXPECT_TRUE(Defs.Overwrite);
  for (const std::string Address : {"", "http://127.0.0.1:8080/a,b?c=\"d\""}) {
    const TAuthParams Auth = ParseAuthParams(
        AuthParamCommand(true, "QUJD+/==", Address).substr(std::string("SETAUTHPARAM ").size()));
    EXPECT_TRUE(Auth.AutoLogin);
    EXPECT_EQ(Auth.Credentials, "QUJD+/==");
    EXPECT_EQ(Auth.Address, Address);
  }
  TSnapshotParams Snapshot;
  std::string Error;
  std::string Word, Params;
  SplitCommand(SnapshotCommand("/tmp/x, y.png", sfPng, false, true), Word, Params);
  EXPECT_EQ(Word, "SNAPSHOT");
  ASSERT_TRUE(ParseSnapshotParams(Params, Snapshot, Error)) << Error;
  EXPECT_EQ(Snapshot.FileName, "/tmp/x, y.png");
  EXPECT_EQ(Snapshot.Format, sfPng);
  EXPECT_FALSE(Snapshot.Maximize);
  EXPECT_TRUE(Snapshot.Overwrite);
  // A line break in the file name still makes a command, and it is the parser that turns it down
  // with a message.
  SplitCommand(SnapshotCommand("a\nb.png", sfPng, false, true), Word, Params);
  EXPECT_FALSE(ParseSnapshotParams(Params, Snapshot, Error));
  EXPECT_NE(Error.find("control characters"), std::string::npos) << Error;
  const struct {
    int Kind;
    std::string Value;
    int Seconds;
    std::string Error; // empty: taken
  } Waits[] = {
      {wkElement, "form#a, .b[c=\"d\"]", 300, ""},
      {wkAddress, "/done", 1, ""},
      {0, "x", 5, "Unknown condition \"0\""},
      {wkText, "", 5, "The condition is empty"},
      {wkText, "x", 301, "The time limit \"301\" is not 1 to 300 seconds"},
  };
  for (const auto& Case : Waits) {
    SplitCommand(WaitForCommand(Case.Kind, Case.Value, Case.Seconds), Word, Params);
    EXPECT_EQ(Word, "WAITFOR");
    TWaitForParams Wait;
    // Cleared for each case, so that a message left by the case before cannot be taken for this
    // one's.
    Error.clear();
    EXPECT_EQ(ParseWaitForParams(Params, Wait, Error), Case.Error.empty()) << Case.Value;
    EXPECT_EQ(Error, Case.Error);
    if (Case.Error.empty()) {
      EXPECT_EQ(Wait.Kind, Case.Kind);
      EXPECT_EQ(Wait.Value, Case.Value);
      // The command carries seconds and the parsed limit is in milliseconds, so 300 becomes
      // 300000. Both ends of the range, 1 and 300, are accepted and 301 is not.
      EXPECT_EQ(Wait.LimitMs, Case.Seconds * 1000);
    }
  }
  for (const bool On : {false, true}) {
    SplitCommand(SwitchCommand("CONSOLEMSG", On), Word, Params);
    EXPECT_EQ(ParseSwitchParam(Params), On);
  }
  SplitCommand(SetFormElementCommand(-1, "main", "a,b", 3, fftMemo, "x\"y"), Word, Params);
  EXPECT_EQ(Word, "SETFORMELEMENT");
  // Splitting the parameters as comma text shows their order and that "a,b" and the inner quote
  // survive; the memo type travels as the number 1.
  EXPECT_EQ(CommaTextSplit(Params),
            (std::vector<std::string>{"-1", "main", "a,b", "3", "1", "x\"y"}));
}

// The report mixes a running download with two lost ones, and the reader must return only the lost
// ones, in order. The bar inside "/tmp/a|b.bin" must stay part of the path although bars also
// separate the fields.
TEST(Exchange, DownloadReportLinesReadBack) {
  const std::vector<TLostDownload> Lost = {{lkGivenUp, "no data arrived for 30 s", "/tmp/a|b.bin"},
                                           {lkFailed, "cancelled", ""}};
  std::vector<std::string> Lines = {"Running|/tmp/running.bin"};
  for (const TLostDownload& Item : Lost)
    Lines.push_back(EncodeLostDownload(Item));
  for (const bool Running : {false, true}) {
    // Starts as the opposite of the expected value, so the reader has to set it.
    bool ReadRunning = !Running;
    std::vector<TLostDownload> Read;
    ASSERT_TRUE(DecodeDownloadStatus(EncodeDownloadStatus(Running, Lines), ReadRunning, Read));
    EXPECT_EQ(ReadRunning, Running);
    ASSERT_EQ(Read.size(), Lost.size());
    for (size_t I = 0; I < Lost.size(); ++I) {
      EXPECT_EQ(Read[I].Kind, Lost[I].Kind);
      EXPECT_EQ(Read[I].Reason, Lost[I].Reason);
      EXPECT_EQ(Read[I].Path, Lost[I].Path);
    }
  }
  bool Running = true;
  std::vector<TLostDownload> Read;
  // A text that is no status fails and also turns the running flag off, which was true before the
  // call.
  EXPECT_FALSE(DecodeDownloadStatus("ERROR| x", Running, Read));
  EXPECT_FALSE(Running);
}
