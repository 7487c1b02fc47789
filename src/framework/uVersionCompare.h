#pragma once
// Numeric comparison of version texts such as "6.4", "6.4.0.0" or "10.0".
#include <string>

// -1 when A is lower than B, 0 when equal, 1 when higher. Each text gives four numbers: the
// leading run of digits (empty or too large for a signed 32-bit integer: 0), then the run and
// the one character after it are dropped; an exhausted text gives 0. So "6,4" equals "6.4" and
// the empty text is 0.0.0.0.
int CompareVersions(const std::string& A, const std::string& B);
