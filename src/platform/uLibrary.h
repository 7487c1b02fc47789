#pragma once
// Loading plug-in libraries at run time.
#include <string>

using HMODULE = void*; // nullptr is "no library"

// Loads the library FileName with every symbol resolved now and none shared with libraries
// loaded later. nullptr with Error filled (the loader's own text) when it cannot be loaded.
HMODULE LoadLibrary(const std::string& FileName, std::string& Error);
// The address of an exported symbol; nullptr when the library does not export it.
void* GetProcAddress(HMODULE Module, const char* Name);
// Unloads the library (its static objects are destroyed now when nothing else holds it).
bool FreeLibrary(HMODULE Module);
