#include "server/clients/server_client.h"

#include <cstring>

bool CServerClient::InitObjectStates(std::uint32_t count) {
    FreeObjectStates();
    if (count == 0) return true;
    auto* const states = static_cast<ServerObjectState*>(mem_Alloc(sizeof(ServerObjectState) * std::size_t{count}));
    if (!states) return false;
    std::memset(static_cast<void*>(states), 0, sizeof(ServerObjectState) * std::size_t{count});
    objectStates_ = states;
    objectStateCount_ = count;
    return true;
}

void CServerClient::FreeObjectStates() {
    mem_Free(objectStates_);
    objectStates_ = nullptr;
    objectStateCount_ = 0;
}

bool sm_GrowObjectStates(CountedRing<CServerClient>& clients, std::uint32_t count) {
    if (clients.count == 0) return true;
    // Every new array is had before any client changes.
    auto* const grown = static_cast<ServerObjectState**>(mem_Alloc(sizeof(ServerObjectState*) * clients.count));
    if (!grown) return false;
    std::uint32_t made = 0;
    bool complete = true;
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next, ++made) {
        grown[made] = nullptr;
        if (link->item->objectStateCount_ >= count) continue;
        grown[made] = static_cast<ServerObjectState*>(mem_Alloc(sizeof(ServerObjectState) * std::size_t{count}));
        if (!grown[made]) {
            complete = false;
            ++made;
            break;
        }
    }
    if (!complete) {
        for (std::uint32_t i = 0; i < made; ++i) mem_Free(grown[i]);
        mem_Free(grown);
        return false;
    }
    std::uint32_t index = 0;
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next, ++index) {
        ServerObjectState* const states = grown[index];
        if (!states) continue;
        CServerClient& client = *link->item;
        const std::size_t kept = client.objectStateCount_;
        if (kept) std::memcpy(static_cast<void*>(states), client.objectStates_, sizeof(ServerObjectState) * kept);
        std::memset(static_cast<void*>(states + kept), 0, sizeof(ServerObjectState) * (count - kept));
        mem_Free(client.objectStates_);
        client.objectStates_ = states;
        client.objectStateCount_ = count;
    }
    mem_Free(grown);
    return true;
}
