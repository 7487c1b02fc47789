#pragma once
// The journal of a Helmview's unfinished downloads. The engine writes a download under an
// intermediate name ("<name>.download", or "<name> (n).download" when that one is taken) and
// renames it only when it is complete. A Helmview that is killed leaves that file behind and
// cannot clean up, so it lists the intermediate file of each running download in a journal
// beside its exchange files, and the client, which outlives it, removes what is listed.
#include "../platform/uMessages.h"

#include <string>
#include <vector>

// Folder (with trailing "/") + the window as 16 upper-case hex digits + ".dl.exch".
std::string DownloadJournalFileName(const std::string& Folder, HWND CEFWin);

// True when FileName (a bare name) is an intermediate name the engine gives a download saved as
// Name: Name + ".download", or Name + " (n).download".
bool IsIntermediateName(const std::string& FileName, const std::string& Name);

// Replaces the journal with Paths, one absolute path a line, in one step (a reader never sees
// half a list); removes it when Paths is empty. False with Error when it cannot be written.
bool WriteDownloadJournal(const std::string& Journal, const std::vector<std::string>& Paths,
                          std::string& Error);

// For a Helmview that has ended: removes each listed file that is still a regular file (never a
// link or a folder) with a ".download" name, then the journal. Files not listed are never
// touched, so other sessions' downloads in the same folder are safe. No journal: nothing.
void RemoveJournaledDownloads(const std::string& Journal);
