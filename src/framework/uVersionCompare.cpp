/*
 * Compares version texts by taking one number at a time off the front of a copy of each.
 */
#include "uVersionCompare.h"

#include <climits>

namespace {

int TakeVersionPart(std::string& S) {
  size_t Run = 0;
  while (Run < S.size() && S[Run] >= '0' && S[Run] <= '9')
    ++Run;
  long long Value = 0;
  // Stops once Value passes INT_MAX, so a long digit run cannot overflow it.
  for (size_t I = 0; I < Run && Value <= INT_MAX; ++I)
    Value = Value * 10 + (S[I] - '0');
  const int Part = Value > INT_MAX ? 0 : static_cast<int>(Value);
  const size_t Drop = Run < S.size() ? Run + 1 : S.size();
  S = S.substr(Drop, 100);
  return Part;
}

} // namespace

int CompareVersions(const std::string& A, const std::string& B) {
  std::string RestA = A, RestB = B;
  int Result = 0;
  for (int I = 0; I < 4; ++I) {
    const int PartA = TakeVersionPart(RestA), PartB = TakeVersionPart(RestB);
    // The first difference decides: "6.4" against "6.10" compares 4 with 10 and gives -1.
    if (Result == 0 && PartA != PartB)
      Result = PartA < PartB ? -1 : 1;
  }
  return Result;
}
