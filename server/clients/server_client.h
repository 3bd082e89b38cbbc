// The server's record of one connected client. What exists so far is what
// the server manager needs of it: its place in the client list, its
// connection, flags and bandwidth, the per-object send state indexed by
// object id, its connection state and the object it controls.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "core/memory/mem.h"

class CNetConn;
class CQVObject;

// Client flags.
inline constexpr std::uint32_t kClientFlagLocal = 0x002;  // the in-process client
inline constexpr std::uint32_t kClientFlagKick = 0x100;   // disconnected at the next client pass

// Connection states.
enum ServerClientState : std::uint32_t {
    kClientNew = 0,
    kClientConnected = 1,
    kClientLoading = 2,
    kClientInWorld = 3,
    kClientLeaving = 4,
};

// When the object was last sent to the client (ms), in part and in full.
struct ServerObjectState {
    std::uint32_t lastSentMs = 0;
    std::uint32_t lastFullSendMs = 0;
};

class CServerClient {
public:
    QV_ENGINE_HEAP_OPERATORS

    CServerClient() = default;
    ~CServerClient() { FreeObjectStates(); }
    CServerClient(const CServerClient&) = delete;
    CServerClient& operator=(const CServerClient&) = delete;

    // `count` zeroed entries; false, with none, when memory runs out.
    bool InitObjectStates(std::uint32_t count);
    void FreeObjectStates();
    ServerObjectState* GetObjectStates() const { return objectStates_; }
    std::uint32_t GetObjectStateCount() const { return objectStateCount_; }

    RingLink<CServerClient> link{this};
    CNetConn* connection = nullptr;
    std::uint32_t flags = 0;
    // Bits per second: what the client asked for, and what it was given.
    std::uint32_t requestedBandwidth = 0;
    std::uint32_t bandwidth = 0;
    std::uint32_t state = kClientNew;
    CQVObject* controlledObject = nullptr;

private:
    friend bool sm_GrowObjectStates(CountedRing<CServerClient>& clients, std::uint32_t count);

    ServerObjectState* objectStates_ = nullptr;
    std::uint32_t objectStateCount_ = 0;
};

// Grows every client's object states to `count` entries, keeping what they
// hold and zeroing the new ones: all clients or, when memory runs out, none
// (false). A client that holds that many already is left as it is.
bool sm_GrowObjectStates(CountedRing<CServerClient>& clients, std::uint32_t count);
