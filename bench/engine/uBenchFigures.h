#pragma once
// What the browser benches share: medians, the memory of a process tree, the engine floor (the
// same work done directly on the engine by engine_floor) and the rows that print our figure
// beside the floor's.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

double Median(std::vector<double> Values);
// The memory of the process Root and every process below it, in KiB. PSS shares each page among
// all processes that map it, so it falls when other programs map the same libraries; USS (the
// pages no other process maps) does not depend on what else runs.
struct TTreeMemory {
  long PssKiB = 0;
  long UssKiB = 0;
};
TTreeMemory TreeMemory(uint32_t Root);

// The engine floor's figures by name: "start" (process start to its first page, the median of
// Starts launches), and from one more run: "roundtrip", "gethtml", "snapshot", "load",
// "formflow", "reactflow", "delayed" (ms, medians of Count), "pss" and "uss" (MiB).
// engine_floor is looked up beside the running program. False with Error when a launch or a
// step failed.
bool RunEngineFloor(const std::string& BaseUrl, int Count, int Starts,
                    std::map<std::string, double>& Figures, std::string& Error);

// One row: the figure, ours, the floor's, the ratio and the goal as text. Floor < 0: none.
void PrintFigureHeader();
void PrintFigure(const std::string& Name, double Ours, double Floor, const char* Unit,
                 const std::string& Goal);
