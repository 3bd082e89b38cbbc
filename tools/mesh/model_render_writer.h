// The render section at the end of a model file: u32 reference, inline
// block and piece counts, then the mesh references (0 the mesh, 1 the
// shadow mesh). The counts are those of the references unless set.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/mesh/mesh_writer.h"

struct ModelRenderSectionDesc {
    std::vector<MeshRefDesc> refs;
    std::optional<std::uint32_t> refCount, inlineBlockCount, pieceCount;
};

std::vector<std::uint8_t> WriteModelRenderSection(const ModelRenderSectionDesc& section);
