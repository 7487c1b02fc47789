// Helmview's commands that do not run in the page: any parameter text is read (a snapshot
// without a usable file name and a wait for an unusable condition are refused with Helmview's
// answer), and what the client writes for each command reads back as the client meant it.
#include "uCipherKeys.h"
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

// A name a snapshot can be saved under: not empty, no control or direction characters.
bool UsableFileName(const std::string& FileName) {
  return !FileName.empty() && EscapeControls(FileName) == FileName;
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
  Require(Ok == UsableFileName(Snapshot.FileName), "a snapshot needs exactly a usable file name");
  Require(Ok || !Error.empty(), "a refused snapshot says why");
  Require(Snapshot.Format >= 0 && Snapshot.Format <= 3, "the format is one of the four");

  TWaitForParams Wait;
  if (ParseWaitForParams(Params, Wait, Error))
    Require(Wait.Kind >= wkText && Wait.Kind <= wkAddress && !Wait.Value.empty() &&
                Wait.LimitMs >= 1000 && Wait.LimitMs <= 300000,
            "a wait taken has a known kind, a value and a limit of 1 to 300 s");
  else
    Require(!Error.empty(), "a refused wait says why");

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

// What the client writes, with the encoders it uses.
void CheckClientParams(FuzzedDataProvider& Provider) {
  // Task texts travel zero-terminated: none holds a zero.
  auto Text = [&Provider] {
    std::string Result = Provider.ConsumeRandomLengthString(256);
    std::erase(Result, '\0');
    return Result;
  };
  const std::string FileName = Text(), Folder = Text(), User = Text(), Password = Text(),
                    Address = Text(), Condition = Text();
  const int Kind = Provider.ConsumeIntegral<int>(), Seconds = Provider.ConsumeIntegral<int>();
  const int Format = Provider.ConsumeIntegral<int>();
  const bool Maximize = Provider.ConsumeBool(), Overwrite = Provider.ConsumeBool();
  const bool Switch = Provider.ConsumeBool();

  TSnapshotParams Snapshot;
  std::string Error;
  const bool Ok = ParseSnapshotParams(
      Sent(SnapshotCommand(FileName, Format, Maximize, Overwrite), "SNAPSHOT"), Snapshot, Error);
  Require(Ok == UsableFileName(FileName), "a snapshot is refused only without a usable name");
  Require(!Ok || (Snapshot.FileName == FileName &&
                  Snapshot.Format == (Format >= 0 && Format <= 3 ? Format : 0) &&
                  Snapshot.Maximize == Maximize && Snapshot.Overwrite == Overwrite),
          "a snapshot's parameters arrive as sent");

  const TDownloadDefs Defs =
      ParseDownloadDefs(Sent(DownloadDefsCommand(Folder, Overwrite), "DOWNLOADDEFS"));
  Require(Defs.Folder == Folder && Defs.Overwrite == Overwrite, "the download folder arrives");

  std::string Credentials;
  Require(EncryptText(CommaTextJoin({User, Password}), Credentials, LogonKey()),
          "credentials encipher");
  const TAuthParams Auth =
      ParseAuthParams(Sent(AuthParamCommand(Switch, Credentials, Address), "SETAUTHPARAM"));
  Require(Auth.AutoLogin == Switch && Auth.Credentials == Credentials && Auth.Address == Address,
          "the credentials and their address arrive");

  TWaitForParams Wait;
  const bool Usable =
      Kind >= wkText && Kind <= wkAddress && !Condition.empty() && Seconds >= 1 && Seconds <= 300;
  Require(ParseWaitForParams(Sent(WaitForCommand(Kind, Condition, Seconds), "WAITFOR"), Wait,
                             Error) == Usable,
          "a wait is refused only for an unusable kind, condition or limit");
  Require(!Usable ||
              (Wait.Kind == Kind && Wait.Value == Condition && Wait.LimitMs == Seconds * 1000),
          "a wait's condition arrives as sent");

  for (const char* Word : {"WINDOWLOCK", "CONSOLEMSG", "DOWNLOADSTATUS"})
    Require(ParseSwitchParam(Sent(SwitchCommand(Word, Switch), Word)) == Switch,
            "a switch arrives");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  CheckAnyParams(std::string(reinterpret_cast<const char*>(Data), Size));
  FuzzedDataProvider Provider(Data, Size);
  CheckClientParams(Provider);
  return 0;
}
