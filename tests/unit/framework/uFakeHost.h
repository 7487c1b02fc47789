#pragma once
// A host for in-process tests of the framework: records every callback and answers host
// queries from a real message window on the test thread.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AFTypes.h"

struct TFakeHost {
  std::vector<std::pair<int32_t, std::string>> Lines;
  std::map<void*, int32_t> Blocks;       // taken and not yet freed
  std::vector<std::string> MemoryFaults; // frees with a wrong size or of unknown blocks
  std::vector<int32_t> ExpandCalls;      // BufSize passed to each ExpandText call
  std::string ExpandResult;              // what ExpandText writes
  std::vector<int32_t> PrivateCalls;     // SizeBuf passed to each GetPrivateVariable call
  std::map<std::string, std::string> PrivateValues;
  std::vector<std::pair<std::string, std::string>> UserVars;
  std::vector<std::tuple<uint32_t, int32_t, std::string>> Errors;
  std::vector<int32_t> SelectCalls;
  std::string SelectResult;
  std::vector<std::pair<std::string, std::string>> Abouts;
  int Scale = 100;

  void Clear();
};

extern TFakeHost& FakeHost;
// The host record; Ver is the given text.
TAFAppInfo FakeAppInfo(const char16_t* Ver);
