// The decimal number at the start of a text, read the same way everywhere and
// independent of the locale: optional white space, an optional sign, digits,
// an optional '.' and digits, and an optional exponent (e or E, an optional
// sign, digits). Hexadecimal, "inf" and "nan" are not numbers here: "0x10"
// reads 0, "inf" reads 0. Without any digits the value is 0.
#pragma once

#include <cstddef>
#include <cstdint>

// The value; when end is given it receives the first character after the
// number (the text itself when there is none). Values beyond the range of a
// double read as +-HUGE_VAL, values too small as 0.
double ParseDecimalPrefix(const char* text, const char** end = nullptr);

// The integer at the start of a text as atoi reads it: optional white space,
// an optional sign and decimal digits; 0 without digits. Values beyond the
// 32-bit range are held at its limits.
std::int32_t ParseIntPrefix(const char* text);
