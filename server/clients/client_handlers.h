// The server's handlers of the client-to-server messages. Bodies after the
// 8-bit id (reading past a packet's end gives zeros):
//
//   CTS_CONNECT_DATA (5)      u16 length, then that many bytes of the game's data
//   CTS_DISCONNECT (6)        nothing
//   CTS_BANDWIDTH (7)         u16 rate in units of 8000 bit/s, then a
//                             CTS_SOUNDS_DONE list to the end
//   CTS_SOUNDS_DONE (8)       u16 ids of sound trackers finished, to the end
//   CTS_WORLD_READY (9)       nothing
//   CTS_SERVER_COMMAND (10)   string: one console line
//   CTS_SHELL_MESSAGE (11)    the bits of a game message, to the end
//   CTS_CONTENT_TRANSFER (13) u8 sub-type and its body (content transfer's)
//
// A packet of a connection without a client record is ignored, and every
// handler answers 0.
#pragma once

#include <cstdint>

class CPacketReader;
class CServerClient;
class CServerMgr;

// Every entry of the server's table empty, then the eight handlers.
void sm_InitMessageHandlers(CServerMgr& server);

// The handlers, as the table holds them.
std::int32_t sm_HandleClientData(CServerMgr& server, CPacketReader& message, CServerClient* client);
std::int32_t sm_HandleDisconnect(CServerMgr& server, CPacketReader& message, CServerClient* client);
std::int32_t sm_HandleBandwidth(CServerMgr& server, CPacketReader& message, CServerClient* client);
std::int32_t sm_HandleSoundsDone(CServerMgr& server, CPacketReader& message, CServerClient* client);
std::int32_t sm_HandleWorldReady(CServerMgr& server, CPacketReader& message, CServerClient* client);
std::int32_t sm_HandleServerCommand(CServerMgr& server, CPacketReader& message, CServerClient* client);
std::int32_t sm_HandleShellMessage(CServerMgr& server, CPacketReader& message, CServerClient* client);
std::int32_t sm_HandleContentTransfer(CServerMgr& server, CPacketReader& message, CServerClient* client);

// Rates travel in units of this many bits per second.
inline constexpr std::uint32_t kClientRateUnit = 8000;
