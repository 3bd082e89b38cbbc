// Saved games over arbitrary bytes, restored from a memory stream by a
// running local server whose test module accepts every class the seeds
// name: the save is taken or refused with nothing changed, and the objects
// it made go again with nothing of them left.
#include <cstddef>
#include <cstdint>

#include "files/streams/streams.h"
#include "fuzz/server/running_server.h"
#include "server/save/save_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CServerMgr* const server = fuzz_RunningServer();
    const std::uint32_t objectsBefore = server->GetObjectList().count;
    IInStream* const stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    if (!stream) return 0;
    const QVResult result = sm_RestoreObjects(*stream, 0, 0);
    stream->Release();
    if (result != QV_OK && server->GetObjectList().count != objectsBefore) __builtin_trap();
    fuzz_ClearServer(*server);
    return 0;
}
