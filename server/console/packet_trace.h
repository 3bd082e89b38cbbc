// The trace of the packets the server sends its clients ("packet.trc", a
// user file, while "STracePackets" is set). Every update packet passes
// through here on its way out. Per packet: u32 bit count, the bits as u32
// words (least significant bit first), then "*END*" in the stream string
// form when "DelimitPackets" is set.
#pragma once

class CPacketWriter;

inline constexpr const char* kPacketTraceFile = "packet.trc";
inline constexpr const char* kPacketTraceDelimiter = "*END*";

// The pending bits are flushed into the packet first (writing may go on).
// A trace file that cannot be made is tried again with the next packet.
void sm_TracePacket(CPacketWriter& packet);
// Closes the trace file, if one is open.
void sm_CloseTraceFile();
