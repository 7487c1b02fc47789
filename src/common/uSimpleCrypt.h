#pragma once
// The keyed, compressed cipher with its Base64 text form and its file form. It hides texts from
// casual reading and detects damage or a wrong key; it does not resist analysis.
#include "uSaveLoad.h"

#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

// Cipher bytes of Source appended to Dest. False (nothing written) for an empty key.
bool EncryptBytes(const TBytes& Source, TBytes& Dest, const std::string& Key);
// Payload of the cipher bytes appended to Dest. False, with nothing written, for an empty key,
// a wrong key or damaged bytes.
bool DecryptBytes(const TBytes& Source, TBytes& Dest, const std::string& Key);

// Base64 text of the cipher bytes of Plain's UTF-16LE payload.
bool EncryptText(const std::string& Plain, std::string& Text, const std::string& Key);
// The text that EncryptText enciphered; whitespace inside Text is ignored. False, Plain
// untouched, on any failure.
bool DecryptText(const std::string& Text, std::string& Plain, const std::string& Key);

// The file form under the exchange key. False with ErrorText filled ("Can't encrypt
// information", "Can't decrypt information" or the file system's message).
bool EncryptToFile(const std::string& FileName, const std::string& Plain, std::string& ErrorText);
bool DecryptFromFile(const std::string& FileName, std::string& Plain, std::string& ErrorText);
// EncryptToFile for a name that is written once and read only after the writer has announced
// it (an answer of the exchange): written in place, without the replacement's two extra file
// operations. A file that could not be written whole is removed.
bool EncryptToNewFile(const std::string& FileName, const std::string& Plain,
                      std::string& ErrorText);

// Cipher bytes of Source from its position to its end (the whole of Source when the position is
// at its end), written at Dest's position.
bool EncryptStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Key);
// Payload of the cipher bytes in Source (read from its start), written at Dest's position;
// nothing is written on failure.
bool DecryptStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Key);
// Base64 text of the cipher bytes of Source, taken as EncryptStream takes it.
bool EncryptStreamToText(TMemoryStream& Source, std::string& Text, const std::string& Key);
// Payload of a Base64 cipher text written at Dest's position; nothing written on failure.
bool DecryptTextToStream(const std::string& Text, TMemoryStream& Dest, const std::string& Key);

// Why the calling thread's last failed cipher operation failed, in plain words (never holding a
// key or a deciphered text).
std::string CryptLastError();
