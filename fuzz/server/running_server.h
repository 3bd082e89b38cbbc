// The running local server the server fuzzers feed: started once with the
// recording test module and the harness world loaded and running, ended by
// the first exit handler to run, before the engine's own static objects go.
#pragma once

#include <unistd.h>

#include <cstdlib>

#include "server/manager/server_mgr.h"
#include "tests/server/support/server_harness.h"

inline CServerMgr* fuzz_RunningServer() {
    static ServerHarness* harness = nullptr;
    if (!harness) {
        // The fuzzer goes on reading its corpus from the folder it started in.
        char folder[4096] = "";
        if (!::getcwd(folder, sizeof(folder))) __builtin_trap();
        harness = new ServerHarness();
        if (!harness->MountModule(test_modules::kRecording) || harness->StartLocal() != QV_OK ||
            harness->LoadWorld(kHarnessWorld, kRunWorld) != QV_OK || ::chdir(folder) != 0) {
            __builtin_trap();
        }
        std::atexit([] {
            delete harness;
            harness = nullptr;
        });
    }
    return harness->Server();
}

// Every object gone with nothing of them left, then the world's own object
// made again for the next input.
inline void fuzz_ClearServer(CServerMgr& server) {
    server.RemoveAllObjects();
    server.FreeSavedClients();
    if (server.GetObjectList().count != 0 || server.GetObjectIds().GetUsedCount() != 0 ||
        server.GetInterlinkPool().InUse() != 0) {
        __builtin_trap();
    }
    if (!server.SetupWorld()) __builtin_trap();
}
