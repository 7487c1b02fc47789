#pragma once
// kvhost's cipher commands, for checking what travels enciphered:
//   kvhost encrypt --key exchange|logon|parameter [TEXT]
//   kvhost decrypt --key exchange|logon|parameter [CIPHERTEXT]
//   kvhost decrypt-file PATH          (an exchange file, under the exchange key)
// The keys are those of CEFConfig.ini beside the running kvhost (shipped values when absent).
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// True for the words RunCipherCommand serves: "encrypt", "decrypt", "decrypt-file".
bool IsCipherCommand(const std::string& Word);
// Args are the words after "kvhost". Without TEXT the text is all of In, less one line break at
// its end; TEXT given to encrypt (a password, as a rule) adds a warning on Err, since every local
// user can read a command line. Writes the result and a newline to Out and returns 0; a text or
// file that does not decipher: one line on Err, nothing on Out, 1; bad usage: 2. A key is never
// printed.
int RunCipherCommand(const std::vector<std::string>& Args, std::istream& In, std::ostream& Out,
                     std::ostream& Err);
