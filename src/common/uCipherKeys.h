#pragma once
// The three cipher keys. They are settings, read from section "keys" (names "exchange",
// "logon", "parameter") of CEFConfig.ini (webhelm/CEFConfig.ini in the user's or the system's
// configuration folder, else the one in the folder of Helmview), so that writer and reader
// always hold the same value; the shipped values are the defaults. Keys are never logged.
#include <string>

// Reads the keys from CEFConfig.ini (Folder: Helmview's); absent keys keep their shipped values.
void LoadCipherKeys(const std::string& Folder);
std::string ExchangeKey();
std::string LogonKey();
std::string ParameterKey();
