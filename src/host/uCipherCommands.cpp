/*
 * Runs kvhost's encrypt, decrypt and decrypt-file commands on the streams it is given.
 * RunCipherCommand loads the keys first, then either deciphers a whole file or picks a key by
 * name, collects the text from the arguments or from In, and transforms it. Results go to Out and
 * messages to Err, so output can be piped; the return value is the exit code.
 */
#include "uCipherCommands.h"

#include "../common/uCipherKeys.h"
#include "../common/uSimpleCrypt.h"
#include "../platform/uSysPaths.h"

#include <iterator>

namespace {

constexpr const char* Usage = "usage: kvhost encrypt|decrypt --key exchange|logon|parameter "
                              "[TEXT] (else the text on standard input) | kvhost decrypt-file PATH";

int UsageError(std::ostream& Err, const std::string& Problem) {
  Err << Problem << "; " << Usage << '\n';
  return 2;
}

// Names must match exactly, letter case included. Key is left unchanged when the name is unknown.
bool KeyByName(const std::string& Name, std::string& Key) {
  if (Name == "exchange")
    Key = ExchangeKey();
  else if (Name == "logon")
    Key = LogonKey();
  else if (Name == "parameter")
    Key = ParameterKey();
  else
    return false;
  return true;
}

// Keeps the final slash: "/opt/kv/kvhost" gives "/opt/kv/", and a name without a slash gives an
// empty text.
std::string FolderOf(const std::string& FileName) {
  const size_t Slash = FileName.rfind('/');
  return Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
}

} // namespace

bool IsCipherCommand(const std::string& Word) {
  return Word == "encrypt" || Word == "decrypt" || Word == "decrypt-file";
}

int RunCipherCommand(const std::vector<std::string>& Args, std::istream& In, std::ostream& Out,
                     std::ostream& Err) {
  if (Args.empty() || !IsCipherCommand(Args[0]))
    return UsageError(Err, "Unknown command");
  // Must come before KeyByName and DecryptFromFile, which need the loaded keys.
  LoadCipherKeys(FolderOf(ExecutableFileName()));
  const std::string& Command = Args[0];

  if (Command == "decrypt-file") {
    if (Args.size() != 2)
      return UsageError(Err, "decrypt-file takes one file name");
    std::string Plain, ErrorText;
    if (!DecryptFromFile(Args[1], Plain, ErrorText)) {
      // The file could be read but not deciphered: the cipher knows why.
      const std::string Reason = CryptLastError();
      // The cipher's reason is added only to this one message; with other errors, such as an
      // unreadable file, it would not belong to the failure.
      Err << ErrorText
          << (ErrorText == "Can't decrypt information" && !Reason.empty() ? ": " + Reason : "")
          << '\n';
      return 1;
    }
    Out << Plain << '\n';
    return 0;
  }

  // Three words mean the text comes from In, four that it is the last word. The size is tested
  // first, so Args[1] exists.
  if ((Args.size() != 3 && Args.size() != 4) || Args[1] != "--key")
    return UsageError(Err, Command + " takes --key, a key name and at most one text");
  std::string Key;
  if (!KeyByName(Args[2], Key))
    return UsageError(Err, "Unknown key name \"" + Args[2] + "\"");
  std::string Text;
  if (Args.size() == 4) {
    Text = Args[3];
    if (Command == "encrypt")
      Err << "kvhost: warning: a text on the command line can be read by every local user while "
             "kvhost runs; give it on standard input instead\n";
  } else {
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    // One line end goes, in this order, so that both "abc\n" and "abc\r\n" become "abc"; "abc\n\n"
    // keeps its first break.
    if (!Text.empty() && Text.back() == '\n')
      Text.pop_back();
    if (!Text.empty() && Text.back() == '\r')
      Text.pop_back();
  }
  std::string Result;
  if (Command == "encrypt") {
    if (!EncryptText(Text, Result, Key)) {
      Err << "Can't encrypt information: " << CryptLastError() << '\n';
      return 1;
    }
  } else if (!DecryptText(Text, Result, Key)) {
    // Out is written only after success, so a failure leaves it empty.
    Err << "Can't decrypt information: " << CryptLastError() << '\n';
    return 1;
  }
  Out << Result << '\n';
  return 0;
}
