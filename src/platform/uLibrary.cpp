/*
 * Wraps the dlopen family so that failures come back as nullptr or false.
 */
#include "uLibrary.h"

#include <dlfcn.h>

HMODULE LoadLibrary(const std::string& FileName, std::string& Error) {
  HMODULE Module = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Module) {
    // dlerror clears its text once read, so it is called once.
    const char* Text = dlerror();
    Error = Text ? Text : "cannot load " + FileName;
  }
  return Module;
}

void* GetProcAddress(HMODULE Module, const char* Name) {
  return Module ? dlsym(Module, Name) : nullptr;
}

bool FreeLibrary(HMODULE Module) {
  return Module && dlclose(Module) == 0;
}
