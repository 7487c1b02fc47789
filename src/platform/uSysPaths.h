#pragma once
// Folders and files that the system decides.
#include <string>

// The user's private temporary folder, without a trailing separator: "webhelm" in the user's
// runtime folder (XDG_RUNTIME_DIR) when that is a private folder of the user, else a folder
// for this user below the system temporary folder; created with mode 0700. Every process of
// the user with the same environment computes the same one. Empty, with Error filled, when it
// cannot be created, is not private or another user owns it.
std::string PrivateTempFolder(std::string& Error);
// The user's private runtime folder (window sockets live there), mode 0700, no trailing
// separator. Empty with Error filled when it cannot be made safe.
std::string PrivateRuntimeFolder(std::string& Error);
// Full path of the executable or shared library that contains Address.
std::string ModuleFileName(const void* Address);
// Full path of the running program.
std::string ExecutableFileName();
// Removes File when it is a regular file or a socket of this user (never a link, a folder or
// another user's file). False when it is not one or cannot be removed.
bool RemoveOwnFile(const std::string& File);
