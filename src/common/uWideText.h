#pragma once
// UTF-8 inside, UTF-16 where the host interface, the cipher payload and the exchange files fix it.
#include <string>
#include <string_view>

// Invalid UTF-8 becomes U+FFFD; nothing is dropped silently.
std::u16string WideFromUtf8(std::string_view Text);
// Lone surrogates become U+FFFD.
std::string Utf8FromWide(std::u16string_view Text);
// The zero-terminated UTF-16 text at Text; the empty text for nullptr.
std::string Utf8FromWidePtr(const char16_t* Text);
// Length in UTF-16 code units (what the host counts in).
size_t WideLength(std::string_view Utf8Text);
