#pragma once
// "CEF Click Link": clicks a link chosen by its address, its text or both, searching the page
// itself first and then each of its frames; within a frame the last matching link is clicked.
//
// Its own options: linkaddress (expanded; empty = any), exactaddress (equal instead of
// contained), linktext (expanded; empty = any), exacttext, casesensitive (for the text; the
// address always respects case), waitforload (default 1: wait up to 60 s for the next page).
#include <string>

#include "AFTypes.h"

bool ExecLinkClick(TAFActionParams& Params);
// "CEF Click Link (address; text)": the address, the text, or both separated by "; ".
void DescrLinkClick(TAFActionParams& Params, std::string& Descr);
