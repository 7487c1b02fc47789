#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" fill), one line without line breaks.
#include "uSaveLoad.h"

#include <string>

std::string BytesToBase64(const TBytes& Bytes);
std::string BytesToBase64(const uint8_t* Bytes, size_t Length);
// At most 3 * (length div 4) bytes, one less for a final "=", two less for "=="; decoding stops
// at the first character outside the alphabet (the first "=" among them), so only the bytes
// decoded before it are returned.
TBytes Base64ToBytes(const std::string& Text);
// The same bytes; Error says why Text is not well-formed Base64 (empty when it is). Text that
// is shorter than its "=" fill ("=", "==", "A=") gives no bytes.
TBytes Base64ToBytes(const std::string& Text, std::string& Error);
// Base64 of the stream's bytes from its position to its end; the position ends at the end.
std::string StreamToBase64(TMemoryStream& Stream);
// Drops every space, tab, CR and LF from Text, decodes the rest and writes the bytes at the
// stream's position. False, the stream unchanged, when the rest is not well-formed Base64: its
// length is not a multiple of four, or a character outside the alphabet stands anywhere but in
// the one or two "=" at its end. An empty rest is well-formed and gives no bytes.
bool Base64ToStream(const std::string& Text, TMemoryStream& Stream);
