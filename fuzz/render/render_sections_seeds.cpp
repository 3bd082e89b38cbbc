// Writes the seed corpus of fuzz_render_sections: world render sections from
// the client world writer and the world compiler's render builder, and model
// render sections from the model render writer, behind the mode byte (bit 0
// a model section, bit 1 a stream without a length).
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/mesh/mesh_builder.h"
#include "tools/mesh/model_render_writer.h"
#include "tools/world/client_world_writer.h"
#include "tools/world/world_render_builder.h"
#include "tools/world/world_source.h"

namespace {

// The material count is a parameter so that a caller can match it to the material names it lists,
// or vary it between references.
MeshRefDesc Quads(std::uint32_t materials) {
    MeshRefDesc ref;
    ref.inlineBlock = MeshTwoQuadBlock({0, 0, 8, 8, 0xFFFF0000u}, {8, 0, 16, 8, 0xFF00FF00u});
    ref.inlineBlock.materialCount = materials;
    return ref;
}

// The object number is an index into the section's objects and the piece number an index into that
// object's mesh. A level of 0 means the block is no shadow block.
WorldBlockSource Block(std::uint32_t object, std::uint32_t piece, std::uint32_t level) {
    WorldBlockSource block;
    block.boxMax = {1, 1, 1};
    block.renderObject = object;
    block.piece = piece;
    block.shadowLevel = level;
    return block;
}

std::vector<std::uint8_t> World(bool withObjects, bool withSky) {
    RenderSectionSource render;
    if (withObjects) {
        // The number of names follows the count given to Quads: two for object 0, one for object
        // 1.
        render.objects.push_back({Quads(2), {"materials\\wall.Mat00", "materials\\floor.Mat00"}});
        render.objects.push_back({Quads(1), {"materials\\door.Mat00"}});
    }
    // Both trees and their three nodes are made even without objects, so the sky-only world still
    // has nodes, with empty block lists.
    render.bsps.resize(2);
    render.bsps[0].nodes.resize(2);
    render.bsps[1].nodes.resize(1);
    if (withObjects) {
        // Objects 0 and 1 exist only when withObjects is set, so the blocks that name them stay
        // under the same condition. The middle entry is object 0, piece 1, at shadow level 2, set
        // between two blocks of level 0 so that the node mixes both sorts.
        render.bsps[0].nodes[0].blocks = {Block(0, 0, 0), Block(0, 1, 2), Block(1, 0, 0)};
        render.bsps[1].nodes[0].blocks = {Block(1, 1, 1)};
    }
    // The sky triangle goes on the node that gets no blocks, so a node with sky alone occurs in
    // both kinds of world.
    if (withSky) render.bsps[0].nodes[1].skyPolygons = {{{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}};
    CWorldRecordWriter writer;
    WriteRenderSection(writer, render);
    return writer.Take();
}

std::vector<std::uint8_t> Model(std::uint32_t refs) {
    ModelRenderSectionDesc section;
    // The material count grows with the reference: Model(2) holds meshes with 1 and 2 materials,
    // and Model(0) writes a section without references.
    for (std::uint32_t i = 0; i < refs; ++i) section.refs.push_back(Quads(1 + i));
    return WriteModelRenderSection(section);
}

// Two sectors, a floor and walls in two materials, and a door.
std::vector<std::uint8_t> CompiledWorld() {
    CompiledWorldSource compiled;
    std::string error;
    if (!CompileWorldSource("model Main 1\nmaterial floor\nbox -64 -8 -64 64 0 64\nmaterial wall\n"
                            "box -64 0 -64 -56 32 64\nmodel Door\nmovable 0 16 0\nmaterial door\n"
                            "box -8 0 -1 8 32 1\nsectors -56 0 -64 64 32 64 0\n",
                            compiled, error)) {
        // The empty result is how a failed compile reaches WriteSeeds, which stops on it.
        return {};
    }
    CWorldRecordWriter writer;
    WriteRenderSection(writer, BuildWorldRenderSection(compiled.world, compiled.materials, compiled.sectors));
    return writer.Take();
}

// A skinned mesh as the model compiler writes it: two pieces of boxes.
std::vector<std::uint8_t> CompiledModel() {
    CMeshBlockBuilder builder(true);
    // The last argument of the AddBoxFaces calls stays below the length of the list given here: 0
    // and 1 for {0, 1}, then 0 for {1} in the second piece.
    builder.BeginPiece(0, {0, 1});
    AddBoxFaces(builder, {-1, 0, -1}, {1, 2, 1}, 0);
    AddBoxFaces(builder, {-1, 2, -1}, {1, 4, 1}, 1);
    builder.BeginPiece(1, {1});
    AddBoxFaces(builder, {-2, 4, -2}, {2, 5, 2}, 0);
    ModelRenderSectionDesc section;
    MeshRefDesc mesh;
    // The same count goes to the reference and to Take below. Change both together, and keep it
    // above the piece materials 0 and 1 used here.
    mesh.materialCount = 2;
    mesh.inlineBlock = builder.Take(2);
    section.refs.push_back(std::move(mesh));
    return WriteModelRenderSection(section);
}

std::vector<std::uint8_t> WithMode(std::uint8_t mode, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out{mode};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

int WriteSeeds(const std::string& folder) {
    const struct {
        const char* name;
        std::uint8_t mode;
        std::vector<std::uint8_t> bytes;
    } seeds[] = {
        {"world_objects", 0, World(true, true)},      {"world_sky_only", 0, World(false, true)},
        {"world_lengthless", 2, World(true, false)},  {"model_one", 1, Model(1)},
        {"model_shadow", 1, Model(2)},                {"model_lengthless", 3, Model(2)},
        {"model_empty", 1, Model(0)},                 {"world_compiled", 0, CompiledWorld()},
        {"model_compiled", 1, CompiledModel()},
    };
    for (const auto& seed : seeds) {
        // Tested before the mode byte is added, since afterwards even a failed section would be
        // one byte long. "model_empty" passes because a section without references still has to
        // yield some bytes.
        if (seed.bytes.empty()) return 1;
        if (!fuzz_WriteSeedFile(folder, std::string(seed.name) + ".sec", WithMode(seed.mode, seed.bytes))) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
