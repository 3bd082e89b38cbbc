/*
 * Keeps its own copy of the hook table, so the caller's need not outlive the call, and skips empty
 * entries.
 */
#include "server/manager/local_client.h"

namespace {

LocalClientHooks g_hooks;

}  // namespace

void sm_SetLocalClientHooks(const LocalClientHooks* hooks) { g_hooks = hooks ? *hooks : LocalClientHooks{}; }

void sm_PrepareLocalClientForWorldLoad() {
    if (g_hooks.prepareForWorldLoad) g_hooks.prepareForWorldLoad();
}

void sm_UnloadLocalClientWorld() {
    if (g_hooks.unloadWorld) g_hooks.unloadWorld();
}
