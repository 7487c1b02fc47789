#pragma once
// Reading a secret from the user without showing it: a text given on a command line is visible to
// every local user for as long as the program runs.

#include <string>

// True when standard input is a terminal (a person types), false for a pipe or file.
bool InputIsTerminal();
// Writes Prompt to the terminal and reads one line from it with echo off (restored afterwards),
// without its line break. False when there is no terminal or nothing could be read.
bool ReadHiddenLine(const std::string& Prompt, std::string& Line);
