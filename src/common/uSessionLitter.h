#pragma once
// What sessions leave behind when their processes are killed. Every file of a session is named
// after Helmview's window (16 upper-case hex digits, then "."), and a window handle carries its
// process id; a Helmview that was killed, or whose client was, leaves its exchange files and its
// download journal (with the partial downloads it lists) for good unless someone removes them.

#include <string>

// Removes, in Folder, every file of this user named after a window whose process is gone,
// after the partial downloads its journal lists. Files of running processes, links, folders and
// files of other users stay.
void RemoveDeadSessionFiles(const std::string& Folder);
