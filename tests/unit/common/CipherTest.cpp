/*
 * Pins down the cipher's format and its behaviour on failure, both through the public functions
 * and with containers built by hand. A container holds four CRC bytes, two pad lengths, a front
 * pad, the payload and an end pad; it is compressed, loses the two-byte zlib head, is XORed with
 * the repeated key and becomes Base64. CipherOfContainer and WithCRC follow that path, so tests
 * can also feed in malformed containers. Outputs often start with a known value, which shows
 * whether a failed call touched them. The keys are shared by the whole program, and the last test
 * changes them and sets them back.
 */
#include "uBase64ConverterXE.h"
#include "uCipherKeys.h"
#include "uSimpleCrypt.h"

#include "uTempFolder.h"
#include "uTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> AllKeys() {
  return {ExchangeKey(), LogonKey(), ParameterKey()};
}

// Uses EXPECT because ASSERT works only in functions that return nothing; a failure still counts
// against the calling test.
std::string Encrypted(const std::string& Plain, const std::string& Key) {
  std::string Text;
  EXPECT_TRUE(EncryptText(Plain, Text, Key));
  return Text;
}

// Cipher text of a container made here by the rules, so that malformed containers can be tried.
std::string CipherOfContainer(const TBytes& Container, const std::string& Key) {
  // An upper limit for the compressed size; compress2 replaces it with the real one.
  uLongf Size = compressBound(Container.size());
  TBytes Compressed(Size);
  EXPECT_EQ(compress2(Compressed.data(), &Size, Container.data(), Container.size(), 1), Z_OK);
  // Leaves out the two head bytes and stops at the real size, not at the limit. The checksum that
  // ends a zlib stream stays in.
  TBytes Cipher(Compressed.begin() + 2, Compressed.begin() + Size);
  for (size_t i = 0; i < Cipher.size(); ++i)
    Cipher[i] ^= static_cast<uint8_t>(Key[i % Key.size()]);
  return BytesToBase64(Cipher);
}

// The CRC covers everything behind its own four bytes, the pad lengths and pads included. The
// container must already have room for it, so at least four bytes.
TBytes WithCRC(TBytes Container) {
  const uint32_t CRC = static_cast<uint32_t>(crc32(0, Container.data() + 4, Container.size() - 4));
  // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i)
    Container[i] = static_cast<uint8_t>(CRC >> (8 * i));
  return Container;
}

} // namespace

TEST(Cipher, RoundTripsEveryKindOfTextUnderEveryKey) {
  // An empty text, characters that take two UTF-16 units, the three kinds of line end, a control
  // character and a text far longer than a key.
  const std::string Texts[] = {
      "",
      "GETHTML -1",
      "Grüße, Привет, 日本語 and 😀 outside the single-byte code page",
      "line one\r\nline two\nline three\rlast\r\n",
      "tab\there, zero-free but \x01 control",
      std::string(100000, 'x') + "end",
  };
  for (const auto& Key : AllKeys())
    for (const auto& Plain : Texts) {
      const std::string Text = Encrypted(Plain, Key);
      // The cipher text is one unbroken run of Base64, without spaces or line breaks.
      EXPECT_EQ(Text.find_first_not_of(
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                std::string::npos);
      // Filled beforehand, so that the empty text has to be written and can't pass by leaving Back
      // alone.
      std::string Back = "untouched";
      ASSERT_TRUE(DecryptText(Text, Back, Key)) << CryptLastError();
      EXPECT_EQ(Back, Plain);
    }
}

// Equal texts must not be recognisable by equal cipher texts, yet both have to decipher to the
// same text.
TEST(Cipher, SameTextTwiceGivesDifferentCipherTexts) {
  const std::string A = Encrypted("password123", ParameterKey());
  const std::string B = Encrypted("password123", ParameterKey());
  EXPECT_NE(A, B);
  std::string PlainA, PlainB;
  ASSERT_TRUE(DecryptText(A, PlainA, ParameterKey()));
  ASSERT_TRUE(DecryptText(B, PlainB, ParameterKey()));
  EXPECT_EQ(PlainA, "password123");
  EXPECT_EQ(PlainB, "password123");
}

TEST(Cipher, WhitespaceInsideBase64IsIgnored) {
  const std::string Text = Encrypted("SETFORMELEMENT -1,login,user,0,0,jane", ExchangeKey());
  std::string Spread;
  // Puts one whitespace character, in turn space, tab, CR and LF, behind each Base64 character and
  // an extra CRLF behind every seventh, so no group of four stays together.
  for (size_t i = 0; i < Text.size(); ++i) {
    Spread += Text[i];
    Spread += " \t\r\n"[i % 4];
    if (i % 7 == 0)
      Spread += "\r\n";
  }
  std::string Plain;
  ASSERT_TRUE(DecryptText("  \n" + Spread, Plain, ExchangeKey())) << CryptLastError();
  EXPECT_EQ(Plain, "SETFORMELEMENT -1,login,user,0,0,jane");
}

TEST(Cipher, BadInputFailsAndLeavesThePlainTextAlone) {
  const std::string Good = Encrypted("secret text", ExchangeKey());
  std::string Corner = Good; // a data character changed, still valid Base64
  // 'A' becomes 'B' and anything else becomes 'A', so the character surely changes.
  Corner[Corner.size() / 2] = Corner[Corner.size() / 2] == 'A' ? 'B' : 'A';
  // The cut to a multiple of four keeps whole Base64 groups: 60 characters give 60 / 8 * 4 = 28,
  // which still decodes but holds an incomplete stream. Taking off three characters breaks a group
  // instead.
  struct TCase {
    const char* Name;
    std::string Text, Key;
  } Cases[] = {
      {"wrong key", Good, LogonKey()},
      {"key one character short", Good, ExchangeKey().substr(1)},
      {"empty key", Good, ""},
      {"damaged", Corner, ExchangeKey()},
      {"truncated to a multiple of four", Good.substr(0, Good.size() / 8 * 4), ExchangeKey()},
      {"truncated mid-group", Good.substr(0, Good.size() - 3), ExchangeKey()},
      {"trailing bytes added", Good.substr(0, Good.size() - Good.size() % 4) + "QUJD",
       ExchangeKey()},
      {"not Base64 at all", "this is plain text!", ExchangeKey()},
      {"Base64 but not a cipher", "SGVsbG8gd29ybGQ=", ExchangeKey()},
      {"empty", "", ExchangeKey()},
      {"only whitespace", " \r\n\t ", ExchangeKey()},
      {"non-ASCII inside", Good.substr(0, 8) + "é" + Good.substr(8), ExchangeKey()},
  };
  for (const auto& Case : Cases) {
    // Set anew for each case, so that one case can't hide what another wrote.
    std::string Plain = "untouched";
    EXPECT_FALSE(DecryptText(Case.Text, Plain, Case.Key)) << Case.Name;
    EXPECT_EQ(Plain, "untouched") << Case.Name;
    EXPECT_FALSE(CryptLastError().empty()) << Case.Name;
    EXPECT_EQ(CryptLastError().find(ExchangeKey()), std::string::npos);
  }
}

TEST(Cipher, DamageNeverYieldsAnotherText) {
  // Some changes leave the inflated bytes as they were (a match copied from another place that
  // holds the same bytes, the unused bits of the last deflate byte); those may decipher, but
  // only to the original text. Every other change must fail.
  const std::string Original = "OPEN http://127.0.0.1/form.html";
  const std::string Good = Encrypted(Original, LogonKey());
  int Refused = 0, Tried = 0;
  // Stops at the padding, which carries no data.
  for (size_t i = 0; i < Good.size() && Good[i] != '='; ++i)
    for (const char Replacement : std::string("AZaz09+/")) {
      // The same character is no damage and must not count as a try.
      if (Replacement == Good[i])
        continue;
      std::string Damaged = Good;
      Damaged[i] = Replacement;
      std::string Plain = "untouched";
      ++Tried;
      if (DecryptText(Damaged, Plain, LogonKey()))
        EXPECT_EQ(Plain, Original) << "position " << i;
      else
        ++Refused;
    }
  // Harmless changes have to be rare: of 400 tries at least 361 must be refused.
  EXPECT_GT(Refused, Tried * 9 / 10);
}

TEST(Cipher, EmptyKeyEncryptsNothing) {
  std::string Text = "untouched";
  EXPECT_FALSE(EncryptText("abc", Text, ""));
  EXPECT_EQ(Text, "untouched");
  // Starts with bytes in it, to show that a refused call neither clears the target nor appends to
  // it.
  TBytes Dest = {1, 2, 3};
  EXPECT_FALSE(EncryptBytes({4, 5, 6}, Dest, ""));
  EXPECT_EQ(Dest, (TBytes{1, 2, 3}));
}

TEST(Cipher, MalformedContainersAreRefused) {
  const std::string Key = ExchangeKey();
  // Bytes 0 to 3 are the CRC, 4 and 5 the pad lengths. The third case claims 5 + 5 pad bytes where
  // only 3 follow, with a correct CRC, so only the length check can refuse it. The fourth has
  // fitting lengths, so only the CRC can.
  struct TCase {
    const char* Name;
    TBytes Container;
  } Cases[] = {
      {"shorter than its head", {1, 2, 3}},
      {"no bytes at all", {}},
      {"pads longer than the container", WithCRC({0, 0, 0, 0, 5, 5, 'a', 'b', 'c'})},
      {"CRC of other bytes", {0, 0, 0, 0, 0, 0, 'h', 0, 'i', 0}},
  };
  for (const auto& Case : Cases) {
    std::string Plain = "untouched";
    EXPECT_FALSE(DecryptText(CipherOfContainer(Case.Container, Key), Plain, Key)) << Case.Name;
    EXPECT_EQ(Plain, "untouched") << Case.Name;
  }
  // The same construction with a sound container deciphers, so the refusals above are real.
  std::string Plain;
  // Pads of 1 and 2 bytes: '#' lies in front, 'x' and 'y' behind, and the four bytes between them
  // are "hi" in UTF-16.
  EXPECT_TRUE(DecryptText(
      CipherOfContainer(WithCRC({0, 0, 0, 0, 1, 2, '#', 'h', 0, 'i', 0, 'x', 'y'}), Key), Plain,
      Key));
  EXPECT_EQ(Plain, "hi");
}

TEST(Cipher, PayloadReadsAsTextWhereverThePadsPutIt) {
  const std::string Key = ParameterKey();
  // The payload is UTF-16 with the low byte first. A front pad of 1 makes it start at offset 7, so
  // the reader can't count on an even position. A lone last byte is taken as a character whose
  // high byte is zero: 'h' 0 'i' reads "hi". In the last case the text stops at the zero
  // character, before 'b'.
  struct TCase {
    const char* Name;
    TBytes Container;
    const char* Plain;
  } Cases[] = {
      {"no pads", WithCRC({0, 0, 0, 0, 0, 0, 'h', 0, 'i', 0}), "hi"},
      {"after an odd pad", WithCRC({0, 0, 0, 0, 1, 0, '#', 'h', 0, 'i', 0}), "hi"},
      {"a lone last byte", WithCRC({0, 0, 0, 0, 0, 1, 'h', 0, 'i', '#'}), "hi"},
      {"odd pad and lone byte", WithCRC({0, 0, 0, 0, 3, 0, '#', '#', '#', 'o', 0, 'k'}), "ok"},
      {"a zero character ends it", WithCRC({0, 0, 0, 0, 2, 0, '#', '#', 'a', 0, 0, 0, 'b', 0}),
       "a"},
  };
  for (const auto& Case : Cases) {
    std::string Plain = "untouched";
    ASSERT_TRUE(DecryptText(CipherOfContainer(Case.Container, Key), Plain, Key)) << Case.Name;
    EXPECT_EQ(Plain, Case.Plain) << Case.Name;
  }
}

TEST(Cipher, CipherBytesAreTheXoredZlibStreamWithoutItsHead) {
  const std::string Key = LogonKey();
  TBytes Cipher;
  ASSERT_TRUE(EncryptBytes({'p', 'a', 'y'}, Cipher, Key));
  // uncompress needs the two head bytes that the cipher leaves out. This pair is a valid head,
  // since 0x7801 = 30721 is divisible by 31, as zlib demands.
  TBytes Stream = {0x78, 0x01};
  for (size_t i = 0; i < Cipher.size(); ++i)
    Stream.push_back(Cipher[i] ^ static_cast<uint8_t>(Key[i % Key.size()]));
  // Large enough: with pads of at most 49 bytes the container has 6 + 49 + 3 + 49 = 107 at most.
  TBytes Container(200);
  uLongf Size = Container.size();
  ASSERT_EQ(uncompress(Container.data(), &Size, Stream.data(), Stream.size()), Z_OK);
  Container.resize(Size);
  // Six head bytes and three of payload are the least there can be; this has to hold before bytes
  // 4 and 5 are read.
  ASSERT_GE(Container.size(), 9u);
  const size_t L1 = Container[4], L2 = Container[5];
  EXPECT_LE(L1, 49u);
  EXPECT_LE(L2, 49u);
  // With pads of 10 and 20 the size is 6 + 10 + 3 + 20 = 39 and the payload takes bytes 16 to 18.
  ASSERT_EQ(Container.size(), 6 + L1 + 3 + L2);
  EXPECT_EQ(TBytes(Container.begin() + 6 + L1, Container.begin() + 9 + L1),
            (TBytes{'p', 'a', 'y'}));
  // WithCRC computes the CRC afresh in a copy, so the two are equal only if the stored one was
  // right.
  EXPECT_EQ(WithCRC(Container), Container);
}

TEST(Cipher, BytesAndStreamsAppendAndWriteNothingOnFailure) {
  const std::string Key = ParameterKey();
  TBytes Cipher;
  ASSERT_TRUE(EncryptBytes({9, 8, 7}, Cipher, Key));
  // The byte already there must stay in front of the deciphered ones.
  TBytes Dest = {1};
  ASSERT_TRUE(DecryptBytes(Cipher, Dest, Key));
  EXPECT_EQ(Dest, (TBytes{1, 9, 8, 7}));
  EXPECT_FALSE(DecryptBytes(Cipher, Dest, LogonKey()));
  EXPECT_EQ(Dest, (TBytes{1, 9, 8, 7}));

  TMemoryStream Source(TBytes{0, 0, 5, 6});
  Source.SetPosition(2); // only the rest of the source is enciphered
  TMemoryStream CipherStream;
  ASSERT_TRUE(EncryptStream(Source, CipherStream, Key));
  TMemoryStream Out(TBytes{42});
  // Behind the 42, so that the deciphered bytes follow it instead of replacing it.
  Out.SetPosition(1);
  // CipherStream is passed on as EncryptStream left it; the caller does not rewind it.
  ASSERT_TRUE(DecryptStream(CipherStream, Out, Key));
  EXPECT_EQ(Out.Bytes(), (TBytes{42, 5, 6}));
  // Valid Base64 for three zero bytes, but no cipher: nothing may reach the stream.
  EXPECT_FALSE(DecryptTextToStream("AAAA", Out, Key));
  EXPECT_EQ(Out.Bytes(), (TBytes{42, 5, 6}));

  // A source positioned at its end, as after writing it, is enciphered whole.
  TMemoryStream Written;
  ASSERT_TRUE(SaveAnsiToStream("whole", Written));
  std::string Text;
  ASSERT_TRUE(EncryptStreamToText(Written, Text, Key));
  TMemoryStream Whole;
  ASSERT_TRUE(DecryptTextToStream(Text, Whole, Key));
  EXPECT_EQ(Whole.Bytes(), (TBytes{'w', 'h', 'o', 'l', 'e'}));
}

// When the cipher is as long as a multiple of the key, no shorter piece is left at the end: 40
// bytes under a key of 20 are two full pieces. This is the edge where a loop over pieces can go
// one too far or stop too early.
TEST(Cipher, LastPieceExactlyAsLongAsTheKey) {
  // Payload lengths are tried until the cipher bytes are a whole number of key lengths.
  const std::string Key = ExchangeKey();
  int Found = 0;
  // Ends after three hits; the limit of 400 keeps the search finite, because no single length is
  // sure to hit.
  for (int Length = 0; Length < 400 && Found < 3; ++Length) {
    TBytes Payload(static_cast<size_t>(Length));
    // 37 is odd, so the values repeat only after 256 bytes; the payload therefore compresses badly
    // and the cipher grows with Length.
    for (int i = 0; i < Length; ++i)
      Payload[i] = static_cast<uint8_t>(i * 37 + Length);
    TBytes Cipher;
    ASSERT_TRUE(EncryptBytes(Payload, Cipher, Key));
    if (Cipher.size() % Key.size() != 0)
      continue;
    ++Found;
    TBytes Back;
    ASSERT_TRUE(DecryptBytes(Cipher, Back, Key)) << "payload of " << Length;
    EXPECT_EQ(Back, Payload);
  }
  // Without a hit the checks in the loop would not have run, and the test would pass for nothing.
  EXPECT_GT(Found, 0);
}

TEST(CipherFile, WritesUtf16Base64AndReadsItBack) {
  // The command file is replaced whole; an answer file is written in place. Either holds only
  // the last text written, whatever was longer before.
  const struct {
    const char* Name;
    bool (*Write)(const std::string&, const std::string&, std::string&);
  } Writers[] = {{"0000000000000001.cmd.exch", EncryptToFile},
                 {"0000000000000001.7.out.exch", EncryptToNewFile}};
  for (const auto& Writer : Writers) {
    SCOPED_TRACE(Writer.Name);
    TTempFolder Temp;
    const fs::path File = fs::path(Temp.Path()) / Writer.Name;
    std::string Error;
    ASSERT_TRUE(Writer.Write(File.string(), std::string(5000, 'L') + " long first text", Error))
        << Error;
    ASSERT_TRUE(Writer.Write(File.string(), "SUBMITFORM -1,\"login form\"", Error)) << Error;
    const std::string Bytes = ReadWholeFile(File);
    ASSERT_FALSE(Bytes.empty());
    // An even size also keeps Bytes[i + 1] below within the text.
    ASSERT_EQ(Bytes.size() % 2, 0u);
    std::string Narrow;
    // Base64 is plain ASCII, so in UTF-16 with the low byte first each second byte is zero, and
    // dropping those gives the Base64 text back.
    for (size_t i = 0; i < Bytes.size(); i += 2) {
      EXPECT_EQ(Bytes[i + 1], '\0');
      Narrow += Bytes[i];
    }
    std::string Plain;
    ASSERT_TRUE(DecryptText(Narrow, Plain, ExchangeKey()));
    EXPECT_EQ(Plain, "SUBMITFORM -1,\"login form\"");
    // The direct way must agree with the step-by-step reading above.
    ASSERT_TRUE(DecryptFromFile(File.string(), Plain, Error)) << Error;
    EXPECT_EQ(Plain, "SUBMITFORM -1,\"login form\"");
    // Nothing but the file itself is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Temp.Path()), fs::directory_iterator()), 1);
  }
}

TEST(CipherFile, FailuresGiveAClearTextAndNoPlainText) {
  TTempFolder Temp;
  const fs::path Damaged = fs::path(Temp.Path()) / "damaged.out.exch";
  const fs::path Narrow = fs::path(Temp.Path()) / "narrow.out.exch";
  std::string Error;
  ASSERT_TRUE(EncryptToFile(Damaged.string(), "CEFcmd>>>", Error));
  std::string Bytes = ReadWholeFile(Damaged);
  // Half of the file is lost, so the cipher stream in it is incomplete.
  Bytes.resize(Bytes.size() / 2);
  WriteWholeFile(Damaged, Bytes);
  WriteWholeFile(Narrow, Encrypted("CEFcmd>>>", ExchangeKey())); // single-byte, not the file form

  // Error is a piece that the message has to contain, not the whole message.
  struct TCase {
    fs::path File;
    std::string Error;
  } Cases[] = {
      {Damaged, "Can't decrypt information"},
      {Narrow, "Can't decrypt information"},
      {fs::path(Temp.Path()) / "missing.out.exch", "No such file or directory"},
      {Temp.Path(), ""}, // a folder is not a readable file
  };
  for (const auto& Case : Cases) {
    std::string Plain = "untouched";
    // Emptied, so that a message from an earlier case can't pass for this one.
    Error.clear();
    EXPECT_FALSE(DecryptFromFile(Case.File.string(), Plain, Error)) << Case.File;
    EXPECT_EQ(Plain, "untouched");
    EXPECT_FALSE(Error.empty()) << Case.File;
    EXPECT_NE(Error.find(Case.Error), std::string::npos) << Error;
  }

  // Two levels of folders are missing, and neither writer may create them.
  const fs::path NoFolder = fs::path(Temp.Path()) / "no" / "such" / "x.cmd.exch";
  for (auto* Write : {EncryptToFile, EncryptToNewFile}) {
    Error.clear();
    EXPECT_FALSE(Write(NoFolder.string(), "EXIT", Error));
    EXPECT_NE(Error.find("No such file or directory"), std::string::npos) << Error;
    // The message has to name the file, not just the reason.
    EXPECT_NE(Error.find(NoFolder.string()), std::string::npos) << Error;
  }
}

TEST(CipherKeys, ReadFromTheIniFileWithShippedDefaults) {
  TTempFolder Temp;
  // Taken before anything is loaded here: the test needs the keys at their defaults when it
  // starts, and its last load puts them back for tests that run later.
  const std::string Shipped[] = {ExchangeKey(), LogonKey(), ParameterKey()};
  // Written out in full on purpose, since a text enciphered under a default can't be read once
  // that default has changed.
  EXPECT_EQ(Shipped[0], "Tq8#vLm2wPz!Kd4^Hs7x");
  EXPECT_EQ(Shipped[1], "Gm3Rk8pWq2Nd7Ys4Hc9L");
  EXPECT_EQ(Shipped[2], "Wb7&Qe2@Ln9$Xr4%Tj6*Pv1^Kd8(Zs3)");

  WriteWholeFile(fs::path(Temp.Path()) / "CEFConfig.ini",
                 "[cef]\nceftemp=/tmp\n[keys]\nexchange=Local exchange key 01\nlogon=\n");
  // Takes the folder, not the name of the file in it.
  LoadCipherKeys(Temp.Path());
  EXPECT_EQ(ExchangeKey(), "Local exchange key 01");
  EXPECT_EQ(LogonKey(), Shipped[1]);     // empty: the shipped value
  EXPECT_EQ(ParameterKey(), Shipped[2]); // absent: the shipped value

  // The file operations follow the exchange key that is set.
  const std::string File = (fs::path(Temp.Path()) / "a.cmd.exch").string();
  std::string Error, Plain;
  ASSERT_TRUE(EncryptToFile(File, "WINDOWLOCK 1", Error));
  std::string Narrow;
  const std::string Bytes = ReadWholeFile(File);
  // Keeps the low byte of each UTF-16 unit, so DecryptText can be tried with keys named here
  // instead of the one that is set.
  for (size_t i = 0; i < Bytes.size(); i += 2)
    Narrow += Bytes[i];
  EXPECT_TRUE(DecryptText(Narrow, Plain, "Local exchange key 01"));
  EXPECT_FALSE(DecryptText(Narrow, Plain, Shipped[0]));

  // A folder without the file brings back the defaults, also for a key that an earlier load had
  // replaced.
  LoadCipherKeys((fs::path(Temp.Path()) / "elsewhere").string());
  EXPECT_EQ(ExchangeKey(), Shipped[0]);
  // The file was written under the local key, and reading uses the key set now, so it can no
  // longer be opened.
  EXPECT_FALSE(DecryptFromFile(File, Plain, Error));
}
