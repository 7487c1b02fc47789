#pragma once
// The optional condition that Web Page Information, Click Link and Fill Web Form wait for
// before the step counts as done (or before it reads): a text that appears in the page, an
// element (CSS selector) that appears, or an address the page reaches, within a time limit.
//
// Stored options: waitfor (0 none, the default and the reading of a missing key; 1 text,
// 2 element, 3 address), waitforvalue (expanded), waitforlimit (seconds, 1 to 300, default 10;
// a value outside is brought into range).
#include <string>

class TParamList;
class TCEFObject;

enum TConditionKind : int { ckNone = 0, ckText = 1, ckElement = 2, ckAddress = 3 };

struct TPageCondition {
  TConditionKind Kind = ckNone;
  std::string Value;
  int LimitSec = 10;
};

constexpr int ConditionLimitDefault = 10;
constexpr int ConditionLimitMin = 1;
constexpr int ConditionLimitMax = 300;

// The condition stored in List, its value expanded; none when the kind is absent or unknown.
TPageCondition ReadPageCondition(const TParamList& List);
// What is waited for, as a description reads it: the text "Paid", the element "#total",
// an address containing "/done".
std::string ConditionText(const TPageCondition& Condition);
// The step's failure when the page did not meet it in time, naming the condition and the limit.
std::string ConditionFailure(const TPageCondition& Condition);
// Waits for the condition on the session's page (none: true at once). False with the session's
// LastError saying why.
bool AwaitPageCondition(TCEFObject* Session, const TPageCondition& Condition);
