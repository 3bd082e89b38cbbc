// The engine's declaration table: each of its 91 rows binds one console
// variable name to one global of core/engine_vars.h. Both the client's and a
// local server's console states are set up with it, so a set on either side
// writes the same global.
#pragma once

#include <cstdint>

#include "core/console/console_state.h"

inline constexpr std::int32_t kEngineVarCount = 91;

const ConsoleVarDecl* con_GetEngineVarTable();
std::int32_t con_GetEngineVarCount();
