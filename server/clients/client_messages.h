// What the server sends its clients about their connection and the world:
// the writers of those server-to-client messages (each with its 8-bit id
// first) and the ways out through the server's net manager.
//
//   STC_PROTOCOL_VERSION  u32 version (7), u32 the server's bandwidth target
//   STC_CLIENT_ID         u16 client id, u8 1 for the local client else 0
//   STC_CONSOLE_VAR       string name, string value
//   STC_LOAD_WORLD        f64 game seconds, u16 file id of the world file
//   STC_UNLOAD_WORLD      nothing
//   STC_CLIENT_OBJECT     u16 object id, 0xFFFF for none
//   STC_GLOBAL_STATE      seven 32-bit words: the sky's position, rotation
#pragma once

#include <cstdint>

class CPacketReader;
class CPacketWriter;
class CServerClient;
class CServerMgr;
struct ServerGlobalState;

inline constexpr std::uint16_t kNoClientObject = 0xFFFF;

void sm_WriteProtocolVersion(CPacketWriter& writer, std::uint32_t bandwidthTarget);
void sm_WriteClientId(CPacketWriter& writer, std::uint16_t id, bool local);
// A null value goes as an empty text.
void sm_WriteConsoleVar(CPacketWriter& writer, const char* name, const char* value);
void sm_WriteLoadWorld(CPacketWriter& writer, double gameSeconds, std::uint16_t fileId);
void sm_WriteUnloadWorld(CPacketWriter& writer);
void sm_WriteClientObject(CPacketWriter& writer, std::uint16_t objectId);
void sm_WriteGlobalState(CPacketWriter& writer, const ServerGlobalState& state);

// To the client's connection; false (nothing sent) without one.
bool sm_SendToClient(CServerMgr& server, CServerClient& client, const CPacketReader& packet, bool guaranteed);
bool sm_SendToClient(CServerMgr& server, CServerClient& client, CPacketWriter& writer, bool guaranteed);
// To every client that has a connection.
void sm_SendToAllClients(CServerMgr& server, const CPacketReader& packet, bool guaranteed);
void sm_SendToAllClients(CServerMgr& server, CPacketWriter& writer, bool guaranteed);
// The sky as the server keeps it, guaranteed; the client's pending mark
// goes.
void sm_SendGlobalState(CServerMgr& server, CServerClient& client);
