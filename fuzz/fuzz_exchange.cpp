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

  // Every page command takes any parameters: it gives a script or declines.
  FuzzedDataProvider Provider(Data, Size);
  const std::string Tag = ResultTags[Provider.ConsumeIntegralInRange<size_t>(0, 9)];
  const std::string Text = Provider.ConsumeRemainingBytesAsString();
  std::string Script;
  for (const char* Page : PageWords)
    (void)BuildPageScript(Page, Text, Script);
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
