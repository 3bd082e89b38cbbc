// The server part of a world over arbitrary bytes, read by a running local
// server whose test module has a class for every name the seeds use: the
// part loads or is refused, and the objects it made go again with nothing
// of them left; on streams with and without a length.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "fuzz/server/running_server.h"
#include "fuzz/support/lengthless_stream.h"
#include "server/objects/server_world_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CServerMgr* const server = fuzz_RunningServer();
    BytesInStream stream(data, size);
    // Inputs of odd size are read as through a stream without a length.
    LengthlessInStream lengthless(*stream);
    IInStream& input = (size & 1) ? static_cast<IInStream&>(lengthless) : *stream;
    sm_LoadServerWorldFile(input);
    fuzz_ClearServer(*server);
    return 0;
}
