#pragma once
// How long a session waits for Helmview: the values it ships with (docs/exchange.md, "Limits").
// A test may give a session shorter ones, so that a case which must run a limit out does not
// wait for minutes; the sentences of a time-out name the seconds of the limit that ran out.

struct TSessionLimits {
  // An answer must start within this (page commands, CONSOLEMSG, DOWNLOADSTATUS, SNAPSHOT,
  // FRAMECOUNT, the ready answer of WINDOWLOCK, DOWNLOADDEFS, SETAUTHPARAM, EXIT); also the
  // console ask after a time-out.
  int AnswerSec = 2;
  // A page load (OPEN, a click that waits for its load), counted once from the command; also a
  // large answer Helmview is producing, counted from its last word of work.
  int LoadSec = 60;
  // Helmview's process to be created, then its window to be announced: each this long.
  int StartSec = 15;
  // The first page's ready answer: on a busy machine (several Helmviews starting at once) it can
  // take longer than a command's answer.
  int FirstPageSec = 15;
  // WAITFOR is answered at its own limit at the latest; this is the margin for a busy machine.
  int WaitForMarginSec = 10;
};
