// Wide text is UTF-16 in char16_t. These are the few helpers the engine needs
// around it; conversion to UTF-8 happens only at the edges (console output,
// files read as text, the platform layer).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Units before the terminator; 0 for null.
std::size_t WideStrlen(const char16_t* text);
// Copies at most size - 1 units (never half of a surrogate pair), zero-fills
// the rest and terminates. Null when the destination is null or size is 0.
char16_t* WideStrcpy(char16_t* destination, const char16_t* source, std::size_t size);
// Equal ignoring ASCII letter case; two nulls are equal, one null is not.
bool WideEqualNoCase(std::u16string_view a, std::u16string_view b);

// UTF-8 to UTF-16 into size units, always terminated. Malformed bytes become
// U+FFFD. Returns the units written, or -1 when the text did not fit (the
// part that fits is kept, never ending in half a pair) or the buffer is
// null or empty.
int WideFromUtf8(char16_t* destination, std::size_t size, const char* source);
// UTF-16 to UTF-8 into size bytes, always terminated; lone surrogates become
// U+FFFD. Returns the bytes written, or -1 as above (never cuts a sequence).
int WideToUtf8(char* destination, std::size_t size, const char16_t* source);

std::u16string WideFromUtf8(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
