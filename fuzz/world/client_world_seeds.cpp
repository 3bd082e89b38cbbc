// Writes the seed corpus of the client world fuzzer: two rooms joined by a
// portal, a lone sector under a sky, and a world without sectors.
#include <cstdio>
#include <string>

#include "fuzz/support/seed_file.h"
#include "tools/world/client_world_writer.h"

static int WriteSeeds(const std::string& folder) {
    SectorsSource lone;
    lone.sectors.push_back(BoxSector("Lone", {-10, -10, -10}, {10, 10, 10}));
    ClientWorldDesc sky = MakeClientWorld(lone);
    sky.render.bsps[0].nodes[0].skyPolygons.push_back({{-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10}});
    const bool ok =
        fuzz_WriteSeedFile(folder, "two_rooms",
                           WriteClientWorldFile(MakeClientWorld(TwoRoomSectors({{-100, 0, -100}, {100, 100, 100}}, 0)))) &&
        fuzz_WriteSeedFile(folder, "lone_sky", WriteClientWorldFile(sky)) &&
        fuzz_WriteSeedFile(folder, "no_sectors", WriteClientWorldFile(MakeClientWorld(SectorsSource{})));
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
