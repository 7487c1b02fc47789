#pragma once
// How text from outside (pages, servers, the browser program) is shown on a terminal or in a
// log: nothing in it can move the cursor, clear the screen, set a window title, start a line of
// its own or turn the order of the characters that follow it around.
#include <string>

// Text (UTF-8) with every control character but the tab written as \xHH (C0 and DEL) or \u00HH
// (C1), and the line and paragraph separators (U+2028, U+2029) and the direction controls
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \uHHHH. A backslash stays as
// it is.
std::string EscapeControls(const std::string& Text);
