// Writes the seed corpus of fuzz_material_reader: materials with each
// parameter kind, an empty one, long names and the largest count.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/material/material_writer.h"

// Collects named material descriptions, then serialises each and writes it as a .Mat00 seed. They
// range from one parameter of each kind to none at all, and on to long strings and a full
// parameter list. The first failed write ends the run with 1.
static int WriteSeeds(const std::string& folder) {
    std::vector<std::pair<std::string, MaterialDesc>> seeds;
    MaterialDesc every;
    every.effect = "effects\\lit.fx";
    every.params = {MaterialParamDesc::Texture("tDiffuse", "textures\\wall.dds"), MaterialParamDesc::Texture("tNone", ""),
                    MaterialParamDesc::Float3("vTint", 1, 0.5f, 0.25f), MaterialParamDesc::Float4("vColour", 1, 2, 3, 4),
                    MaterialParamDesc::Int("iCount", -7), MaterialParamDesc::Float("fShine", 8),
                    MaterialParamDesc::Bool("bLit", true)};
    seeds.emplace_back("every_kind", every);
    MaterialDesc empty;
    empty.effect = "effects\\plain.fx";
    seeds.emplace_back("empty", empty);
    MaterialDesc names;
    // At 300, 1000 and 2000 characters, none of these lengths fits in one byte.
    names.effect = std::string(300, 'e');
    names.params = {MaterialParamDesc::Float(std::string(1000, 'n'), 1),
                    MaterialParamDesc::Texture("t", std::string(2000, 't'))};
    seeds.emplace_back("long_names", names);
    MaterialDesc many;
    many.effect = "m.fx";
    // 255 is the most records the fuzzer expects of an accepted file. All share the name b, so
    // duplicate names are covered too, with values alternating from false at 0 to false at 254.
    for (int i = 0; i < 255; ++i) many.params.push_back(MaterialParamDesc::Bool("b", i & 1));
    seeds.emplace_back("most_params", many);
    for (const auto& [name, material] : seeds) {
        if (!fuzz_WriteSeedFile(folder, name + ".Mat00", WriteMaterialFile(material))) {
            std::fprintf(stderr, "seed_material_reader: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
