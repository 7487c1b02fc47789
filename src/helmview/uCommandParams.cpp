/*
 * Turns the comma text of client commands into typed values. ParamItems splits and pads the items,
 * StrToIntDef reads the numbers with a default, and each parser then applies its command's ranges.
 * Only the snapshot and wait parsers can fail, with a message in Error.
 */
#include "uCommandParams.h"

#include <vector>

#include "../common/uStringLists.h"

namespace {

// Decimal integer with an optional sign and nothing else; Default otherwise.
int StrToIntDef(const std::string& Text, int Default) {
  const bool Signed = !Text.empty() && (Text[0] == '-' || Text[0] == '+');
  const bool Negative = Signed && Text[0] == '-';
  size_t I = Signed ? 1 : 0;
  if (I >= Text.size())
    return Default;
  long long Value = 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] < '0' || Text[I] > '9')
      return Default;
    Value = Value * 10 + (Text[I] - '0');
    // Checked at every digit so that Value cannot overflow. 2147483648 passes here because
    // "-2147483648" is a valid int; without the minus sign it is rejected after the loop.
    if (Value > 2147483648LL)
      return Default;
  }
  if (Negative)
    Value = -Value;
  if (Value > 2147483647LL)
    return Default;
  return static_cast<int>(Value);
}

std::vector<std::string> ParamItems(const std::string& Params, size_t Count) {
  std::vector<std::string> Items = CommaTextSplit(Params);
  // Missing items become empty strings, so callers can index up to Count - 1; surplus items stay
  // and are ignored.
  if (Items.size() < Count)
    Items.resize(Count);
  return Items;
}

} // namespace

bool ParseSwitchParam(const std::string& Params) {
  return StrToIntDef(Params, 0) != 0;
}

TDownloadDefs ParseDownloadDefs(const std::string& Params) {
  const std::vector<std::string> Items = ParamItems(Params, 2);
  return {Items[0], StrToIntDef(Items[1], 0) != 0};
}

TAuthParams ParseAuthParams(const std::string& Params) {
  const std::vector<std::string> Items = ParamItems(Params, 2);
  return {StrToIntDef(Items[0], 0) != 0, Items[1]};
}

bool ParseSnapshotParams(const std::string& Params, TSnapshotParams& Snapshot, std::string& Error) {
  // "page.png,2" is padded to four items and gives PNG, Maximize true and Overwrite false.
  // Snapshot is filled in even when the result is false.
  const std::vector<std::string> Items = ParamItems(Params, 4);
  Snapshot.FileName = Items[0];
  const int Format = StrToIntDef(Items[1], 0);
  Snapshot.Format = Format >= 0 && Format <= 3 ? Format : 0;
  Snapshot.Maximize = StrToIntDef(Items[2], 1) != 0;
  Snapshot.Overwrite = StrToIntDef(Items[3], 0) != 0;
  if (Snapshot.FileName.empty()) {
    Error = "Filename is empty";
    return false;
  }
  return true;
}

bool ParseWaitForParams(const std::string& Params, TWaitForParams& Wait, std::string& Error) {
  const std::vector<std::string> Items = ParamItems(Params, 3);
  const int Kind = StrToIntDef(Items[0], 0);
  const int Seconds = StrToIntDef(Items[2], 0);
  // An unreadable kind was read as 0, below wkText, so it is refused here too.
  if (Kind < wkText || Kind > wkAddress) {
    Error = "Unknown condition \"" + Items[0] + "\"";
    return false;
  }
  if (Items[1].empty()) {
    Error = "The condition is empty";
    return false;
  }
  if (Seconds < 1 || Seconds > 300) {
    Error = "The time limit \"" + Items[2] + "\" is not 1 to 300 seconds";
    return false;
  }
  // Wait is written only after all checks pass, so a failure leaves it untouched. "1,Done,5" gives
  // wkText, "Done" and 5000 ms.
  Wait.Kind = static_cast<TWaitKind>(Kind);
  Wait.Value = Items[1];
  Wait.LimitMs = Seconds * 1000;
  return true;
}
