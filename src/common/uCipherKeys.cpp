/*
 * Keeps the three cipher keys in process-wide strings guarded by one mutex. They start with the
 * shipped values; LoadCipherKeys replaces them with those from the settings file, and the getters
 * hand out copies. Code that asks for a key before the load gets the shipped one.
 */
#include "uCipherKeys.h"

#include "../platform/uIniFile.h"
#include "CoreApi.h"

#include <mutex>

namespace {

constexpr const char* ShippedExchangeKey = "Tq8#vLm2wPz!Kd4^Hs7x";
constexpr const char* ShippedLogonKey = "Gm3Rk8pWq2Nd7Ys4Hc9L";
constexpr const char* ShippedParameterKey = "Wb7&Qe2@Ln9$Xr4%Tj6*Pv1^Kd8(Zs3)";

// Helmview's threads and a plug-in's thread may read the keys while another loads them.
std::mutex KeyLock;
std::string FExchangeKey = ShippedExchangeKey;
std::string FLogonKey = ShippedLogonKey;
std::string FParameterKey = ShippedParameterKey;

// An empty value would make every cipher operation fail; it counts as absent.
std::string ReadKey(const TIniFile& Ini, const char* Name, const char* Shipped) {
  std::string Value = Ini.ReadString("keys", Name, Shipped);
  return Value.empty() ? Shipped : Value;
}

// Key refers to one of the shared strings, so the copy has to be made while the guard is held.
std::string Read(const std::string& Key) {
  std::lock_guard Guard(KeyLock);
  return Key;
}

} // namespace

void LoadCipherKeys(const std::string& Folder) {
  const TIniFile Ini(ConfigFileName("webhelm", "CEFConfig.ini", Folder));
  // All three values are read before the lock is taken, so the getters wait only for the moves and
  // not for the file.
  std::string Exchange = ReadKey(Ini, "exchange", ShippedExchangeKey);
  std::string Logon = ReadKey(Ini, "logon", ShippedLogonKey);
  std::string Parameter = ReadKey(Ini, "parameter", ShippedParameterKey);
  std::lock_guard Guard(KeyLock);
  FExchangeKey = std::move(Exchange);
  FLogonKey = std::move(Logon);
  FParameterKey = std::move(Parameter);
}

std::string ExchangeKey() {
  return Read(FExchangeKey);
}
std::string LogonKey() {
  return Read(FLogonKey);
}
std::string ParameterKey() {
  return Read(FParameterKey);
}
