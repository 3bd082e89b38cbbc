// Null-safe, bounded string helpers. A null text never crashes and a fixed
// buffer is always terminated; sizes are buffer sizes in bytes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Copies at most size - 1 bytes, zero-fills the rest and terminates.
// Null (and nothing written) when the destination is null or size is 0.
char* SafeStrcpy(char* destination, const char* source, std::size_t size);
// Appends what fits; the last byte of the buffer is always 0.
char* SafeStrcat(char* destination, const char* text, std::size_t size);
std::size_t SafeStrlen(const char* text);
// Unsigned byte comparison: -1, 0 or 1; null sorts before any text.
int SafeStrcmp(const char* a, const char* b);
// SafeStrcmp with ASCII letters folded to lower case (so "_" sorts before
// letters); sorted name tables on disk are ordered by it.
int SafeStrcmpNoCase(const char* a, const char* b);
// Equal ignoring ASCII letter case; two nulls are equal, one null is not.
bool SafeStrEqualNoCase(const char* a, const char* b);

// printf-style formatting into a buffer of size bytes, always terminated.
// Returns the length written, or -1 when the buffer is null, size is 0 or
// the text did not fit (the kept part is then size - 1 bytes).
int SafeSprintf(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int SafeVsprintf(char* buffer, std::size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

// The wide twin: formats with the narrow printf rules (a "%s" argument is
// UTF-8) and stores the result as UTF-16 in size 16-bit units. Returns the
// units written or -1, as SafeSprintf.
int SafeSwprintf(char16_t* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int SafeVswprintf(char16_t* buffer, std::size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

// h = h * 29 + toupper(c) - 'A' over the text, wrapping in 32 bits.
std::uint32_t StrHashNoCase(const char* text);

// A copy on the engine heap (free it with mem_Free); null for null.
char* DuplicateString(const char* text);

// The index just past the last '.', or -1 when there is none or a '\' or '/'
// comes before any '.' when scanning from the end.
int FindFileExtension(const char* name);
// Replaces the extension of the path in the buffer, or appends "." and the
// extension when it has none; the result stays within the buffer.
void SetFileExtension(char* path, std::size_t size, const char* extension);

// Shared default operations for interface slots that need no body.
void DoNothing();
void DoNothingOneArg(void* argument);
void DoNothingTwoArgs(void* first, void* second);
std::uintptr_t ReturnZero();
bool ReturnTrue(void* argument);
