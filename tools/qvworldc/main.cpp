// qvworldc: compiles a world source text (--help prints its format) into a
// "World00p" file and, when further outputs are named, the world's client
// part ("WorldClient00p") and its server part ("WorldServer00p"); or with
// --check reads a world file or a server part through the engine's readers
// and prints what it holds; a client part's render section is read on a
// recording device.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/le_fields.h"
#include "files/streams/streams.h"
#include "platform/gfx/recording/recording_gfx.h"
#include "qv_registry.h"
#include "render/mesh/render_block.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/world/render_world_data.h"
#include "server/objects/server_world_reader.h"
#include "tools/common/tool_usage.h"
#include "tools/world/client_world_writer.h"
#include "tools/world/world_render_builder.h"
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
                          "usage: qvworldc <source> <output.World00p> [<output.WorldClient00p> [<output.WorldServer00p>]]\n"
                          "       qvworldc --check <file.World00p | file.WorldClient00p | file.WorldServer00p>\n"
                          "       qvworldc -h | --help\n",
                          "Compiles a world source text into a \"World00p\" world file and, when more\n"
                          "outputs are named, the world's client part (\"WorldClient00p\") and its\n"
                          "server part (\"WorldServer00p\"). --check loads a world file, a client part\n"
                          "or a server part through the engine's readers and prints what it holds.\n\n"};

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return true;
    std::fprintf(stderr, "qvworldc: cannot write %s\n", path);
    std::remove(path);
    return false;
}

int Compile(const char* sourcePath, const char* outputPath, const char* clientPath, const char* serverPath) {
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
    if (clientPath && !WriteFile(clientPath, WriteClientWorldFile(MakeRenderedClientWorld(compiled.world, compiled.materials,
                                                                                   compiled.sectors, compiled.shadows)))) {
        std::remove(outputPath);
        return kToolExitFailed;
    }
    if (serverPath && !WriteFile(serverPath, WriteServerWorldFile(compiled.server))) {
        std::remove(outputPath);
        if (clientPath) std::remove(clientPath);
        return kToolExitFailed;
    }
    return 0;
}

void PrintProperty(const ObjectPropEntry& entry) {
    const ObjectProperty& prop = entry.prop;
    switch (prop.type) {
        case kPropVector:
        case kPropColour:
            std::printf("    %s: %s %g %g %g\n", entry.name, prop.type == kPropVector ? "vector" : "colour",
                        prop.vector.x, prop.vector.y, prop.vector.z);
            break;
        case kPropRotation:
            std::printf("    %s: rotation %g %g %g %g\n", entry.name, prop.rotation.x, prop.rotation.y,
                        prop.rotation.z, prop.rotation.w);
            break;
        case kPropReal:
            std::printf("    %s: real %g\n", entry.name, prop.realValue);
            break;
        case kPropBool:
            std::printf("    %s: bool %d\n", entry.name, prop.boolValue);
            break;
        case kPropInt:
            std::printf("    %s: int %d\n", entry.name, prop.intValue);
            break;
        default:
            std::printf("    %s: string (type %u) \"%s\"\n", entry.name, prop.type, prop.GetText());
            break;
    }
}

// The objects of a server part, each with its properties in name order.
int CheckServerPart(IInStream& stream, const char* path) {
    CServerWorldReader reader(stream);
    std::uint32_t count = 0;
    if (!reader.ReadHeader() || !reader.ReadObjectCount(count)) {
        std::fprintf(stderr, "qvworldc: %s is no readable server part\n", path);
        return kToolExitFailed;
    }
    std::printf("%s\nserver objects: %u\n", path, count);
    ObjectPropList props;
    for (std::uint32_t i = 0; i < count; ++i) {
        char className[kServerClassNameBytes];
        props.Empty();
        if (!reader.ReadClassName(className) || !reader.ReadProperties(&props)) {
            std::fprintf(stderr, "qvworldc: %s: object %u is cut or damaged\n", path, i);
            return kToolExitFailed;
        }
        std::printf("  %s\n", className);
        for (std::uint32_t p = 0; p < props.Count(); ++p) PrintProperty(*props.EntryAt(p));
    }
    return 0;
}

std::uint32_t FileTag(const char* path) {
    IInStream* stream = OpenFileInStream(path);
    if (!stream) return 0;
    CLEFieldReader fields(*stream);
    const std::uint32_t tag = fields.U32();
    stream->Release();
    return fields.Failed() ? 0 : tag;
}

// A device that makes the inline blocks' buffers and draws nothing.
struct RecordingDevice {
    RecordingDevice()
        : shell(gfx::recording::CreateShell(gfx::recording::DefaultScript())),
          device(gfx::recording::CreateSmallDevice(shell)) {}
    ~RecordingDevice() {
        // The shared declarations are the device's objects too.
        VertexDeclCache::Instance().Clear();
        if (device) device->Release();
        if (shell) shell->Release();
    }
    gfx::IShell* shell = nullptr;
    gfx::IDevice* device = nullptr;
};

void PrintRenderSection(const CRenderWorldData& render) {
    std::uint32_t pieces = 0;
    std::uint32_t slots = 0;
    std::uint32_t opened = 0;
    for (std::uint32_t i = 0; i < render.GetObjectCount(); ++i) {
        const RenderObject& object = render.GetObjects()[i];
        if (const RenderBlock* const block = object.mesh->GetInlineBlock()) pieces += block->GetPieceCount();
        slots += object.mesh->GetMaterialCount();
        for (std::uint32_t m = 0; m < object.mesh->GetMaterialCount(); ++m) opened += object.materials.Get(m) ? 1 : 0;
    }
    std::printf("render objects: %u, pieces: %u, material slots: %u (%u opened)\n", render.GetObjectCount(), pieces,
                slots, opened);
    std::printf("render bsps: %u\n", render.GetBspCount());
    for (std::uint32_t b = 0; b < render.GetBspCount(); ++b) {
        const RenderBsp& bsp = *render.GetBsp(b);
        std::uint32_t blocks = 0;
        for (std::uint32_t n = 0; n < bsp.nodeCount; ++n) blocks += bsp.nodes[n].blockCount;
        std::printf("  bsp %u%s: %u nodes, %u blocks\n", b, &bsp == render.GetMainBsp() ? " (main)" : "", bsp.nodeCount,
                    blocks);
        for (std::uint32_t n = 0; n < bsp.nodeCount; ++n) {
            const RenderSectorNode& node = bsp.nodes[n];
            std::printf("    node %u: %u blocks (%u shadow), %u sky polygons\n", n, node.blockCount,
                        node.shadowBlockCount, node.skyPolygonCount);
        }
    }
}

// The render section of a client part; the sectors block after it is the
// client world's and needs the world file.
int CheckClientPart(IInStream& stream, const char* path) {
    CLEFieldReader fields(stream);
    fields.U32();
    const std::uint32_t version = fields.U32();
    if (fields.Failed() || version != kClientWorldFileVersionValue) {
        std::fprintf(stderr, "qvworldc: %s is no readable client part\n", path);
        return kToolExitFailed;
    }
    RecordingDevice device;
    CRenderWorldData render(RenderWorldCleanup{[] {}, [] {}, [] {}});
    if (!device.device || !render.Load(stream, device.device)) {
        std::fprintf(stderr, "qvworldc: %s: the render section is cut or damaged\n", path);
        return kToolExitFailed;
    }
    std::printf("%s\n", path);
    PrintRenderSection(render);
    render.Term();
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
    const std::uint32_t tag = FileTag(path);
    if (tag == kServerWorldTag || tag == kClientWorldFileTagValue) {
        const int result = tag == kServerWorldTag ? CheckServerPart(*stream, path) : CheckClientPart(*stream, path);
        stream->Release();
        return result;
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
    if (argc < 3 || argc > 5) return tool_Misuse(kUsage, "a source and one to three output files are needed");
    return Compile(argv[1], argv[2], argc >= 4 ? argv[3] : nullptr, argc == 5 ? argv[4] : nullptr);
}
