#pragma once
// Whole files and live processes, as a test looks at them.
#include <string>
#include <sys/types.h>

// The file's bytes; "" when it cannot be read.
std::string ReadWholeFile(const std::string& FileName);
// Writes Bytes as the whole file, replacing what it held.
void WriteWholeFile(const std::string& FileName, const std::string& Bytes);
// True for a regular file (or a link to one).
bool FileExists(const std::string& FileName);
// True while the process exists and has not ended (one that waits to be reaped is gone).
bool ProcessAlive(pid_t Pid);
