/*
 * Passes the two blocker sections of a world file to the registered blocker sets, and decodes bulk
 * vector arrays from little-endian bytes in fixed batches. The loaders answer false without a
 * registered set, while the unloader skips a missing one.
 */
#include "world/file/world_file_sections.h"

#include <algorithm>

#include "core/base/le_fields.h"
#include "world/blockers/blocker_data.h"
#include "world/blockers/particle_blocker_data.h"

namespace {

QV_HOLDER(IWorldBlockerData, g_pBlockerData, kWorldBlockerDataName, kWorldBlockerDataVersion);
QV_HOLDER(IWorldParticleBlockerData, g_pParticleBlockerData, kWorldParticleBlockerDataName, kWorldParticleBlockerDataVersion);

constexpr std::uint32_t kVectorBatch = 1024;
constexpr std::uint32_t kVectorBytes = 12;

}  // namespace

bool world_LoadBlockerSection(IInStream& stream) { return g_pBlockerData && g_pBlockerData->Load(stream); }

bool world_LoadParticleBlockerSection(IInStream& stream) {
    return g_pParticleBlockerData && g_pParticleBlockerData->Load(stream);
}

void world_UnloadBlockerSections() {
    if (g_pBlockerData) g_pBlockerData->Unload();
    if (g_pParticleBlockerData) g_pParticleBlockerData->Unload();
}

bool world_ReadVectors(IInStream& stream, QVVector* out, std::uint32_t count) {
    unsigned char batch[kVectorBatch * kVectorBytes];
    for (std::uint32_t first = 0; first < count; first += kVectorBatch) {
        // The last batch is the remainder: a count of 2500 reads 1024, 1024 and 452 vectors.
        const std::uint32_t n = std::min(kVectorBatch, count - first);
        // A failed read leaves the batches already decoded in out, so the caller must drop the
        // whole array on false.
        if (stream.Read(batch, n * kVectorBytes) != QV_OK) return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const unsigned char* const v = batch + k * kVectorBytes;
            out[first + k] = {le_DecodeF32(v), le_DecodeF32(v + 4), le_DecodeF32(v + 8)};
        }
    }
    return true;
}
