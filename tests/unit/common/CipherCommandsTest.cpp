/*
 * Runs the cipher commands inside the test program on string streams and checks exit code, output
 * and error text. The code is 0 for success, 1 for input that can't be read or deciphered and 2
 * for wrong usage. RunCommand packs one call into a TRun; the output of an encrypt, less its
 * closing line feed, becomes the input of the next decrypt. ExpectNoKeyIn checks that neither
 * stream shows a key.
 */
#include "uCipherKeys.h"
#include "uSimpleCrypt.h"

#include "../../../src/host/uCipherCommands.h"

#include "uTempFolder.h"
#include "uTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct TRun {
  int Code;
  std::string Out, Err;
};

// Input takes the place of standard input, so a command that reads it meets the end of the text
// instead of waiting at a terminal.
TRun RunCommand(const std::vector<std::string>& Args, const std::string& Input = "") {
  std::istringstream In(Input);
  std::ostringstream Out, Err;
  const int Code = RunCipherCommand(Args, In, Out, Err);
  return {Code, Out.str(), Err.str()};
}

void ExpectNoKeyIn(const TRun& Result) {
  for (const auto& Key : {ExchangeKey(), LogonKey(), ParameterKey()}) {
    EXPECT_EQ(Result.Out.find(Key), std::string::npos);
    EXPECT_EQ(Result.Err.find(Key), std::string::npos);
  }
}

} // namespace

TEST(CipherCommands, EncryptAndDecryptUnderEachKey) {
  for (const std::string KeyName : {"exchange", "logon", "parameter"}) {
    const TRun Encrypted = RunCommand({"encrypt", "--key", KeyName, "Grüße, \"world\""});
    ASSERT_EQ(Encrypted.Code, 0) << Encrypted.Err;
    ASSERT_FALSE(Encrypted.Out.empty());
    EXPECT_EQ(Encrypted.Out.back(), '\n');
    // A text on the command line is visible to every local user: said, not refused.
    EXPECT_NE(Encrypted.Err.find("warning: a text on the command line"), std::string::npos)
        << Encrypted.Err;
    ExpectNoKeyIn(Encrypted);
    const std::string Cipher = Encrypted.Out.substr(0, Encrypted.Out.size() - 1);
    const TRun Decrypted = RunCommand({"decrypt", "--key", KeyName, Cipher});
    EXPECT_EQ(Decrypted.Code, 0) << Decrypted.Err;
    EXPECT_EQ(Decrypted.Out, "Grüße, \"world\"\n");
    // Under another key the same text does not decipher.
    const TRun Wrong =
        RunCommand({"decrypt", "--key", KeyName == "logon" ? "exchange" : "logon", Cipher});
    // The other key is exchange for logon and logon for the other two, so it never is the one that
    // enciphered the text.
    EXPECT_EQ(Wrong.Code, 1);
    EXPECT_TRUE(Wrong.Out.empty());
    EXPECT_NE(Wrong.Err.find("Can't decrypt information"), std::string::npos);
    // The single line feed holds the message to one line.
    EXPECT_EQ(std::count(Wrong.Err.begin(), Wrong.Err.end(), '\n'), 1);
    ExpectNoKeyIn(Wrong);
  }
}

TEST(CipherCommands, TextOnStandardInputStaysOffTheCommandLine) {
  // One closing line end, LF or CRLF, is not part of the text and may be missing, so the three
  // inputs give the same result.
  for (const std::string Input : {"s3cret, \"pw\"\n", "s3cret, \"pw\"\r\n", "s3cret, \"pw\""}) {
    const TRun Encrypted = RunCommand({"encrypt", "--key", "parameter"}, Input);
    ASSERT_EQ(Encrypted.Code, 0) << Encrypted.Err;
    // Unlike a text given as an argument, this one causes no warning.
    EXPECT_TRUE(Encrypted.Err.empty()) << Encrypted.Err;
    ASSERT_FALSE(Encrypted.Out.empty());
    const TRun Decrypted = RunCommand({"decrypt", "--key", "parameter"},
                                      Encrypted.Out.substr(0, Encrypted.Out.size() - 1));
    EXPECT_EQ(Decrypted.Code, 0) << Decrypted.Err;
    EXPECT_EQ(Decrypted.Out, "s3cret, \"pw\"\n");
  }
}

TEST(CipherCommands, DecryptFileReadsAnExchangeFile) {
  TTempFolder Temp;
  std::string Error;
  ASSERT_TRUE(
      EncryptToFile(Temp.File("00000000000000AB.out.exch"), "ERROR|Frame is not found\r\n", Error));
  // No key name is given: the file was written under the exchange key, and the command uses that
  // one.
  const TRun Good = RunCommand({"decrypt-file", Temp.File("00000000000000AB.out.exch")});
  EXPECT_EQ(Good.Code, 0) << Good.Err;
  // The text keeps its own CRLF and the command adds one line feed, hence the two at the end.
  EXPECT_EQ(Good.Out, "ERROR|Frame is not found\r\n\n");

  WriteWholeFile(Temp.File("garbage.exch"), "not a cipher");
  // A file that is missing and one that can't be deciphered fail alike: code 1, no output and one
  // line of explanation.
  for (const std::string& File : {Temp.File("missing.exch"), Temp.File("garbage.exch")}) {
    const TRun Bad = RunCommand({"decrypt-file", File});
    EXPECT_EQ(Bad.Code, 1) << File;
    EXPECT_TRUE(Bad.Out.empty()) << File;
    EXPECT_EQ(std::count(Bad.Err.begin(), Bad.Err.end(), '\n'), 1) << Bad.Err;
  }
}

TEST(CipherCommands, BadUsageIsExplained) {
  // No command, an unknown one, a missing or unknown key name, a surplus text, an unknown option
  // and a wrong number of files. An encrypt with a key but no text is not among them, because it
  // reads standard input.
  const std::vector<std::vector<std::string>> Cases = {
      {},
      {"encipher", "x"},
      {"encrypt"},
      {"encrypt", "TEXT"},
      {"encrypt", "--key", "exchange", "A", "B"},
      {"encrypt", "--key", "secret", "TEXT"},
      {"decrypt", "--key", "logon", "A", "B"},
      {"decrypt", "-k", "logon", "A"},
      {"decrypt-file"},
      {"decrypt-file", "a", "b"},
  };
  for (const auto& Args : Cases) {
    const TRun Result = RunCommand(Args);
    // The first case has no arguments, so Args[0] may not be read for its message.
    EXPECT_EQ(Result.Code, 2) << (Args.empty() ? "" : Args[0]);
    EXPECT_TRUE(Result.Out.empty());
    EXPECT_NE(Result.Err.find("usage: kvhost"), std::string::npos) << Result.Err;
  }
  EXPECT_TRUE(IsCipherCommand("decrypt-file"));
  EXPECT_FALSE(IsCipherCommand("run"));
}
