/*
 * Prefix searches over a walk of names, built on the virtual steps that a walk supplies. FindFirst
 * and FindLast place the cursor and test the name there, then hand on to FindNext or FindPrev.
 * Those two step before they test, so calling them again moves on to another match instead of
 * finding the same one.
 */
#include "core/console/console_names.h"

#include "core/base/text_chars.h"

bool con_HasPrefixNoCase(const char* name, const char* prefix) {
    if (!prefix) return true;
    if (!name) return false;
    for (; *prefix; ++prefix, ++name) {
        // The end of the name counts as a mismatch: "ab" fails the prefix "abc" at its terminator
        // and nothing behind it is read.
        if (!*name || txt_AsciiUpper(*name) != txt_AsciiUpper(*prefix)) return false;
    }
    return true;
}

bool IConsoleNameIterator::FindFirst(const char* prefix) {
    if (!First()) return false;
    if (!prefix || !*prefix) return true;
    return con_HasPrefixNoCase(Current(), prefix) || FindNext(prefix);
}

bool IConsoleNameIterator::FindLast(const char* prefix) {
    if (!Last()) return false;
    if (!prefix || !*prefix) return true;
    return con_HasPrefixNoCase(Current(), prefix) || FindPrev(prefix);
}

bool IConsoleNameIterator::FindNext(const char* prefix) {
    for (;;) {
        if (!Next()) return false;
        const char* const name = Current();
        if (!name) return false;
        if (con_HasPrefixNoCase(name, prefix)) return true;
    }
}

bool IConsoleNameIterator::FindPrev(const char* prefix) {
    for (;;) {
        if (!Prev()) return false;
        const char* const name = Current();
        if (!name) return false;
        if (con_HasPrefixNoCase(name, prefix)) return true;
    }
}
