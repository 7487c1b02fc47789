#pragma once
// The page scripts of Helmview: filling the script templates (resources ":/scripts/<NAME>.js")
// for the commands that run in the page, and turning a script's result message into an answer.
// Every name and value that comes from a task reaches a script only inside a string literal
// built by ScriptLiteral, so no text can end its literal and run as code.
#include <string>

// The script for a command that runs in the page; false when the word has none (or, in a
// broken build, its template resource is missing).
// Word: GETHTML, GETTEXT, GETLINKS, GETFORMS, FRAMECOUNT, SELECTOPT, SETFORMELEMENT,
// SUBMITFORM, BUTTONCLICK, LINKCLICK; Params: the parameter text as sent after the word.
bool BuildPageScript(const std::string& Word, const std::string& Params, std::string& Script);

// The child frame a command's script works in (window.frames[n]), or -1 for the page itself
// and for a command that names no frame.
int CommandFrame(const std::string& Word, const std::string& Params);
// The script of the same command as that frame runs it on its own document: a frame of another
// origin cannot be reached from the page, only from a script inside it.
bool BuildFrameOwnScript(const std::string& Word, const std::string& Params, std::string& Script);

// For a page script's result message: the answer code and the pending result text
// (line breaks normalised for gethtml/gettext); false for an unknown tag.
bool TranslateScriptResult(const std::string& Tag, const std::string& Result, int& AnswerCode,
                           std::string& PendingResult);

// Text (UTF-8) written as a double-quoted script string literal that yields exactly Text.
// Besides backslash, double quote, CR and LF it escapes every other control character,
// U+2028, U+2029 and "<" (so "</script>" stays harmless wherever the script is embedded).
std::string ScriptLiteral(const std::string& Text);
