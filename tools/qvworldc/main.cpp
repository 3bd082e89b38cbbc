// qvworldc: compiles a world source text (--help prints its format) into a
// "World00p" file, or with --check loads a world file through the engine's
// reader and prints what it holds.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "files/streams/streams.h"
#include "qv_registry.h"
#include "tools/world/world_source.h"
#include "world/blockers/blocker_data.h"
#include "world/blockers/particle_blocker_data.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_system.h"
#include "world/tree/world_tree.h"

namespace {

QV_HOLDER(IWorldBlockerData, g_pBlockers, kWorldBlockerDataName, kWorldBlockerDataVersion);
QV_HOLDER(IWorldParticleBlockerData, g_pParticleBlockers, kWorldParticleBlockerDataName,
          kWorldParticleBlockerDataVersion);

int Usage() {
    std::fprintf(stderr,
                 "usage: qvworldc <source> <output.World00p>\n"
                 "       qvworldc --check <file.World00p>\n"
                 "       qvworldc --help\n");
    return 2;
}

int Compile(const char* sourcePath, const char* outputPath) {
    std::ifstream source(sourcePath, std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "qvworldc: cannot read %s\n", sourcePath);
        return 1;
    }
    std::stringstream text;
    text << source.rdbuf();
    CompiledWorldSource compiled;
    std::string error;
    if (!CompileWorldSource(text.str(), compiled, error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, error.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes = WriteWorldFile(compiled.world);
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qvworldc: cannot write %s\n", outputPath);
        std::remove(outputPath);
        return 1;
    }
    return 0;
}

void PrintWorld(const CWorldSharedBSP& world) {
    const QVVector& lo = world.GetExtentsMin();
    const QVVector& hi = world.GetExtentsMax();
    std::printf("extents: %g %g %g to %g %g %g\n", lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
    std::printf("world models: %u\n", world.GetNumBsps());
    for (std::uint32_t i = 0; i < world.GetNameCount(); ++i) {
        const char* const name = world.GetBspName(i);
        std::uint32_t index = 0;
        world.FindBspIndex(name, index);
        const WorldBsp* const bsp = world.GetBsp(index);
        std::printf("  %s: bsp %u, %u polygons, %u nodes, flags %u\n", name, index, bsp->polyCount, bsp->nodeCount,
                    bsp->flags);
    }
    std::printf("blockers: %u\n", g_pBlockers ? static_cast<CWorldBlockerData*>(g_pBlockers)->GetCount() : 0);
    std::printf("particle blockers: %u\n",
                g_pParticleBlockers ? static_cast<CWorldParticleBlockerData*>(g_pParticleBlockers)->GetCount() : 0);
    const CWorldAssetData* const assets = world.GetAssetData();
    std::printf("assets: %u, groups: %u, volumes: %u\n", assets ? assets->GetAssetCount() : 0,
                assets ? assets->GetGroupCount() : 0, assets ? assets->GetVolumeCount() : 0);
    std::printf("strings: %u\n", world.GetStringTableCount());
    for (std::uint32_t i = 0; i < world.GetStringTableCount(); ++i) {
        const WorldStringEntry* const entry = world.GetStringTableEntryAt(i);
        std::printf("  %s: value %u, kind %u\n", entry->name, entry->value, entry->kind);
    }
}

int Check(const char* path) {
    IInStream* const stream = OpenFileInStream(path);
    if (!stream) {
        std::fprintf(stderr, "qvworldc: cannot read %s\n", path);
        return 1;
    }
    CPhysicsSystem::Instance().Init();
    CWorldTree tree;
    CWorldSharedBSP& world = world_GetSharedBSP();
    const bool loaded = world.Load(*stream, tree, path);
    stream->Release();
    int result = 0;
    if (loaded) {
        std::printf("%s\n", path);
        PrintWorld(world);
    } else {
        std::fprintf(stderr, "qvworldc: %s is no readable world file\n", path);
        result = 1;
    }
    world.Release();
    world.UnloadWorldAssets();
    tree.Term();
    CPhysicsSystem::Instance().Term();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check") return Check(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kWorldSourceFormat, stdout);
        return 0;
    }
    if (argc != 3 || argv[1][0] == '-') return Usage();
    return Compile(argv[1], argv[2]);
}
