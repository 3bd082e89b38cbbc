// Decoders of what the server sends a client about its connection and the
// world, as a client reads them: each takes a whole packet as it arrived
// (message id first) and is false for another id, a body that ends early or
// one with bits left over.
#pragma once

#include <cstdint>
#include <string>

#include "net/packets/packet_reader.h"

struct ProtocolVersionMessage {
    std::uint32_t version = 0;
    std::uint32_t bandwidthTarget = 0;
};
struct ClientIdMessage {
    std::uint16_t id = 0;
    std::uint8_t local = 0;
};
struct ConsoleVarMessage {
    std::string name;
    std::string value;
};
struct LoadWorldMessage {
    double gameSeconds = 0.0;
    std::uint16_t fileId = 0;
};
struct GlobalStateMessage {
    float position[3] = {};
    float rotation[4] = {};
};

bool ReadProtocolVersion(const CPacketReader& packet, ProtocolVersionMessage* message);
bool ReadClientId(const CPacketReader& packet, ClientIdMessage* message);
bool ReadConsoleVar(const CPacketReader& packet, ConsoleVarMessage* message);
bool ReadLoadWorld(const CPacketReader& packet, LoadWorldMessage* message);
// STC_CLIENT_OBJECT: the object's id, 0xFFFF for none.
bool ReadClientObject(const CPacketReader& packet, std::uint16_t* objectId);
bool ReadGlobalState(const CPacketReader& packet, GlobalStateMessage* message);
// A message with nothing after its id (STC_UNLOAD_WORLD).
bool ReadEmptyMessage(const CPacketReader& packet, std::uint8_t id);
