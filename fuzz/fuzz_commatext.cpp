// Comma text and line lists: splitting any text, and the round trips the exchange relies on.
#include "uFuzzCheck.h"
#include "uStringLists.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);

  // Any text splits; joining what it split and splitting again gives the same items.
  const std::vector<std::string> Items = CommaTextSplit(Text);
  const std::string Joined = CommaTextJoin(Items);
  Require(CommaTextSplit(Joined) == Items, "split(join(split(x))) == split(x)");
  Require(CommaTextJoin(CommaTextSplit(Joined)) == Joined, "join(split(x)) is stable");

  // A list of items (none holding a zero character: the text ends there) survives the trip.
  FuzzedDataProvider Provider(Data, Size);
  std::vector<std::string> List;
  while (Provider.remaining_bytes() > 0 && List.size() < 64) {
    std::string Item = Provider.ConsumeRandomLengthString(64);
    Item.erase(std::remove(Item.begin(), Item.end(), '\0'), Item.end());
    List.push_back(std::move(Item));
  }
  Require(CommaTextSplit(CommaTextJoin(List)) == List, "split(join(list)) == list");

  // Line lists: joining what was split and splitting again changes nothing; normalising twice
  // is normalising once.
  const std::vector<std::string> Lines = SplitLines(Text);
  for (const std::string& Line : Lines)
    Require(Line.find_first_of("\r\n") == std::string::npos, "a split line holds no break");
  Require(SplitLines(JoinLines(Lines)) == Lines, "split(join(lines)) == lines");
  const std::string Normal = NormalizeLineBreaks(Text);
  Require(Normal == JoinLines(Lines), "normalising is split then join");
  Require(NormalizeLineBreaks(Normal) == Normal, "normalising is idempotent");
  return 0;
}
