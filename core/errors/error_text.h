// User-facing error texts: the engine-message file ".\enginemsg.txt",
// section "ErrorMsg", keyed by the code's name without its prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "qv_result.h"

inline constexpr const char* kEngineMessageFile = ".\\enginemsg.txt";
inline constexpr const char16_t* kEngineMessageSection = u"ErrorMsg";
inline constexpr const char16_t* kUnknownErrorText = u"<Unknown error>";
inline constexpr std::uint32_t kEngineMessageChars = 2048;

struct EngineMessageEntry {
    QVResult code;
    const char16_t* key;
};
// The 24 codes with a user text, in search order.
const EngineMessageEntry* sys_GetEngineMessageTable(std::size_t* count);
// The key of a code's low 16 bits, or null.
const char16_t* sys_FindEngineMessageKey(QVResult code);

// Expands a message template into size units, always terminated and cut to
// fit: %1 to %99 take the inserts in order (a missing insert is empty; an
// insert's "!format!" suffix is skipped), %% gives '%', %n a line break, %t a
// tab, and %0 ends the text. Inserts are UTF-8. Returns the units written.
std::size_t sys_FormatMessageTemplate(char16_t* out, std::size_t size, std::u16string_view message,
                                      const char* const* inserts, std::size_t insertCount);

// The user text of a code into size units: 0 when the message file gave a
// text, 1 when "<Unknown error>" was used (no file, section, key or text, or
// a code without an entry). The flags of the code never matter.
std::uint32_t sys_GetErrorText(char16_t* out, std::uint32_t size, QVResult code, const char* const* inserts,
                               std::uint32_t insertCount);
inline std::uint32_t sys_GetErrorText(char16_t* out, std::uint32_t size, QVResult code,
                                      std::initializer_list<const char*> inserts = {}) {
    return sys_GetErrorText(out, size, code, inserts.begin(), static_cast<std::uint32_t>(inserts.size()));
}
