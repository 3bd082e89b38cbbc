// Writes the seed corpus of the world BSP fuzzer: BSP records (boxes, a
// triangle, leaf roots) and world-tree sections of several shapes.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/world/box_bsp.h"
#include "tools/world/bsp_writer.h"

namespace {

std::vector<std::uint8_t> Record(const BspSource& bsp) {
    CWorldRecordWriter w;
    w.BspRecord(bsp);
    return w.Take();
}

std::vector<std::uint8_t> Tree(std::uint32_t nodeCount, const std::vector<bool>& bits) {
    CWorldRecordWriter w;
    w.WorldTreeSection({-512, -64, -512}, {512, 64, 512}, nodeCount, bits);
    return w.Take();
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    std::vector<QVVector> normals;  // the fuzzer's table starts with the six axes
    bool ok = fuzz_WriteSeedFile(folder, "box", Record(MakeBoxBsp({-1, -2, -3}, {4, 5, 6}, normals, 1)));
    normals.clear();
    BspSource triangle;
    triangle.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    triangle.polys = {{0, 0, 0, 6, 0.0f, {0, 1, 2}}};
    triangle.nodes = {{0, -2, -1}};
    triangle.root = 0;
    triangle.FitBox();
    ok = ok && fuzz_WriteSeedFile(folder, "triangle", Record(triangle));
    BspSource solid;
    solid.root = -2;
    ok = ok && fuzz_WriteSeedFile(folder, "solid", Record(solid));
    ok = ok && fuzz_WriteSeedFile(folder, "tree_root", Tree(1, {false}));
    ok = ok && fuzz_WriteSeedFile(folder, "tree_four", Tree(5, {true, false, false, false, false}));
    ok = ok && fuzz_WriteSeedFile(folder, "tree_uniform", Tree(UniformTreeNodeCount(3), UniformTreeBits(3)));
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
