// The page model's reading of Helmview's answers: GETFORMS records, GETLINKS lines and the
// option list of a select field, whatever a page put into them.
#include "uFuzzCheck.h"
#include "uPageInfo.h"
#include "uStringLists.h"
#include "uText.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  const int Frame = Provider.ConsumeIntegralInRange<int>(-1, 3);
  const std::string Forms = Provider.ConsumeRandomLengthString(4096);
  const std::string Links = Provider.ConsumeRandomLengthString(4096);
  const std::string Options = Provider.ConsumeRemainingBytesAsString();

  // Every record that is not blank gives one field of a known kind, numbered among its
  // namesakes.
  TFormElements Fields;
  TPageInfo::AddForms(nullptr, Frame, Forms, Fields);
  size_t Records = 0;
  for (const std::string& Piece : SplitStrict(Forms, '\f'))
    Records += Trim(Piece).empty() ? 0 : 1;
  Require(Fields.size() == Records, "one field per record");
  for (size_t I = 0; I < Fields.size(); ++I) {
    const TFormElement& Field = *Fields[I];
    Require(Field.Frame() == Frame, "the field keeps its frame");
    Require(FieldTypeName(Field.FieldType()) != "UNKNOWN", "the field has a known kind");
    int Namesakes = 0;
    for (size_t J = 0; J < I; ++J)
      Namesakes += Fields[J]->FieldName() == Field.FieldName() ? 1 : 0;
    Require(Field.FieldOrderNum() == Namesakes, "the order number counts earlier namesakes");
  }

  // Every line that is not blank gives one link.
  TLinkElements LinkList;
  TPageInfo::AddLinks(Frame, Links, LinkList);
  size_t Lines = 0;
  for (const std::string& Line : SplitLines(Links))
    Lines += Trim(Line).empty() ? 0 : 1;
  Require(LinkList.size() == Lines, "one link per line");
  for (const auto& Link : LinkList)
    Require(Link->Link().find('|') == std::string::npos, "the address ends at the first bar");

  // The options of a select field: cut at ";" and nothing lost but the cuts.
  const std::vector<std::string> Items = SplitStrict(Options, ';');
  size_t Length = Items.empty() ? 0 : Items.size() - 1;
  for (const std::string& Item : Items)
    Length += Item.size();
  Require(Length == Options.size(), "the option texts and their cuts make the answer");
  return 0;
}
