/*
 * Checks the conversions between bytes, text and streams: Base64, CRC-32, saving and loading
 * texts, and UTF-8 to UTF-16 and back. Expected values are mostly written out as bytes, so a
 * change of byte order or of the replacement for broken input shows up at once. TMemoryStream ties
 * the parts together: its position decides where reading and writing start and moves along with
 * them, which is why tests set it before a call and often check it afterwards.
 */
#include "CRCCore.h"
#include "uBase64ConverterXE.h"
#include "uCRCFunctions.h"
#include "uSaveLoad.h"
#include "uWideText.h"

#include <gtest/gtest.h>

namespace {

// Copies by length, so zero bytes inside the text survive.
TBytes BytesOf(const std::string& Text) {
  return TBytes(Text.begin(), Text.end());
}

} // namespace

TEST(Base64, KnownVectorsBothWays) {
  // The last vector holds a zero byte, so its length of 4 is given explicitly; a plain literal
  // would end there. Its leading FF FE also yields "/", the last character of the alphabet.
  const std::pair<std::string, std::string> Vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {std::string("\xff\xfe\0?", 4), "//4APw=="},
  };
  for (const auto& [Plain, Text] : Vectors) {
    EXPECT_EQ(BytesToBase64(BytesOf(Plain)), Text) << Plain;
    EXPECT_EQ(Base64ToBytes(Text), BytesOf(Plain)) << Text;
  }
}

TEST(Base64, DecoderStopsAtTheFirstCharacterOutsideTheAlphabet) {
  // The plain decoder never refuses: it returns the bytes it got up to the stop. In "YW=j" the two
  // letters carry 12 bits, enough for the single byte "a".
  const std::pair<const char*, const char*> Cases[] = {
      {"YWJj!!!!", "abc"},   // the rest is not decoded
      {"YW=j", "a"},         // the first "=" ends decoding even mid-text
      {"YWJjZA", "abc"},     // no more than 3 bytes per whole group of four
      {"Y", ""},             // too short to hold a byte
      {"YT=", ""},           // shorter than a group, yet filled
      {"==", ""},            // nothing but fill
      {"YWJj\nZGVm", "abc"}, // Base64ToBytes itself does not skip line breaks
      {"=", ""},             // shorter than its own fill
      {"==", ""},
      {"A=", ""},
  };
  for (const auto& [Text, Plain] : Cases)
    EXPECT_EQ(Base64ToBytes(Text), BytesOf(Plain)) << Text;
}

TEST(Base64, MalformedTextComesWithAReason) {
  // A wrong length is the reason given for "==" and "A=". "YW=j" has a proper length, so there the
  // misplaced "=" is what gets reported.
  const std::pair<const char*, const char*> Cases[] = {
      {"=", "multiple of four"},
      {"A=", "multiple of four"},
      {"Zm9v!mFy", "outside the alphabet"},
      {"YW=j", "outside the alphabet"},
      {"==", "multiple of four"},
  };
  for (const auto& [Text, Reason] : Cases) {
    std::string Error;
    Base64ToBytes(Text, Error);
    EXPECT_NE(Error.find(Reason), std::string::npos) << Text << ": " << Error;
  }
  // A successful call clears the old reason, so callers may test the text for being empty.
  std::string Error = "stale";
  EXPECT_EQ(Base64ToBytes("Zm8=", Error), BytesOf("fo"));
  EXPECT_EQ(Error, "");
}

TEST(Base64, StreamFormSkipsBlanksAndRefusesMalformedText) {
  TMemoryStream Stream(TBytes{'<'});
  // Writing starts behind the "<", which must still be there afterwards.
  Stream.SetPosition(1);
  ASSERT_TRUE(Base64ToStream(" Zm9v\r\nYmFy\t", Stream));
  EXPECT_EQ(Stream.Bytes(), BytesOf("<foobar"));
  ASSERT_TRUE(Base64ToStream(" \r\n", Stream)); // empty: no bytes
  // Refused text leaves the stream as it was, even when its beginning is good: "Zm9v!mFy" could
  // give "foo" from its first group, but nothing is written.
  for (const char* Bad : {"Zm9vYmF", "Zm9v!mFy", "Zm=vYmFy", "Zm9vY===", "Zm9vYmF\xc3\xa9"}) {
    EXPECT_FALSE(Base64ToStream(Bad, Stream)) << Bad;
    EXPECT_EQ(Stream.Bytes(), BytesOf("<foobar")) << Bad;
  }
  // Encoding also begins at the position, so the "<" is left out, and it reads through to the end.
  Stream.SetPosition(1);
  EXPECT_EQ(StreamToBase64(Stream), "Zm9vYmFy");
  EXPECT_EQ(Stream.Position(), Stream.Size());
}

TEST(CRC32, CheckValueInOneCallAndInPieces) {
  const std::string Check = "123456789";
  EXPECT_EQ(CRC32Update(0, Check.data(), Check.size()), 0xCBF43926u);
  // A null pointer gives the starting value 0 whatever CRC is passed in, as the last check shows
  // with 0x12345678. An empty piece with a real pointer, like the second one below, keeps the
  // running value instead.
  uint32_t CRC = CRC32Update(0, nullptr, 0);
  EXPECT_EQ(CRC, 0u);
  for (const auto& Piece :
       {std::string("1"), std::string(), std::string("2345"), std::string("678"), std::string("9")})
    CRC = CRC32Update(CRC, Piece.data(), Piece.size());
  EXPECT_EQ(CRC, 0xCBF43926u);
  EXPECT_EQ(CRC32Update(0x12345678, nullptr, 0), 0u);
}

TEST(CRC32, StreamFromItsPositionInBlocks) {
  TBytes Data(3000);
  for (size_t i = 0; i < Data.size(); ++i)
    Data[i] = static_cast<uint8_t>(i * 7);
  TMemoryStream Stream(Data);
  Stream.SetPosition(5);
  // Only the 2995 bytes from position 5 onwards count.
  EXPECT_EQ(StreamCRC32(Stream), CRC32Update(0, Data.data() + 5, Data.size() - 5));
  EXPECT_EQ(Stream.Position(), Data.size());
  EXPECT_EQ(StreamCRC32(Stream), 0u); // nothing left
}

TEST(SaveLoad, TextsThroughStreams) {
  TMemoryStream Stream;
  ASSERT_TRUE(SaveTextToStream("Aé😀", Stream));
  // Two bytes per UTF-16 unit, low byte first and without a byte order mark. The emoji U+1F600
  // takes the surrogate pair D83D DE00, stored as 3D D8 00 DE.
  EXPECT_EQ(Stream.Bytes(), (TBytes{'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE}));
  Stream.SetPosition(0);
  EXPECT_EQ(LoadTextFromStream(Stream), "Aé😀");
  EXPECT_EQ(LoadTextFromStream(Stream), ""); // at the end
  ASSERT_TRUE(SaveAnsiToStream("xy", Stream));
  // The load left the position at the end, so the 2 single-byte characters follow the 8 bytes
  // already there.
  EXPECT_EQ(Stream.Size(), 10u);

  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::string Text;
  } Cases[] = {
      {"odd length: the lone byte is a low byte", {'h', 0, 'i'}, "hi"},
      {"zero character ends the text", {'a', 0, 0, 0, 'b', 0}, "a"},
      {"zero high byte is no zero character", {0x00, 0x04, 'z', 0}, "\xd0\x80z"},
      {"lone surrogate", {0x3D, 0xD8, 'x', 0}, "\xef\xbf\xbdx"},
  };
  for (const auto& Case : Cases) {
    TMemoryStream Loaded(Case.Bytes);
    EXPECT_EQ(LoadTextFromStream(Loaded), Case.Text) << Case.Name;
  }
  TMemoryStream Ansi(TBytes{'o', 'k', 0, 'n', 'o'});
  EXPECT_EQ(LoadAnsiFromStream(Ansi), "ok");
  // The text ends at the zero byte, but the stream is consumed to its end.
  EXPECT_EQ(Ansi.Position(), 5u);
}

TEST(SaveLoad, StreamReadsAndWritesAtItsPosition) {
  TMemoryStream Stream(TBytes{1, 2, 3, 4});
  Stream.SetPosition(2);
  const uint8_t More[] = {9, 9, 9};
  ASSERT_TRUE(Stream.Write(More, 3));
  // Writing 3 bytes at position 2 of 4 overwrites two and lengthens the stream by one.
  EXPECT_EQ(Stream.Bytes(), (TBytes{1, 2, 9, 9, 9}));
  Stream.SetPosition(100);
  // A position past the end is cut back to the size.
  EXPECT_EQ(Stream.Position(), 5u);
  uint8_t Buffer[8];
  EXPECT_EQ(Stream.Read(Buffer, sizeof Buffer), 0u);
  Stream.SetPosition(3);
  EXPECT_EQ(Stream.Read(Buffer, sizeof Buffer), 2u);
}

TEST(WideText, ConversionsKeepEveryCharacterAndMarkBrokenOnes) {
  const std::string Texts[] = {"", "plain", "Grüße Привет 日本 😀🎉"};
  for (const auto& Text : Texts)
    EXPECT_EQ(Utf8FromWide(WideFromUtf8(Text)), Text);
  EXPECT_EQ(WideFromUtf8("😀"), u"\U0001F600");
  // Length counts UTF-16 units, not characters: 1 + 2 + 1.
  EXPECT_EQ(WideLength("a😀é"), 4u);

  // Each byte that cannot be used gets a replacement character of its own, so the three bytes of
  // an encoded surrogate give three, and decoding goes on with the next good byte.
  const std::pair<std::string, std::u16string> Broken[] = {
      {"a\xff"
       "b",
       u"a\uFFFDb"},                           // a byte that starts nothing
      {"\xc3", u"\uFFFD"},                     // cut short at the end
      {"\xc0\xaf", u"\uFFFD\uFFFD"},           // overlong form of "/"
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
      {"\xe2\x82x", u"\uFFFD\uFFFDx"},         // missing continuation
  };
  for (const auto& [Utf8, Wide] : Broken)
    EXPECT_EQ(WideFromUtf8(Utf8), Wide);
  EXPECT_EQ(Utf8FromWide(u"x\xD800y\xDC00"), "x\xef\xbf\xbdy\xef\xbf\xbd");
  EXPECT_EQ(Utf8FromWidePtr(nullptr), "");
  EXPECT_EQ(Utf8FromWidePtr(u"Done"), "Done");
}
