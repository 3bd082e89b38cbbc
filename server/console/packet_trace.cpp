#include "server/console/packet_trace.h"

// The trace file belongs to the server console; until it opens one there
// is nothing to write to.
void sm_TracePacket(CServerMgr& /*server*/, const CServerClient& /*client*/, const CPacketWriter& /*packet*/,
                    bool /*guaranteed*/) {}
