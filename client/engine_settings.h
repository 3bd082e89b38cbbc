// The one engine variable table, joined from the rows every subsystem
// declares beside its code. The client sees every subsystem below it, so the
// join happens here, before the client sets up its console store.
#pragma once

#include <cstddef>

#include "core/console/engine_var_table.h"

// The subsystems' row lists, in no particular order (each row knows its
// place in the table).
std::size_t GetEngineSettingGroups(const EngineVarRows** groups);
// Joins them into the engine table (con_GetEngineVarTable); false, with a
// warning, when a row is missing or doubled.
bool JoinEngineSettings();
// Puts every number setting of the table, and the state the client's
// commands keep, back to the value the program started with. Texts are not
// touched: they belong to the console store that set them, which clears
// them when it ends.
void ResetEngineSettings();
