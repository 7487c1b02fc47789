#include "uEscapeText.h"

#include <gtest/gtest.h>

TEST(EscapeText, NothingATerminalObeysSurvives) {
  const struct {
    std::string Text, Shown;
  } Cases[] = {
      {"plain, tab\tand \\ backslash", "plain, tab\tand \\ backslash"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"}, // ordinary letters stay
      {"\x1b]0;title\x07\x1b[2J", "\\x1B]0;title\\x07\\x1B[2J"},
      {"line\r\nStep 1/1: OK", "line\\x0D\\x0AStep 1/1: OK"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\u009B31m"},
      // Right-to-left override and its kin turn what follows around on the screen.
      {"file\xe2\x80\xaegnp.exe", "file\\u202Egnp.exe"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c\xe2\x81\xa6\xe2\x81\xa9",
       "\\u200E\\u200F\\u061C\\u2066\\u2069"},
      // Line and paragraph separators start lines of their own in some terminals and viewers.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9"
       "c",
       "a\\u2028b\\u2029c"},
      // Neighbours of those characters are text.
      {"\xe2\x80\x94 \xe2\x80\xb0 \xe2\x81\xb0", "\xe2\x80\x94 \xe2\x80\xb0 \xe2\x81\xb0"},
      {"cut \xe2\x80", "cut \xe2\x80"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(EscapeControls(Case.Text), Case.Shown) << Case.Shown;
}
