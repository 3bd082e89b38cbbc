// A small printf for wide formats the game hands the engine: %s takes a wide
// string, %hs a narrow (UTF-8) one, and %d %u %x %c %f %% as usual. An
// unknown conversion is copied as it stands and takes no argument, so a
// stray '%' never reads past the arguments the caller gave.
#pragma once

#include <cstdarg>
#include <cstddef>

// Writes at most size - 1 units and terminates; returns the units written,
// -1 for a null or empty buffer. A null format gives "".
int WideVformat(char16_t* buffer, std::size_t size, const char16_t* format, va_list arguments);
int WideFormat(char16_t* buffer, std::size_t size, const char16_t* format, ...);
