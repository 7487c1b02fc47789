/*
 * Pins down the exact limits of the basic text helpers: trimming, ASCII case, reading whole
 * numbers, splitting and replacing. Each test is a table of inputs with expected results, or a few
 * direct calls, and the tables concentrate on the edges, such as empty text, embedded zero
 * characters, UTF-8 bytes and the ends of the int range. Both number readers go through one shared
 * checker, which also verifies that a failed read leaves the caller's value alone.
 */
#include "uText.h"

#include <climits>
#include <optional>

#include <gtest/gtest.h>

using TList = std::vector<std::string>;

// Codes 0 to 32 are cut from both ends and nothing else is, so the tab inside "a\tb" and the
// character 0x7F stay. The explicit length of 4 is needed because a plain literal would end at its
// first zero character.
TEST(Text, TrimCutsControlsAndSpacesOnly) {
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {std::string("\0 a\0", 4), "a"},
      {"\x01\x1f"
       "a b\x0b\x0c",
       "a b"},
      {" \ta\tb ", "a\tb"},
      // Bytes above 127 are text (UTF-8, a no-break space of another code page), never blanks.
      {"\xA0x\xA0", "\xA0x\xA0"},
      {" \xC3\xA9 ", "\xC3\xA9"},
      {"\x7F", "\x7F"},
  };
  for (const auto& [Text, Trimmed] : Cases)
    EXPECT_EQ(Trim(Text), Trimmed) << '"' << Text << '"';
}

// Only a to z and A to Z are paired. "@" and "`" also differ by 32, so a comparison that merely
// ignored that bit would wrongly call them the same.
TEST(Text, UpperCaseAndSameTextTouchAsciiLettersOnly) {
  EXPECT_EQ(UpperCase("az AZ 09 @[`{ _"), "AZ AZ 09 @[`{ _");
  EXPECT_EQ(UpperCase("gr\xC3\xBC\xC3\x9F"
                      "e \xC3\xA9"),
            "GR\xC3\xBC\xC3\x9F"
            "E \xC3\xA9");
  EXPECT_EQ(UpperCase(""), "");

  const struct {
    std::string A, B;
    bool Same;
  } Cases[] = {
      {"", "", true},
      {"TaskFolder", "TASKFOLDER", true},
      {"param000a", "PARAM000A", true},
      {"a", "ab", false},
      {"ab", "a", false},
      {"", "a", false},
      // Characters 32 apart that are not a letter pair.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      // Non-ASCII letters are compared as bytes: é is not É.
      {"\xC3\xA9", "\xC3\x89", false},
      {"\xC3\xA9", "\xC3\xA9", true},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), "A", false},
  };
  // Each pair is compared in both orders, so that a shorter text is tried on either side and a
  // common beginning is not enough.
  for (const auto& C : Cases) {
    EXPECT_EQ(SameText(C.A, C.B), C.Same) << C.A << " ~ " << C.B;
    EXPECT_EQ(SameText(C.B, C.A), C.Same) << C.B << " ~ " << C.A;
  }
}

// std::nullopt: not a number, the value given stays as it was.
struct TNumberCase {
  std::string Text;
  std::optional<int> Value;
};

// Runs one reader over a table and checks the returned flag and the stored value together, for
// accepted and refused texts alike.
void ExpectNumbers(bool (*Read)(const std::string&, int&), const std::vector<TNumberCase>& Cases) {
  for (const auto& C : Cases) {
    SCOPED_TRACE("'" + C.Text + "'");
    // No accepted text in the tables reads as 12345, so finding it afterwards proves that the
    // reader stored nothing.
    int Value = 12345;
    EXPECT_EQ(Read(C.Text, Value), C.Value.has_value());
    EXPECT_EQ(Value, C.Value.value_or(12345));
  }
}

// At most one sign, then decimal digits up to the very end of the text. 2147483648 is refused and
// does not wrap round, and "1", a zero character and "2" are refused as well, so reading may not
// simply stop at the zero.
TEST(Text, TryStrToIntTakesTheWholeTextAsOneDecimalNumber) {
  ExpectNumbers(TryStrToInt, {
                                 {"0", 0},
                                 {"42", 42},
                                 {"007", 7},
                                 {"+7", 7},
                                 {"-7", -7},
                                 {"-0", 0},
                                 {"2147483647", INT_MAX},
                                 {"-2147483648", INT_MIN},
                                 {"2147483648", std::nullopt},
                                 {"-2147483649", std::nullopt},
                                 {"99999999999999999999", std::nullopt},
                                 {"", std::nullopt},
                                 {"+", std::nullopt},
                                 {"-", std::nullopt},
                                 {"+-1", std::nullopt},
                                 {"-+1", std::nullopt},
                                 {"++1", std::nullopt},
                                 {"--1", std::nullopt},
                                 {" 1", std::nullopt},
                                 {"\t1", std::nullopt},
                                 {"1 ", std::nullopt},
                                 {"1\n", std::nullopt},
                                 {"12x", std::nullopt},
                                 {"1.5", std::nullopt},
                                 {"1e3", std::nullopt},
                                 {"0x10", std::nullopt},
                                 {"$10", std::nullopt},
                                 {std::string("1\0"
                                              "2",
                                              3),
                                  std::nullopt},
                                 {"\xD9\xA3", std::nullopt}, // an Arabic-Indic digit three
                             });
}

// The default covers every kind of refusal: a second sign, a leading blank, empty text and a
// number one above the int range.
TEST(Text, StrToIntDefGivesTheDefaultForWhatIsNotANumber) {
  EXPECT_EQ(StrToIntDef("-12", 5), -12);
  EXPECT_EQ(StrToIntDef("+-12", 5), 5);
  EXPECT_EQ(StrToIntDef(" 12", 5), 5);
  EXPECT_EQ(StrToIntDef("", -1), -1);
  EXPECT_EQ(StrToIntDef("2147483648", -1), -1);
}

// Unlike the strict reader, this one skips leading blanks and tabs and takes "$" after the sign as
// hexadecimal. The sign counts for the range: "-$80000000" is exactly INT_MIN, while "$80000000"
// would be 2147483648 and is refused. Trailing blanks and a leading line break remain errors.
TEST(Text, TryStrToIntLenientReadsTypedNumbers) {
  ExpectNumbers(TryStrToIntLenient, {
                                        {"37", 37},
                                        {"  42", 42},
                                        {"\t \t-5", -5},
                                        {"+8", 8},
                                        {"$1F", 31},
                                        {"$1f", 31},
                                        {"-$10", -16},
                                        {"$7FFFFFFF", INT_MAX},
                                        {"2147483647", INT_MAX},
                                        {"-2147483648", INT_MIN},
                                        {"-$80000000", INT_MIN},
                                        {"2147483648", std::nullopt},
                                        {"-2147483649", std::nullopt},
                                        {"$80000000", std::nullopt},
                                        {"$100000000", std::nullopt},
                                        {"", std::nullopt},
                                        {"  ", std::nullopt},
                                        {"+", std::nullopt},
                                        {"$", std::nullopt},
                                        {"-$", std::nullopt},
                                        {"$1G", std::nullopt},
                                        {"1F", std::nullopt},
                                        {"0x1F", std::nullopt},
                                        {"5 ", std::nullopt},
                                        {"\n5", std::nullopt},
                                        {"50.5", std::nullopt},
                                        {"+-5", std::nullopt},
                                        {"$-5", std::nullopt},
                                    });
}

// Each separator adds a piece, so "|" gives two empty ones and "a|" ends with an empty one. The
// empty text is the exception and gives no piece at all. Blanks are kept.
TEST(Text, SplitStrictKeepsEveryPiece) {
  const std::pair<std::string, TList> Cases[] = {
      {"", {}},          {"a", {"a"}},
      {"|", {"", ""}},   {"a||b", {"a", "", "b"}},
      {"a|", {"a", ""}}, {" a | b ", {" a ", " b "}},
  };
  for (const auto& [Text, Pieces] : Cases)
    EXPECT_EQ(SplitStrict(Text, '|'), Pieces) << Text;
}

// The search goes on behind the inserted text. "aaa" with "a" made "aa" gives six letters and
// ends, and "aaaa" with "aa" made "a" gives "aa", which is not reduced again. An empty search text
// changes nothing.
TEST(Text, ReplaceAllReplacesWithoutRescanning) {
  const struct {
    std::string Text, From, To, Result;
  } Cases[] = {
      {"a-b-c", "-", ": ", "a: b: c"}, {"aaa", "a", "aa", "aaaaaa"}, {"aaaa", "aa", "a", "aa"},
      {"abc", "", "x", "abc"},         {"", "a", "b", ""},           {"abc", "abc", "", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ReplaceAll(C.Text, C.From, C.To), C.Result) << C.Text;
}
