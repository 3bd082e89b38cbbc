// The local server's way to the client session in the same process, which
// the server may not include: the session installs its entry points here
// while it exists. Without them nothing is called (a hosted game's clients
// are all remote). Main thread only.
#pragma once

struct LocalClientHooks {
    // The server is about to load a world: the client drops its own.
    void (*prepareForWorldLoad)() = nullptr;
    // The local client left the server's world.
    void (*unloadWorld)() = nullptr;
};

// Null (or a table without entries) removes them.
void sm_SetLocalClientHooks(const LocalClientHooks* hooks);
void sm_PrepareLocalClientForWorldLoad();
void sm_UnloadLocalClientWorld();
