// The server's error: the last code and its formatted message, which the
// client shows when a local server fails. Kept here until the server manager
// that owns them exists.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "qv_result.h"

inline constexpr std::uint32_t kServerErrorTextUnits = 601;

// Formats the engine message of the code with the inserts into the server's
// error text and stores the code as the last error.
void sm_SetError(QVResult code, std::initializer_list<const char*> inserts = {});
const char16_t* sm_GetErrorText();
QVResult sm_GetLastError();
// Back to no error (a new server).
void sm_ClearError();
