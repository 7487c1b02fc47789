#pragma once
// The host of the tests that load a plug-in into the test program: records every callback, lends
// memory and checks that each block comes back whole, keeps task values, and answers host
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
  std::map<std::pair<uint32_t, std::string>, std::string> PrivateValues; // by task and name
  std::vector<std::pair<std::string, std::string>> UserVars;
  std::vector<std::tuple<uint32_t, int32_t, std::string>> Errors;
  std::vector<int32_t> SelectCalls; // BufSize passed to each variable picker call
  std::string SelectResult;         // what the variable picker "chooses"
  std::vector<std::pair<std::string, std::string>> Abouts;
  int Scale = 100; // the dialog scale in percent
  // Answers to the folder and settings queries, set once by a program; a query left empty is
  // answered with nothing.
  std::u16string HostFolder;
  std::u16string SettingsKey; // below the current user's settings

  // Forgets the records and what a test set; the blocks lent and the program's answers stay.
  void Clear();
};

extern TFakeHost& FakeHost;
// The host record; Ver is the given text and must outlive the plug-in's use of it.
TAFAppInfo FakeAppInfo(const char16_t* Ver);
