// The engine's declaration table: 91 rows, each binding one console variable
// name to one setting global. Each subsystem declares its own rows beside its
// code, every row with its fixed place in the table; start-up joins them into
// the one table that both the client's and a local server's console states
// are set up with, so a set on either side writes the same global.
//
// The join is an explicit call, not self-registration: the rows are constant
// data, so no static-initialisation order and no whole-archive linking decide
// what the table holds, and a missing or doubled row shows at the join.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/console/console_state.h"

inline constexpr std::int32_t kEngineVarCount = 91;
// The declaration flag of the rows the command line cannot set.
inline constexpr std::uint32_t kEngineVarNotFromCommandLine = 1;

// One row of a subsystem: its place in the engine's table and its binding.
struct EngineVarRow {
    std::int32_t slot;
    ConsoleVarDecl decl;
};

// All rows of one subsystem.
struct EngineVarRows {
    const char* owner;  // for the join's warnings
    const EngineVarRow* rows;
    std::size_t count;
};

template <std::size_t N>
constexpr EngineVarRows MakeEngineVarRows(const char* owner, const EngineVarRow (&rows)[N]) {
    return {owner, rows, N};
}

constexpr EngineVarRow EngineIntVar(std::int32_t slot, const char* name, std::int32_t* target,
                                    std::uint32_t flags = 0) {
    return {slot, {name, nullptr, target, nullptr, nullptr, flags}};
}
constexpr EngineVarRow EngineFloatVar(std::int32_t slot, const char* name, float* target, std::uint32_t flags = 0) {
    return {slot, {name, target, nullptr, nullptr, nullptr, flags}};
}
constexpr EngineVarRow EngineTextVar(std::int32_t slot, const char* name, const char** target,
                                     std::uint32_t flags = 0) {
    return {slot, {name, nullptr, nullptr, nullptr, target, flags}};
}

// Places every row of the groups at its slot. False, with a warning and the
// table left as it was, when a slot is out of range, filled twice or left
// empty. Joining the same rows again changes nothing.
bool con_JoinEngineVarTable(const EngineVarRows* groups, std::size_t groupCount);
// True once a join succeeded.
bool con_IsEngineVarTableJoined();

// The joined table; before the first join its rows have no names and bind
// nothing.
const ConsoleVarDecl* con_GetEngineVarTable();
std::int32_t con_GetEngineVarCount();
