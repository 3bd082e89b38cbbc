// What the client keeps per client object, reached through the object's
// client-data pointer. The client manager takes these records from its pool
// when it adds an object and gives them back when it removes it.
#pragma once

#include <cstdint>

struct SectorLink;
class CClientObjPrediction;

// The client flags (flag type 3 of the game's flag calls).
inline constexpr std::uint16_t kClientFlagNotifyRemove = 0x1;  // the game hears OnObjectRemoved
inline constexpr std::uint16_t kClientFlagModelKeys = 0x2;     // animation keys reach OnModelKey
inline constexpr std::uint16_t kClientFlagDimsFromServer = 0x4;  // the box is the server's, not the model's

inline constexpr std::uint32_t kNoReplicationId = 0xFFFFFFFFu;

struct CClientObjData {
    // The client's own flag word of the object (the kClientFlag bits).
    std::uint16_t clientFlags = 0;
    // The game's value for the object.
    std::uint32_t gameValue = 0;
    // The main client timer's total ms when the object was added.
    std::uint32_t creationTime = 0;
    std::uint32_t replicationId = kNoReplicationId;
    // Made on first need by prediction; null until then.
    CClientObjPrediction* prediction = nullptr;
    // The sectors the object's visibility bounds touch (world/sectors).
    SectorLink* sectorLinks = nullptr;
    std::uint16_t sectorLinkCount = 0;
};
