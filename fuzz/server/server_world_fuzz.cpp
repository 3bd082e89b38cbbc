// The server part of a world over arbitrary bytes, read by a running local
// server whose test module has a class for every name the seeds use: the
// part loads or is refused, and the objects it made go again with nothing
// of them left; on streams with and without a length.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/core/timer_fuzz_streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_world_file.h"
#include "tests/server/support/server_harness.h"

namespace {

ServerHarness* g_harness = nullptr;

// Started once: a server with a world loaded and running, ended by the
// first exit handler to run, before the engine's own static objects go.
CServerMgr* Server() {
    if (!g_harness) {
        // The fuzzer goes on reading its corpus from the folder it started in.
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
    BytesInStream stream(data, size);
    // Inputs of odd size are read as through a stream without a length.
    LengthlessInStream lengthless(*stream);
    IInStream& input = (size & 1) ? static_cast<IInStream&>(lengthless) : *stream;
    sm_LoadServerWorldFile(input);
    server->RemoveAllObjects();
    if (server->GetObjectList().count != 0 || server->GetObjectIds().GetUsedCount() != 0 ||
        server->GetInterlinkPool().InUse() != 0) {
        __builtin_trap();
    }
    // The next input finds the world as it was.
    if (!server->SetupWorld()) __builtin_trap();
    return 0;
}
