/*
 * Copies, appends, compares, formats and hashes C strings while tolerating null texts and bounding
 * writes by the buffer size. The variadic formatters only open the argument list and pass it to
 * their va_list twins. The wide formatter goes through a temporary narrow text on the engine heap,
 * then converts it.
 */
#include "core/base/strings.h"

#include <cstdio>
#include <cstring>

#include "core/base/text_chars.h"
#include "core/base/wide_text.h"
#include "core/memory/mem.h"

char* SafeStrcpy(char* destination, const char* source, std::size_t size) {
    if (!destination || size == 0) return nullptr;
    const std::size_t limit = size - 1;
    std::size_t i = 0;
    if (source) {
        for (; i < limit && source[i]; ++i) destination[i] = source[i];
    }
    // The index is at most size - 1 here, so at least one byte is cleared and the text is
    // terminated even when cut.
    std::memset(destination + i, 0, size - i);
    return destination;
}

char* SafeStrcat(char* destination, const char* text, std::size_t size) {
    if (!destination || size == 0) return nullptr;
    // The scan is bounded by size because the buffer may hold no terminator, where strlen would
    // run past its end.
    std::size_t used = 0;
    while (used < size && destination[used]) ++used;
    if (used >= size) {
        // Not terminated within the buffer: keep what is there, terminated.
        destination[size - 1] = 0;
        return destination;
    }
    if (text) {
        while (used < size - 1 && *text) destination[used++] = *text++;
    }
    destination[used] = 0;
    destination[size - 1] = 0;
    return destination;
}

std::size_t SafeStrlen(const char* text) { return text ? std::strlen(text) : 0; }

int SafeStrcmp(const char* a, const char* b) {
    if (!a || !b) {
        if (a == b) return 0;
        return a ? 1 : -1;
    }
    const int result = std::strcmp(a, b);
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int SafeStrcmpNoCase(const char* a, const char* b) {
    if (!a || !b) {
        if (a == b) return 0;
        return a ? 1 : -1;
    }
    // No length is needed: if one text ends first, its 0 differs from the other's byte, and if
    // both end together the second test returns.
    for (;; ++a, ++b) {
        const unsigned char ca = txt_AsciiLower(static_cast<unsigned char>(*a));
        const unsigned char cb = txt_AsciiLower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

bool SafeStrEqualNoCase(const char* a, const char* b) { return SafeStrcmpNoCase(a, b) == 0; }

int SafeVsprintf(char* buffer, std::size_t size, const char* format, va_list arguments) {
    if (!buffer || size == 0) return -1;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    // vsnprintf returns the full length even when it cuts: "abcd" into 4 bytes returns 4 and keeps
    // "abc", which is reported as -1 below.
    const int needed = std::vsnprintf(buffer, size, format, arguments);
    buffer[size - 1] = 0;
    if (needed < 0) {
        buffer[0] = 0;
        return -1;
    }
    // A text of exactly size characters leaves no room for the terminator:
    // it was cut as well, so it counts as not fitting.
    if (static_cast<std::size_t>(needed) >= size) return -1;
    return needed;
}

int SafeSprintf(char* buffer, std::size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = SafeVsprintf(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

int SafeVswprintf(char16_t* buffer, std::size_t size, const char* format, va_list arguments) {
    if (!buffer || size == 0) return -1;
    buffer[0] = 0;
    if (!format) return 0;
    va_list measure;
    // An argument list can be walked only once, so the measuring pass uses a copy and leaves the
    // original for the real formatting.
    va_copy(measure, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) return -1;
    char* narrow = static_cast<char*>(mem_Alloc(static_cast<std::size_t>(needed) + 1));
    if (!narrow) return -1;
    std::vsnprintf(narrow, static_cast<std::size_t>(needed) + 1, format, arguments);
    const int written = WideFromUtf8(buffer, size, narrow);
    mem_Free(narrow);
    return written;
}

int SafeSwprintf(char16_t* buffer, std::size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = SafeVswprintf(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

std::uint32_t StrHashNoCase(const char* text) {
    std::uint32_t hash = 0;
    if (!text) return hash;
    for (; *text; ++text) {
        // "b" gives 1 and "ba" gives 29, but "ab" also gives 1 because a leading A adds nothing.
        // Equal hashes therefore do not prove equal texts.
        hash = hash * 29u + txt_AsciiUpper(static_cast<unsigned char>(*text)) - 65u;
    }
    return hash;
}

char* DuplicateString(const char* text) {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(mem_Alloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

int FindFileExtension(const char* name) {
    if (!name) return -1;
    // Here i is one past the character tested, so the unsigned counter stops cleanly at 0 and is
    // already the result: "a.txt" gives 2.
    for (std::size_t i = std::strlen(name); i > 0; --i) {
        const char c = name[i - 1];
        if (c == '.') return static_cast<int>(i);
        if (txt_IsSeparator(c)) return -1;
    }
    return -1;
}

void SetFileExtension(char* path, std::size_t size, const char* extension) {
    if (!path || size == 0) return;
    // Terminates the buffer first, so that the search for the extension cannot read beyond it.
    path[size - 1] = 0;
    const int at = FindFileExtension(path);
    if (at >= 0) {
        // Cuts after the dot, not before it: "a.txt" becomes "a." and then "a.cfg". The extension
        // is therefore passed without a dot of its own.
        if (static_cast<std::size_t>(at) < size) path[at] = 0;
    } else {
        SafeStrcat(path, ".", size);
    }
    SafeStrcat(path, extension, size);
}

void DoNothing() {}
void DoNothingOneArg(void*) {}
void DoNothingTwoArgs(void*, void*) {}
std::uintptr_t ReturnZero() { return 0; }
bool ReturnTrue(void*) { return true; }
