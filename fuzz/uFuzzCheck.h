#pragma once
// What every fuzz target shares: a property check that stops the run whatever NDEBUG says, so
// that libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

inline void Require(bool Holds, const char* Property) {
  if (Holds)
    return;
  std::fprintf(stderr, "fuzz: property broken: %s\n", Property);
  std::abort();
}
