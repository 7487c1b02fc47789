// Helmview's commands that do not run in the page: any parameter text is read (a snapshot
// without a file name is refused with Helmview's answer), and what the client writes for each
// command reads back as the client meant it.
#include "uCipherKeys.h"
#include "uCommandParams.h"
#include "uEscapeText.h"
#include "uExchange.h"
#include "uFuzzCheck.h"
#include "uSimpleCrypt.h"
#include "uStringLists.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace {

// A whole decimal number, optionally signed, with a digit other than 0: the only switch text
// that is on.
bool NonZeroNumber(const std::string& Text) {
  const size_t Digits = Text.empty() || (Text[0] != '-' && Text[0] != '+') ? 0 : 1;
  return Text.size() > Digits &&
         Text.find_first_not_of("0123456789", Digits) == std::string::npos &&
         Text.find_first_not_of('0', Digits) != std::string::npos;
}

void CheckAnyParams(const std::string& Params) {
  const bool On = ParseSwitchParam(Params);
  Require(!On || NonZeroNumber(Params), "only a non-zero number switches on");
  const size_t Sign = !Params.empty() && (Params[0] == '-' || Params[0] == '+') ? 1 : 0;
  if (NonZeroNumber(Params) && Params.size() - Sign <= 9)
    Require(On, "a non-zero number of up to nine digits switches on");

  TSnapshotParams Snapshot;
  std::string Error;
  const bool Ok = ParseSnapshotParams(Params, Snapshot, Error);
  Require(
      Ok == (!Snapshot.FileName.empty() && EscapeControls(Snapshot.FileName) == Snapshot.FileName),
      "a snapshot needs exactly a file name without control characters");
  Require(Ok || Error == (Snapshot.FileName.empty()
                              ? std::string("Filename is empty")
                              : "The file name \"" + EscapeControls(Snapshot.FileName) +
                                    "\" holds control characters"),
          "a refused snapshot says why");
  Require(Snapshot.Format >= 0 && Snapshot.Format <= 3, "the format is one of the four");

  (void)ParseDownloadDefs(Params);
  (void)ParseAuthParams(Params);
}

// The parameter text of a command as it arrives after the word.
std::string Sent(const std::string& Command, const std::string& Word) {
  std::string Read, Params;
  SplitCommand(Command, Read, Params);
  Require(Read == Word, "the command word arrives");
  return Params;
}

std::string BoolText(bool Value) {
  return Value ? "1" : "0";
}

// What the client writes, as uCEFClass writes it.
void CheckClientParams(FuzzedDataProvider& Provider) {
  // Task texts travel zero-terminated: none holds a zero.
  auto Text = [&Provider] {
    std::string Result = Provider.ConsumeRandomLengthString(256);
    std::erase(Result, '\0');
    return Result;
  };
  const std::string FileName = Text(), Folder = Text(), User = Text(), Password = Text();
  const int Format = Provider.ConsumeIntegral<int>();
  const bool Maximize = Provider.ConsumeBool(), Overwrite = Provider.ConsumeBool();
  const bool Switch = Provider.ConsumeBool();

  TSnapshotParams Snapshot;
  std::string Error;
  const bool Ok = ParseSnapshotParams(
      Sent("SNAPSHOT " + CommaTextJoin({FileName, std::to_string(Format), BoolText(Maximize),
                                        BoolText(Overwrite)}),
           "SNAPSHOT"),
      Snapshot, Error);
  // Page text can reach the name through a variable: a control or direction character refuses it.
  Require(Ok == (!FileName.empty() && EscapeControls(FileName) == FileName),
          "a snapshot is refused only without a file name or with control characters in it");
  Require(!Ok || (Snapshot.FileName == FileName &&
                  Snapshot.Format == (Format >= 0 && Format <= 3 ? Format : 0) &&
                  Snapshot.Maximize == Maximize && Snapshot.Overwrite == Overwrite),
          "a snapshot's parameters arrive as sent");

  const TDownloadDefs Defs = ParseDownloadDefs(
      Sent("DOWNLOADDEFS " + CommaTextJoin({Folder, BoolText(Overwrite)}), "DOWNLOADDEFS"));
  Require(Defs.Folder == Folder && Defs.Overwrite == Overwrite, "the download folder arrives");

  std::string Credentials;
  Require(EncryptText(CommaTextJoin({User, Password}), Credentials, LogonKey()),
          "credentials encipher");
  const TAuthParams Auth =
      ParseAuthParams(Sent("SETAUTHPARAM " + BoolText(Switch) + "," + Credentials, "SETAUTHPARAM"));
  Require(Auth.AutoLogin == Switch && Auth.Credentials == Credentials, "the credentials arrive");

  for (const char* Word : {"WINDOWLOCK", "CONSOLEMSG", "DOWNLOADSTATUS"})
    Require(ParseSwitchParam(Sent(std::string(Word) + " " + BoolText(Switch), Word)) == Switch,
            "a switch arrives");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  CheckAnyParams(std::string(reinterpret_cast<const char*>(Data), Size));
  FuzzedDataProvider Provider(Data, Size);
  CheckClientParams(Provider);
  return 0;
}
