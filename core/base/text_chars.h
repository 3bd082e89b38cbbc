// The small character tests the engine's text code shares: path separators,
// blanks and ASCII letter case (bytes outside A-Z and a-z never change, so
// UTF-8 and UTF-16 text folds safely unit by unit).
#pragma once

// '\' or '/': engine paths take either.
constexpr bool txt_IsSeparator(char c) { return c == '\\' || c == '/'; }

// Space, tab, line feed, vertical tab, form feed or carriage return.
constexpr bool txt_IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Folds one unit of text (char, unsigned char or char16_t).
template <typename Unit>
constexpr Unit txt_AsciiUpper(Unit c) {
    return (c >= Unit('a') && c <= Unit('z')) ? static_cast<Unit>(c - Unit('a') + Unit('A')) : c;
}
template <typename Unit>
constexpr Unit txt_AsciiLower(Unit c) {
    return (c >= Unit('A') && c <= Unit('Z')) ? static_cast<Unit>(c - Unit('A') + Unit('a')) : c;
}
