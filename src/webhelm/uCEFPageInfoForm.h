#pragma once
// "CEF Web Page Information": reads the page's frame count and the HTML, the text and the links
// of the page or of one frame into task variables of the user's choice.
//
// Its own options: framecount/framecountvar, gethtml/htmlvar, gettext/textvar,
// getlinks/liksvar (a switch and the expanded name of its variable; an item is read only when
// its switch is on and its name is not empty), framevar (expanded; -1 = the page itself, also
// for text that is not a number).
#include <string>

#include "AFTypes.h"

// One line per line of a GETLINKS answer, each ended by CR LF: the line cut at every "|" and
// written as comma text, so "address|text" becomes the address and the text separated by a
// comma, each quoted when needed.
std::string LinksToCommaLines(const std::string& Links);

bool ExecPageInfo(TAFActionParams& Params);
