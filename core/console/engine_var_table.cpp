/*
 * Gathers the rows of separate subsystems into one table indexed by slot. The join builds local
 * copies first and publishes them only when each slot is filled exactly once, so readers of the
 * table never get a partial result from a failed join.
 */
#include "core/console/engine_var_table.h"

#include "core/errors/error_report.h"

namespace {

ConsoleVarDecl g_engineVars[kEngineVarCount] = {};
bool g_joined = false;

}  // namespace

bool con_JoinEngineVarTable(const EngineVarRows* groups, std::size_t groupCount) {
    ConsoleVarDecl joined[kEngineVarCount] = {};
    const char* owners[kEngineVarCount] = {};
    bool complete = true;
    for (std::size_t g = 0; groups && g < groupCount; ++g) {
        const EngineVarRows& group = groups[g];
        for (std::size_t r = 0; group.rows && r < group.count; ++r) {
            const EngineVarRow& row = group.rows[r];
            // The range test comes first because the later branches index the local arrays with
            // this slot: 90 is the last valid one, 91 is refused.
            if (row.slot < 0 || row.slot >= kEngineVarCount || !row.decl.name) {
                sys_DebugPrint("Warning: Engine variable %s of %s has no place in the table (%d)",
                               row.decl.name ? row.decl.name : "(unnamed)", group.owner, row.slot);
                complete = false;
            } else if (owners[row.slot]) {
                // A non-null owner marks a slot as taken, so groups need one; the first row stays
                // and the join fails.
                sys_DebugPrint("Warning: Engine variable %s of %s takes the place of %s of %s (%d)", row.decl.name,
                               group.owner, joined[row.slot].name, owners[row.slot], row.slot);
                complete = false;
            } else {
                joined[row.slot] = row.decl;
                owners[row.slot] = group.owner;
            }
        }
    }
    for (std::int32_t slot = 0; slot < kEngineVarCount; ++slot) {
        if (!owners[slot]) {
            sys_DebugPrint("Warning: No subsystem declares engine variable %d", slot);
            complete = false;
        }
    }
    // A failed repeat join also leaves g_joined true from the earlier success.
    if (!complete) return false;
    for (std::int32_t slot = 0; slot < kEngineVarCount; ++slot) g_engineVars[slot] = joined[slot];
    g_joined = true;
    return true;
}

bool con_IsEngineVarTableJoined() { return g_joined; }

const ConsoleVarDecl* con_GetEngineVarTable() { return g_engineVars; }

std::int32_t con_GetEngineVarCount() { return kEngineVarCount; }
