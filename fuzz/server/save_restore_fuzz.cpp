// Saved games over arbitrary bytes, restored from a memory stream by a
// running local server whose test module accepts every class the seeds
// name: the save is taken or refused, and the objects it made go again with
// nothing of them left.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/streams/streams.h"
#include "server/manager/server_mgr.h"
#include "server/save/save_objects.h"
#include "tests/server/support/server_harness.h"

namespace {

ServerHarness* g_harness = nullptr;

CServerMgr* Server() {
    if (!g_harness) {
        char folder[4096] = "";
        if (!::getcwd(folder, sizeof(folder))) __builtin_trap();
        g_harness = new ServerHarness();
        if (!g_harness->MountModule(test_modules::kRecording) || g_harness->StartLocal() != QV_OK ||
            g_harness->LoadWorld(kHarnessWorld, kRunWorld) != QV_OK || ::chdir(folder) != 0) {
            __builtin_trap();
        }
        std::atexit([] {
            delete g_harness;
            g_harness = nullptr;
        });
    }
    return g_harness->Server();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CServerMgr* const server = Server();
    const std::uint32_t objectsBefore = server->GetObjectList().count;
    IInStream* const stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    if (!stream) return 0;
    const QVResult result = sm_RestoreObjects(*stream, 0, 0);
    stream->Release();
    // A refused save changed nothing.
    if (result != QV_OK && server->GetObjectList().count != objectsBefore) __builtin_trap();
    server->RemoveAllObjects();
    server->FreeSavedClients();
    if (server->GetObjectList().count != 0 || server->GetObjectIds().GetUsedCount() != 0 ||
        server->GetInterlinkPool().InUse() != 0) {
        __builtin_trap();
    }
    if (!server->SetupWorld()) __builtin_trap();
    return 0;
}
