// The trace of the packets the server sends its clients ("packet.trc",
// with "STracePackets"). Every update packet passes through here on its
// way out.
#pragma once

class CPacketWriter;
class CServerClient;
class CServerMgr;

void sm_TracePacket(CServerMgr& server, const CServerClient& client, const CPacketWriter& packet, bool guaranteed);
