// The client interface's keyboard and cursor slots, as plain functions for
// that interface to call: IsKeyDown (104), TranslateKey (105), GetCursor
// (107) and FlushInput (130).
#pragma once

#include <cstdint>

#include "qv_cursor.h"
#include "qv_result.h"

// Whether the key (an engine key code) is down now; QV_INVALIDPARAMS for a
// null output.
QVResult cl_IsKeyDown(std::uint32_t key, bool* down);
// The character the key gives under the current keyboard state, 0 for none;
// QV_INVALIDPARAMS for a null output.
QVResult cl_TranslateKey(std::uint32_t key, std::uint16_t* character);
// "IQVCursor.Default", or null while none is registered.
IQVCursor* cl_GetCursor();
// Empties both key queues and drops the window's pending key messages.
QVResult cl_FlushInput();
