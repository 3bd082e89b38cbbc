// The programs of the server's console store: "ShowGameVars",
// "ShowUsedFiles", "objectinfo" and "ExhaustMemory". Each prints through the
// debug print and does nothing without a server.
#pragma once

#include <cstdint>

#include "core/console/console_state.h"

inline constexpr std::int32_t kServerProgramCount = 4;
// The declarations the store is made with, in their order.
const ConsoleCommandDecl* sm_GetServerProgramDecls();

void sm_ShowGameVars(int argc, char** argv);
void sm_ShowUsedFiles(int argc, char** argv);
void sm_ShowObjectInfo(int argc, char** argv);
void sm_ExhaustMemory(int argc, char** argv);
