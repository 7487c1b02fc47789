#pragma once
// kvhost's command line: the command, its words and its options, or the problem that keeps it
// from running. Nothing here touches a file or a plug-in.
#include <string>
#include <vector>

#include "uHostSession.h"

// What kvhost prints for --help and after every problem.
extern const char* const KvhostUsage;

enum class TCommand { Help, Cipher, Run, Describe, Configure, Actions, About };

struct TCommandLine {
  TCommand Command = TCommand::Help;
  // The words after the command that are no options and no option's value: task files or
  // a plug-in. Not filled for Help and Cipher.
  std::vector<std::string> Words;
  int Step = 0; // Configure: the step number as given (1-based)
  TRunOptions Options;
};

// Reads Args, the words after "kvhost". No words, or "--help"/"-h" first, is Help; a cipher
// command is Cipher, its words left to RunCipherCommand. Otherwise the options are read first,
// then the command's words are checked. False with Problem the sentence kvhost prints before
// the usage ("--var needs NAME=VALUE", "unknown command X", ...).
bool ParseCommandLine(const std::vector<std::string>& Args, TCommandLine& Line,
                      std::string& Problem);
