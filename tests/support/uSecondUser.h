#pragma once
// Another local user of the machine, for the cases that only another user can make (a link
// planted in a shared folder) or that only show for an ordinary user (the browser's sandbox).
// Only root can create one: elsewhere Available() is false and SkipReason() says why, for
// GTEST_SKIP. The user and everything it left in the shared temporary folder are removed at
// the end.
#include <string>
#include <sys/types.h>
#include <vector>

class TSecondUser {
public:
  TSecondUser();
  ~TSecondUser();
  TSecondUser(const TSecondUser&) = delete;
  TSecondUser& operator=(const TSecondUser&) = delete;

  bool Available() const { return FUid != 0; }
  const std::string& SkipReason() const { return FSkipReason; }
  const std::string& Name() const { return FName; }
  uid_t Uid() const { return FUid; }
  gid_t Gid() const { return FGid; }
  // Runs Args as this user (no shell), waits, and gives the exit code (-1: not run).
  int Run(const std::vector<std::string>& Args) const;
  // The words that start a program as this user, with a temporary folder and home it may use:
  // put them before the program and its arguments.
  std::vector<std::string> Prefix() const;

private:
  std::string FName;
  uid_t FUid = 0;
  gid_t FGid = 0;
  std::string FSkipReason;
};
