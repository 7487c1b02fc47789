/*
 * Turns a step's stored options into a checked condition, has the session wait for it and words
 * the outcome. ReadPageCondition lets through only known kinds and limits in range, and kind none
 * means there is nothing to wait for. A wait that could not be carried out keeps the session's own
 * error, while one that ran out of time gets the sentence of ConditionFailure.
 */
#include "uPageCondition.h"

#include <algorithm>

#include "AFPlugin.h"
#include "uCEFClass.h"

TPageCondition ReadPageCondition(const TParamList& List) {
  TPageCondition Condition;
  const int Kind = List.IntValue("waitfor", ckNone);
  if (Kind < ckText || Kind > ckAddress)
    return Condition;
  // The cast relies on the range test above: a stored 4 or -1 has already returned as no
  // condition.
  Condition.Kind = static_cast<TConditionKind>(Kind);
  Condition.Value = ExpandVariables(List.Values("waitforvalue"));
  // A stored 0 becomes 1 and 500 becomes 300.
  Condition.LimitSec = std::clamp(List.IntValue("waitforlimit", ConditionLimitDefault),
                                  ConditionLimitMin, ConditionLimitMax);
  return Condition;
}

std::string ConditionText(const TPageCondition& Condition) {
  switch (Condition.Kind) {
  case ckText:
    return "the text \"" + Condition.Value + "\"";
  case ckElement:
    return "the element \"" + Condition.Value + "\"";
  case ckAddress:
    return "an address containing \"" + Condition.Value + "\"";
  default:
    return {};
  }
}

std::string ConditionFailure(const TPageCondition& Condition) {
  const std::string Limit = " within " + std::to_string(Condition.LimitSec) + " s";
  switch (Condition.Kind) {
  case ckText:
    return "The page did not show the text \"" + Condition.Value + "\"" + Limit;
  case ckElement:
    return "No element matching \"" + Condition.Value + "\" appeared in the page" + Limit;
  case ckAddress:
    return "The page did not reach an address containing \"" + Condition.Value + "\"" + Limit;
  default:
    return {};
  }
}

bool AwaitPageCondition(TCEFObject* Session, const TPageCondition& Condition) {
  if (Condition.Kind == ckNone)
    return true;
  bool Met = false;
  // The return value tells whether the wait was carried out, Met whether the condition came true.
  if (!Session->WaitFor(static_cast<int>(Condition.Kind), Condition.Value, Condition.LimitSec, Met))
    return false;
  if (!Met)
    Session->SetLastError(ConditionFailure(Condition));
  return Met;
}
