// kvhost's cipher commands as a program of their own, for the Python cross-check.
#include "../../../src/host/uCipherCommands.h"

#include <iostream>

int main(int argc, char** argv) {
  return RunCipherCommand(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                          std::cerr);
}
