#pragma once
// kvhost's variable picker (Qt): lists the task's variables and returns the chosen name.
#include <string>
#include <vector>

// Empty when the user cancels or there is nothing to choose from (no dialog is shown then).
std::string PickVariable(const std::vector<std::string>& Names);
