// Writes the seed corpus of fuzz_material_library: a library of every
// parameter kind with texture animations, an unsorted one, an empty one and
// one of many small records, each well under the fuzz run's input limit.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/library/material_lib_writer.h"

// Describes materials and texture animations, lays them out as libraries, serialises them and
// writes each as a .MatLib00p seed. All libraries are built in memory before the first is written.
// One over 8192 bytes or one that cannot be written stops the loop with 1; exactly 8192 still
// passes.
static int WriteSeeds(const std::string& folder) {
    MaterialLibMaterial wall;
    wall.name = "materials\\wall.Mat00";
    wall.material.effect = "effects\\lit.fx";
    wall.material.params = {MaterialParamDesc::Texture("tDiffuse", "textures\\wall.dds"),
                            MaterialParamDesc::Texture("tNone", ""), MaterialParamDesc::Float3("vTint", 1, 0.5f, 0.25f),
                            MaterialParamDesc::Float4("vColour", 1, 2, 3, 4), MaterialParamDesc::Int("iCount", -7),
                            MaterialParamDesc::Float("fShine", 8), MaterialParamDesc::Bool("bLit", true)};
    MaterialLibMaterial floor;
    floor.name = "materials\\Floor.Mat00";
    floor.material.effect = "effects\\plain.fx";
    floor.material.params = {MaterialParamDesc::Float("fShine", 2)};
    // Covers a frame that repeats, w0.dds, and an animation with no frames at all.
    const std::vector<MaterialLibAnim> anims = {{"textures\\water.TxAnm00", 12, {"w0.dds", "w1.dds", "w0.dds"}},
                                                {"textures\\fire.TxAnm00", 0, {}}};

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("every_kind", WriteMaterialLib(LayOutMaterialLib({wall, floor}, anims)));
    // Wall comes before Floor and water before fire, so the order given here is not alphabetical
    // and this seed really differs from every_kind.
    seeds.emplace_back("unsorted", WriteMaterialLib(LayOutMaterialLib({wall, floor}, anims, false)));
    seeds.emplace_back("empty", WriteMaterialLib(LayOutMaterialLib({}, {})));
    std::vector<MaterialLibMaterial> many;
    std::vector<MaterialLibAnim> frames;
    // The names have no leading zeros, so text order differs from counting order: m10 sorts before
    // m2. The flag i & 1 makes the Bool values alternate.
    for (int i = 0; i < 40; ++i) {
        MaterialLibMaterial material;
        material.name = "m" + std::to_string(i);
        material.material.effect = "e.fx";
        material.material.params = {MaterialParamDesc::Bool("b", i & 1)};
        many.push_back(material);
        frames.push_back({"a" + std::to_string(i), static_cast<std::uint32_t>(i), {"f"}});
    }
    seeds.emplace_back("many", WriteMaterialLib(LayOutMaterialLib(many, frames)));
    for (const auto& [name, bytes] : seeds) {
        if (bytes.size() > 8192 || !fuzz_WriteSeedFile(folder, name + ".MatLib00p", bytes)) {
            std::fprintf(stderr, "seed_material_library: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
