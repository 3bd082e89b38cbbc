// The server part of a world over arbitrary bytes, read by a running local
// server whose test module has a class for every name the seeds use: the
// part loads or is refused, and the objects it made go again with nothing
// of them left; on streams with and without a length.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_world_file.h"
#include "tests/server/support/server_harness.h"

namespace {

// Started once: a server with a world loaded and running. Kept for the
// whole run (reachable, so no leak is reported).
CServerMgr* Server() {
    static ServerHarness* const harness = [] {
        auto* const started = new ServerHarness();
        if (!started->MountModule(test_modules::kRecording) || started->StartLocal() != QV_OK ||
            started->LoadWorld(kHarnessWorld, kRunWorld) != QV_OK) {
            __builtin_trap();
        }
        return started;
    }();
    return harness->Server();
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
