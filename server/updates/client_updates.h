// What the server sends each client in the world every frame: the
// guaranteed STC_UPDATE (the replication lists, then the queued one-shot
// sounds) and the unguaranteed STC_UNGUARANTEED_UPDATE (the moving
// objects' records, most important first, within the client's budget).
//
//   time header        u16 0xFFFF, u32 game ms, u32 system ms
//   unguaranteed record u16 object id, 5 bits sections, then by section:
//                      0x04 position, 0x08 yaw byte or 0x02 rotation,
//                      0x01 animation trackers, 0x10 data word bytes
#pragma once

#include <cstdint>

class CPacketWriter;
class CQVObject;
class CServerClient;
class CServerMgr;

// One client's frame of updates.
struct UpdateContext {
    CServerClient* client = nullptr;
    CPacketWriter* guaranteed = nullptr;
    CPacketWriter* unguaranteed = nullptr;
    // In bits.
    std::int32_t budget = 0;
    // The system clock (ms), and the game timer's frame time.
    std::uint32_t nowMs = 0;
    std::uint32_t frameMs = 0;
};

// What a record for the unguaranteed update came to.
enum UnguaranteedResult : std::uint32_t {
    kUnguaranteedNothing = 0,
    kUnguaranteedPartial = 1,
    kUnguaranteedComplete = 2,
};

void sm_WriteTimeHeader(CServerMgr& server, CPacketWriter& writer, std::uint32_t systemMs);
// A packet of the id alone (8 bits or fewer) is not sent; the others are
// traced and sent. True when sent.
bool sm_SendUpdatePacket(CServerMgr& server, const UpdateContext& context, CPacketWriter& packet, bool guaranteed);
// The object's record (with the masking by its pending marks unless full)
// and then those of its attached children that travel unguaranteed. The
// smallest result of the records that were written.
std::uint32_t sm_WriteUnguaranteedObject(CServerMgr& server, CQVObject& object, CServerClient& client, bool full,
                                         CPacketWriter& writer);
