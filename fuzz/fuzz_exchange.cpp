// The exchange as Helmview reads it: the command word and parameter split, the page-script
// commands' parameters turned into scripts (the handler table of the commands that run in the
// page, which needs no engine), the script results turned into answers, and the string
// literals that carry every task text into a script.
#include "uExchange.h"
#include "uFuzzCheck.h"
#include "uPageScripts.h"
#include "uStringLists.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

const char* const PageWords[] = {"GETHTML",     "GETTEXT",   "GETLINKS",       "GETFORMS",
                                 "FRAMECOUNT",  "SELECTOPT", "SETFORMELEMENT", "SUBMITFORM",
                                 "BUTTONCLICK", "LINKCLICK"};
const char* const ResultTags[] = {"gethtml",        "gettext",         "getlinks",    "getforms",
                                  "setformelement", "submit",          "buttonclick", "framecount",
                                  "linkclick",      "getselectoptions"};

// The UTF-16 text a script engine reads out of Literal; false when it is not one well-formed
// double-quoted literal of printable ASCII with nothing after it.
bool ReadLiteral(const std::string& Literal, std::u16string& Text) {
  if (Literal.size() < 2 || Literal.front() != '"' || Literal.back() != '"')
    return false;
  Text.clear();
  for (size_t I = 1; I + 1 < Literal.size(); ++I) {
    const char Ch = Literal[I];
    if (Ch < 0x20 || Ch > 0x7E || Ch == '"' || Ch == '<')
      return false;
    if (Ch != '\\') {
      Text += static_cast<char16_t>(Ch);
      continue;
    }
    if (++I + 1 >= Literal.size())
      return false;
    switch (Literal[I]) {
    case '\\':
    case '"':
      Text += static_cast<char16_t>(Literal[I]);
      break;
    case 'r':
      Text += u'\r';
      break;
    case 'n':
      Text += u'\n';
      break;
    case 'u': {
      if (I + 5 > Literal.size() - 1)
        return false;
      const std::string Hex = Literal.substr(I + 1, 4);
      if (Hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
      Text += static_cast<char16_t>(std::stoul(Hex, nullptr, 16));
      I += 4;
      break;
    }
    default:
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Command(reinterpret_cast<const char*>(Data), Size);

  // The split: a word without separators, upper-cased; the parameters exactly as sent.
  std::string Word, Params;
  SplitCommand(Command, Word, Params);
  if (Word != "Empty command") {
    for (const char Ch : Word)
      Require(static_cast<unsigned char>(Ch) > 32 && !(Ch >= 'a' && Ch <= 'z'),
              "the word holds no separator and no lower-case letter");
    Require(Command.size() >= Params.size() &&
                Command.compare(Command.size() - Params.size(), Params.size(), Params) == 0,
            "the parameters are the end of the command as sent");
  }

  // The numbered format: anything read has one spelling, and anything written reads back.
  uint32_t Seq = 0;
  std::string Text0;
  if (DecodeCommand(Command, Seq, Text0))
    Require(Seq != 0 && EncodeCommand(Seq, Text0) == Command,
            "a numbered command has one spelling");
  TExchangeAnswer Answer;
  if (DecodeAnswer(Command, Answer))
    Require(EncodeAnswer(Answer) == Command, "an answer has one spelling");
  const uint32_t Number = static_cast<uint32_t>(Size) * 2654435761u | 1u;
  Require(DecodeCommand(EncodeCommand(Number, Command), Seq, Text0) && Seq == Number &&
              Text0 == Command,
          "a command reads back with its number");
  for (const TExchangeAnswer& Sent :
       {TExchangeAnswer{akAnswer, Number, Command}, TExchangeAnswer{akNotice, 0, Command},
        TExchangeAnswer{akWorking, Number, {}}}) {
    Require(DecodeAnswer(EncodeAnswer(Sent), Answer) && Answer.Kind == Sent.Kind &&
                Answer.Seq == Sent.Seq && Answer.Text == Sent.Text,
            "an answer reads back with its number");
  }
  TLostDownload Lost;
  if (DecodeLostDownload(Command, Lost)) {
    TLostDownload Again;
    Require(DecodeLostDownload(EncodeLostDownload(Lost), Again) && Again.Kind == Lost.Kind &&
                Again.Reason == Lost.Reason && Again.Path == Lost.Path,
            "a lost download's line reads back");
  }

  // Every page command takes any parameters: it gives a script or declines.
  FuzzedDataProvider Provider(Data, Size);
  const std::string Tag = ResultTags[Provider.ConsumeIntegralInRange<size_t>(0, 9)];
  const std::string Text = Provider.ConsumeRemainingBytesAsString();
  std::string Script;
  for (const char* Page : PageWords) {
    const bool Built = BuildPageScript(Page, Text, Script);
    // A command for a child frame also has the script the frame runs on its own document.
    const int Frame = CommandFrame(Page, Text);
    std::string Own;
    Require(Frame >= -1, "a command's frame is a child frame or the page");
    Require(Frame < 0 || !Built || BuildFrameOwnScript(Page, Text, Own),
            "a frame's own script exists wherever the page's does");
  }
  (void)BuildPageScript(Word, Params, Script);

  int Code = -1;
  std::string Pending;
  Require(TranslateScriptResult(Tag, Text, Code, Pending) && Code >= 0,
          "every result tag has an answer code");

  // What Helmview's other commands read: the comma items of their parameters.
  (void)CommaTextSplit(Params);

  // A literal is plain ASCII that reads back as exactly the text.
  std::u16string Read;
  Require(ReadLiteral(ScriptLiteral(Text), Read), "a literal is one well-formed literal");
  Require(Read ==
              QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toStdU16String(),
          "a literal reads back as the text");
  return 0;
}
