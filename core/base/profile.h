// Profile (INI) files: "[Section]" lines and "key=value" lines. Section and
// key names ignore case, names and values are trimmed of white space, and a
// value enclosed in matching quotes loses them. Files are UTF-8 (an optional
// byte-order mark is skipped), or UTF-16LE when they start with its mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text of a profile file's bytes.
std::u16string profile_DecodeText(std::string_view bytes);
// The value of the first key of that name in the first section of that name.
bool profile_FindValue(std::u16string_view text, std::u16string_view section, std::u16string_view key,
                       std::u16string* value);

// The wide profile read: the value of the key in the section of the file,
// else the default (null counts as empty), into size 16-bit units, always
// terminated and cut to size - 1. Returns the units copied.
std::uint32_t os_GetProfileString(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                  char16_t* buffer, std::uint32_t size, const char* file);
