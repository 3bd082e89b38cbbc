// The names of result codes as reports print them ("QV_INVALIDPARAMS").
#pragma once

#include <cstddef>

#include "qv_result.h"

// The name of a plain code, or null for a value without a name.
const char* QVResultName(QVResult code);

// The name of any code into a buffer: the plain name, or "unnamed result N",
// followed by "|ERROR_DISCONNECT" and "|ERROR_SHUTDOWN" for the flags it
// carries. Always terminated; returns the buffer.
char* QVResultNameText(QVResult code, char* buffer, std::size_t size);

// Every named code in ascending order, for tests and listings.
struct QVResultNameEntry {
    QVResult code;
    const char* name;
};
const QVResultNameEntry* QVResultNameTable(std::size_t* count);
