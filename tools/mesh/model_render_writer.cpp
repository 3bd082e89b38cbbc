/*
 * Writes a model's render section; the counts stand before the references, so a first pass over
 * the references gathers them.
 */
#include "tools/mesh/model_render_writer.h"

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> WriteModelRenderSection(const ModelRenderSectionDesc& section) {
    std::uint32_t blocks = 0;
    std::uint32_t pieces = 0;
    for (const MeshRefDesc& ref : section.refs) {
        // An external reference carries no block, yet it still counts as a reference: one inline
        // block of three pieces and one external reference give the counts 2, 1 and 3.
        if (ref.external) continue;
        ++blocks;
        pieces += static_cast<std::uint32_t>(ref.inlineBlock.pieces.size());
    }
    std::vector<std::uint8_t> out;
    PutU32(out, section.refCount.value_or(static_cast<std::uint32_t>(section.refs.size())));
    PutU32(out, section.inlineBlockCount.value_or(blocks));
    PutU32(out, section.pieceCount.value_or(pieces));
    for (const MeshRefDesc& ref : section.refs) {
        const std::vector<std::uint8_t> record = WriteMeshRef(ref);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}
