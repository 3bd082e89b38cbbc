// A walk over console names: the history and the completion source both
// offer one. The prefix searches are shared by every walk and built only on
// the five steps a walk supplies. The base walk has no names.
#pragma once

class IConsoleNameIterator {
public:
    IConsoleNameIterator() = default;
    IConsoleNameIterator(const IConsoleNameIterator&) = delete;
    IConsoleNameIterator& operator=(const IConsoleNameIterator&) = delete;

    // The cursor to the first or last name; false when there is none.
    virtual bool First() { return false; }
    virtual bool Last() { return false; }
    // One step; false at the end or the start.
    virtual bool Next() { return false; }
    virtual bool Prev() { return false; }
    virtual ~IConsoleNameIterator() = default;

    // First (Last), then true at once for a null or empty prefix; otherwise
    // the first (last) name that starts with the prefix, any case.
    bool FindFirst(const char* prefix);
    bool FindLast(const char* prefix);
    // Steps until the current name starts with the prefix (any case; null
    // matches any); false when the walk ends or the current name is null.
    bool FindNext(const char* prefix);
    bool FindPrev(const char* prefix);

    // The name at the cursor, or null.
    virtual const char* Current() { return nullptr; }
};

// Whether the name starts with the prefix, ASCII case ignored; a null prefix
// matches any name.
bool con_HasPrefixNoCase(const char* name, const char* prefix);
