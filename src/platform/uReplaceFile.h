#pragma once
// Writing a file anew without ever leaving half of it: the text goes to a temporary file beside
// it, which then takes its place. Every writer of the user's files goes through here, so that a
// file the user keeps private stays private.
#include <string>

// Replaces FileName's content with Text. An existing file keeps its permissions and, where this
// process may set them, its owner and group; a new file is readable by its owner alone. False
// with the system error (GetLastOSError) when it cannot be written; the old file is then whole.
bool ReplaceFile(const std::string& FileName, const std::string& Text);
