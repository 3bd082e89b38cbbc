// What the client keeps per client object, reached through the object's
// client-data pointer. The client's own fields join these as it grows.
#pragma once

#include <cstdint>

struct SectorLink;

struct CClientObjData {
    // The client's own flag word of the object (flag type 3 of the game's
    // flag calls).
    std::uint16_t clientFlags = 0;
    // The sectors the object's visibility bounds touch (world/sectors).
    SectorLink* sectorLinks = nullptr;
    std::uint16_t sectorLinkCount = 0;
};
