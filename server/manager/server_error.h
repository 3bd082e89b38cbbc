// The server's error: the last code and its formatted message, which the
// client shows when a local server fails. Kept by the one server manager.
#pragma once

#include <initializer_list>

#include "qv_result.h"

// Formats the engine message of the code with the inserts into the server's
// error text (cut to its capacity) and stores the code. Nothing while no
// server exists.
void sm_SetError(QVResult code, std::initializer_list<const char*> inserts = {});
