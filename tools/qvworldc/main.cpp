// qvworldc: compiles a world source text (--help prints its format) into a
// "World00p" file and, when a second output is named, the world's client
// part ("WorldClient00p"); or with --check loads a world file through the
// engine's reader and prints what it holds.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "files/streams/streams.h"
#include "qv_registry.h"
#include "tools/common/tool_usage.h"
#include "tools/world/client_world_writer.h"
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

const ToolUsage kUsage = {"qvworldc",
                          "usage: qvworldc <source> <output.World00p> [<output.WorldClient00p>]\n"
                          "       qvworldc --check <file.World00p>\n"
                          "       qvworldc -h | --help\n",
                          "Compiles a world source text into a \"World00p\" world file and, when a second\n"
                          "output is named, the world's client part (\"WorldClient00p\"). --check loads a\n"
                          "world file through the engine's reader and prints what it holds.\n\n"};

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return true;
    std::fprintf(stderr, "qvworldc: cannot write %s\n", path);
    std::remove(path);
    return false;
}

int Compile(const char* sourcePath, const char* outputPath, const char* clientPath) {
    std::ifstream source(sourcePath, std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "qvworldc: cannot read %s\n", sourcePath);
        return kToolExitFailed;
    }
    std::stringstream text;
    text << source.rdbuf();
    CompiledWorldSource compiled;
    std::string error;
    if (!CompileWorldSource(text.str(), compiled, error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, error.c_str());
        return kToolExitFailed;
    }
    if (!WriteFile(outputPath, WriteWorldFile(compiled.world))) return kToolExitFailed;
    if (clientPath && !WriteFile(clientPath, WriteClientWorldFile(MakeClientWorld(compiled.sectors)))) {
        std::remove(outputPath);
        return kToolExitFailed;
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
        return kToolExitFailed;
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
        result = kToolExitFailed;
    }
    world.Release();
    world.UnloadWorldAssets();
    tree.Term();
    CPhysicsSystem::Instance().Term();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) {
        tool_PrintHelp(kUsage);
        std::fputs(kWorldSourceFormat, stdout);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--check") {
        if (argc != 3) return tool_Misuse(kUsage, "--check takes one world file");
        return Check(argv[2]);
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') return tool_Misuse(kUsage, "unknown option '%s'", argv[i]);
    }
    if (argc != 3 && argc != 4) return tool_Misuse(kUsage, "a source and one or two output files are needed");
    return Compile(argv[1], argv[2], argc == 4 ? argv[3] : nullptr);
}
