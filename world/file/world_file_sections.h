// The world file's pieces that other folders read: the registered blocker
// sets, reached through the registry, and the batched little-endian
// decoding of the bulk arrays.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "qv_stream.h"

// False when the section is bad or no blocker set is registered.
bool world_LoadBlockerSection(IInStream& stream);
bool world_LoadParticleBlockerSection(IInStream& stream);
void world_UnloadBlockerSections();

// Reads count vectors of three f32 in large reads.
bool world_ReadVectors(IInStream& stream, QVVector* out, std::uint32_t count);
