// The server part of a world ("WorldServer00p"): after a magic and a version,
// the objects the server creates when the world loads.
#pragma once

#include <cstdint>

#include "qv_stream.h"

inline constexpr std::uint32_t kServerWorldTag = 0x53444C57;  // "WLDS"
inline constexpr std::uint32_t kServerWorldVersion = 113;
// The header: tag, version, object count.
inline constexpr std::uint32_t kServerWorldHeaderBytes = 12;

// Reads the tag and version, then the objects; false for another tag or
// version (nothing read past them) or when the objects do not load.
bool sm_LoadServerWorldFile(IInStream& stream);
// The object count and the objects; false when the stream fails. Object
// records come with the server's objects: until then a part that holds any
// is refused rather than loaded without them.
bool sm_LoadObjects(IInStream& stream);
