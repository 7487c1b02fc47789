#pragma once
// The calling thread's last system error and the system's texts for error numbers.
#include <string>

int GetLastOSError();
void SetLastOSError(int Code);
// The system's message for Code, without line breaks; empty when the system has none.
std::string SysErrorMessage(int Code);
