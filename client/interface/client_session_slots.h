// Slots of the client interface that the session needs before that
// interface exists: registering a console program (slot 68), the loaded
// world's main world-model object (slot 14) and the game's start request
// (member 9). The interface puts these same functions in its slots. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/console/console_state.h"
#include "qv_result.h"

class CQVObject;
struct StartGameRequest;

// The user value of console programs registered through the client
// interface: the client manager removes them before the game module goes.
inline constexpr std::uint32_t kGameConsoleProgramFlag = 0x1;

// A program of the client console; QV_ALREADYEXISTS (reported) when one of
// that name exists, QV_INVALIDPARAMS for a null name or handler,
// QV_OUTOFMEMORY when it cannot be stored.
QVResult cl_RegisterConsoleProgram(const char* name, ConsoleCommandHandler handler);
// The "PhysicsBsp" object the session made for the loaded world, or null.
CQVObject* cl_GetMainWorldModel();
// The client manager's StartShell with the game's record as it is.
QVResult cl_StartGame(const StartGameRequest* request);
