// Writes the seed corpus of fuzz_render_mesh: mesh files and inline mesh
// references from the mesh writer, each below 8 KiB, behind the mode byte
// (bit 0 a mesh file, bit 1 a stream without a length).
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/mesh/mesh_writer.h"

namespace {

// The builders below start from this block and index pieces[0] and pieces[1] without a check, so
// it has to keep at least two pieces.
MeshBlockDesc Quads() { return MeshTwoQuadBlock({0, 0, 8, 8, 0xFFFF0000u}, {8, 0, 16, 8, 0xFF00FF00u}); }

MeshBlockDesc Boned() {
    MeshBlockDesc block = Quads();
    block.pieces[0].boneNodes = {0, 1, 2, 3};
    // Gives the second piece 24 entries that all name node 9. 24 is the largest boneCount that
    // CheckBlock in render_mesh_fuzz.cpp lets through, so this seed sits right on the limit, with
    // repeated nodes as well.
    block.pieces[1].boneNodes.assign(24, 9);
    return block;
}

MeshBlockDesc OddTriangles() {
    MeshBlockDesc block = Quads();
    // Nine indices make the three triangles counted below (3 * 3 = 9), and they use vertices 0 to
    // 3. The second piece has to go, because the new list holds no indices for it.
    block.indices = {0, 1, 2, 2, 1, 3, 0, 2, 3};
    block.pieces = {block.pieces[0]};
    block.pieces[0].triangleCount = 3;
    return block;
}

MeshBlockDesc TwoDeclarations() {
    MeshBlockDesc block = Quads();
    MeshDeclarationDesc other = MeshSampleDeclaration();
    other.elements[1].method = 1;
    other.elements.push_back({0, 24, meshdecl::SHORT2, 0, meshdecl::TEXCOORD, 1});
    block.declarations.push_back(other);
    // Index 1 reaches the declaration just added as long as the block from Quads() brings exactly
    // one of its own.
    block.pieces[1].declarationIndex = 1;
    return block;
}

MeshBlockDesc Unindexed() {
    MeshBlockDesc block = Quads();
    block.indices.clear();
    // Both fields must become 0: with no indices left, a piece passes the range check only when
    // startIndex + 3 * triangleCount is 0.
    for (MeshPieceDesc& piece : block.pieces) piece.triangleCount = piece.startIndex = 0;
    return block;
}

// The fuzz target takes data[0] as the mode and parses from data + 1, so the byte goes in front
// and the payload stays unchanged.
std::vector<std::uint8_t> WithMode(std::uint8_t mode, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> seed{mode};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

int WriteSeeds(const std::string& folder) {
    struct Seed {
        const char* name;
        std::vector<MeshBlockDesc> blocks;
    };
    const Seed seeds[] = {
        {"quads", {Quads()}},
        {"boned", {Boned(), Quads()}},
        {"odd_triangles", {OddTriangles()}},
        {"two_declarations", {TwoDeclarations(), Quads()}},
        {"unindexed", {Unindexed()}},
    };
    for (const Seed& seed : seeds) {
        MeshFileDesc file;
        file.blocks = seed.blocks;
        const std::vector<std::uint8_t> mesh = WriteMeshFile(file);
        MeshRefDesc ref;
        // A reference carries a single block, so the second block of "boned" and
        // "two_declarations" reaches the mesh files alone.
        ref.inlineBlock = seed.blocks[0];
        const std::vector<std::uint8_t> record = WriteMeshRef(ref);
        const std::string name(seed.name);
        // The chain stops at the first failure. A mesh of at most 8191 bytes comes to at most 8192
        // with its mode byte.
        const bool written = mesh.size() < 8192 && fuzz_WriteSeedFile(folder, name + ".mesh", WithMode(1, mesh)) &&
                             fuzz_WriteSeedFile(folder, name + "_lengthless.mesh", WithMode(3, mesh)) &&
                             fuzz_WriteSeedFile(folder, name + ".ref", WithMode(0, record)) &&
                             fuzz_WriteSeedFile(folder, name + "_lengthless.ref", WithMode(2, record));
        if (!written) {
            std::fprintf(stderr, "seed_render_mesh: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
