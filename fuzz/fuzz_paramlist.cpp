// The parameter block reader: TParamList over any block the host hands in, sized or
// zero-terminated, and the name=value edits an action makes on it.
#include "AFPlugin.h"
#include "uFuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  const std::string Name = Provider.ConsumeRandomLengthString(16);
  const std::string Value = Provider.ConsumeRandomLengthString(32);
  const bool Sized = Provider.ConsumeBool();
  const std::vector<uint8_t> Block = Provider.ConsumeRemainingBytes<uint8_t>();

  // The block lies in host memory as UTF-16 units: aligned, and a zero-terminated one ends
  // in a zero unit.
  std::vector<char16_t> Units(Block.size() / 2 + 2, u'\0');
  if (!Block.empty())
    std::memcpy(Units.data(), Block.data(), Block.size());
  TAFActionParams Params{};
  Params.PPtr = Units.data();
  Params.Size = Sized ? static_cast<int32_t>(Block.size()) : 0;
  TParamList List(Params);

  for (const std::string& Line : List.Lines())
    Require(Line.find_first_of("\r\n") == std::string::npos, "a read line holds no break");
  (void)List.IntValue(Name, 7);
  (void)List.BoolValue(Name, true);

  // The text form reads back as the same lines.
  TParamList Copy;
  Copy.SetText(List.Text());
  Require(Copy.Lines() == List.Lines(), "SetText(Text()) keeps the lines");

  // A value set under a plain name reads back, and so does a number; the empty value removes
  // the first line of that name (a later line of the same name then reads).
  const bool PlainName = !Name.empty() && Name.find_first_of("=\r\n") == std::string::npos;
  const bool PlainValue = Value.find_first_of("\r\n") == std::string::npos;
  if (PlainName && PlainValue) {
    const size_t Before = List.Lines().size();
    List.SetValue(Name, Value);
    if (!Value.empty())
      Require(List.Values(Name) == Value, "Values(n) after SetValue(n, v) is v");
    else
      Require(List.Lines().size() <= Before && List.Lines().size() + 1 >= Before,
              "the empty value removes at most one line");
    List.SetIntValue(Name, -2147483647 - 1);
    Require(List.IntValue(Name, 0) == -2147483647 - 1, "the smallest int reads back");
  }
  return 0;
}
