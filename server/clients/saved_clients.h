// The clients of a restored game that have not come back yet: one record
// per player the save held, naming the object that waits for that player
// (the object carries kServerAwaitsClient until a client takes it).
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "core/memory/mem.h"

struct ServerSavedClient {
    QV_ENGINE_HEAP_OPERATORS

    ServerSavedClient() = default;
    ~ServerSavedClient() { mem_Free(name); }
    ServerSavedClient(const ServerSavedClient&) = delete;
    ServerSavedClient& operator=(const ServerSavedClient&) = delete;

    RingLink<ServerSavedClient> link{this};
    // The client's flags when it was saved.
    std::uint32_t clientFlags = 0;
    std::uint16_t objectId = 0;
    // The saved client's name, an engine-heap copy.
    char* name = nullptr;
};
