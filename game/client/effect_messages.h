// Readers of what reaches the client outside the game's own shell messages:
// special-effect messages and datagrams from no connection. A message is
// read only when its length and every field are exactly what the game
// sends; anything else is dropped whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qv_math_vector.h"

class IQVMessageReader;

struct EffectMessage {
    std::uint32_t effect = 0;
    QVVector position;
};

struct HostInfo {
    std::uint32_t players = 0;
    std::uint32_t mostPlayers = 0;
    std::string world;
};

std::optional<EffectMessage> ReadEffectMessage(IQVMessageReader& message);
std::optional<HostInfo> ReadHostInfoPacket(IQVMessageReader& packet);
