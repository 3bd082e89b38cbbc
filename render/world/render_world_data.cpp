/*
 * Turns a world's render section into one heap block of typed arrays and tears it down again.
 * Loading checks the header counts against the stream, sizes and cuts the block into regions, then
 * reads the render objects first and the BSPs after them, since sector nodes refer to objects. A
 * refusal travels up as a message pointer, null meaning success, and whatever was built by then is
 * released by the same code that unloads a world. Without a renderer device the section is read
 * against a recording device instead. The free functions at the end work on one shared instance
 * and are handed to the world code as hooks.
 */
#include "render/world/render_world_data.h"

#include <algorithm>

#include "core/base/le_fields.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "files/streams/section_stream.h"
#include "platform/gfx/recording/recording_gfx.h"
#include "render/device/d3d_device.h"
#include "render/materials/material_mgr.h"
#include "render/mesh/mesh_format.h"
#include "render/mesh/render_block.h"
#include "render/mesh/render_piece.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/mesh/section_carver.h"
#include "render/startup/render_steps.h"
#include "world/parts/world_render_hooks.h"

namespace {

constexpr const char* kWhat = "Render world data";

// One unit of block room holds an inline block or a world block entry.
constexpr std::uint64_t kBlockUnitBytes = std::max(sizeof(RenderBlock), sizeof(WorldBlockEntry));
constexpr std::uint64_t kRegionAlignment = 16;

// The least each counted record spends of the stream: a material name is
// at least its length word, a unit of block room at least an inline
// block's fixed words.
constexpr std::uint64_t kMinNameBytes = 2;
constexpr std::uint64_t kMinBlockUnitBytes = std::min<std::uint64_t>(kWorldBlockRecordBytes, kBlockRecordMinBytes);

// Rounds up to the next multiple of 16: 20 becomes 35 & ~15 = 32, while 16 and 0 stay as they are.
// The mask works only because the alignment is a power of two.
constexpr std::uint64_t RoundUpRegion(std::uint64_t bytes) { return (bytes + kRegionAlignment - 1) & ~(kRegionAlignment - 1); }

// Unrounded byte sizes, one per region. Total rounds each one separately, exactly as RegionCutter
// advances, so the regions cut later end where the allocation does.
struct SectionRegions {
    std::uint64_t objects = 0, meshRefs = 0, slots = 0, bsps = 0, nodes = 0, blocks = 0, skyPolygons = 0,
                  skyVertices = 0;
    std::uint64_t Total() const {
        return RoundUpRegion(objects) + RoundUpRegion(meshRefs) + RoundUpRegion(slots) + RoundUpRegion(bsps) +
               RoundUpRegion(nodes) + RoundUpRegion(blocks) + RoundUpRegion(skyPolygons) + RoundUpRegion(skyVertices);
    }
};

// Counts are u32 and the sizes small, so every product fits in 64 bits.
SectionRegions SizeRegions(const RenderSectionHeader& h) {
    SectionRegions r;
    r.objects = std::uint64_t{h.renderObjectCount} * sizeof(RenderObject);
    r.meshRefs = std::uint64_t{h.renderObjectCount} * sizeof(RenderMeshRef);
    r.slots = std::uint64_t{h.materialSlotCount} * sizeof(CMaterial*);
    r.bsps = std::uint64_t{h.renderBspCount} * sizeof(RenderBsp);
    r.nodes = std::uint64_t{h.sectorNodeCount} * sizeof(RenderSectorNode);
    // Inline blocks, world block entries and pieces share this region. A unit is as large as the
    // bigger of the two block types, so either kind fits whatever the mix.
    r.blocks = (std::uint64_t{h.blockRoomA} + h.blockRoomB) * kBlockUnitBytes +
               std::uint64_t{h.pieceCount} * sizeof(RenderPiece);
    r.skyPolygons = std::uint64_t{h.skyPolygonCount} * sizeof(SkyPolygon);
    r.skyVertices = std::uint64_t{h.skyVertexCount} * sizeof(SkyVertex);
    return r;
}

// A lower bound on the bytes that must follow the header, used to refuse absurd counts before
// memory is requested for them. One BSP with one node and nothing else gives 4 + 8 = 12 bytes.
std::uint64_t LeastStreamBytes(const RenderSectionHeader& h) {
    return std::uint64_t{h.renderBspCount} * 4 + std::uint64_t{h.sectorNodeCount} * kSectorNodeRecordMinBytes +
           std::uint64_t{h.renderObjectCount} * 4 + std::uint64_t{h.materialSlotCount} * kMinNameBytes +
           (std::uint64_t{h.blockRoomA} + h.blockRoomB) * kMinBlockUnitBytes +
           std::uint64_t{h.pieceCount} * kPieceRecordMinBytes + std::uint64_t{h.skyPolygonCount} +
           std::uint64_t{h.skyVertexCount} * 12;
}

// Hands out the regions of the allocation in order.
class RegionCutter {
public:
    explicit RegionCutter(void* base) : base_(static_cast<unsigned char*>(base)) {}
    // The carver gets the exact size while the offset moves by the rounded one, so each region
    // starts at a multiple of 16 from the base. After a first region of 20 bytes the next begins
    // at 32, and the 12 bytes between belong to no carver.
    CSectionCarver Next(std::uint64_t bytes) {
        CSectionCarver carver(base_ + at_, bytes);
        at_ += RoundUpRegion(bytes);
        return carver;
    }

private:
    unsigned char* base_;
    std::uint64_t at_ = 0;
};

// A material name: u16 length and at most 260 characters.
bool ReadName(CLEFieldReader& fields, char (&name)[kMaxMeshNameChars + 1]) {
    const std::uint16_t length = fields.U16();
    // Tested before the loop, because the length comes from the file and the buffer has room for
    // the longest name plus its terminator. A length of 0 passes and gives an empty name.
    if (fields.Failed() || length > kMaxMeshNameChars) return false;
    for (std::uint16_t i = 0; i < length; ++i) name[i] = static_cast<char>(fields.U8());
    name[length] = '\0';
    return !fields.Failed();
}

}  // namespace

RenderWorldCleanup r_DefaultWorldCleanup() {
    RenderWorldCleanup cleanup;
    cleanup.resolveAllParams = [] { CMaterialMgr::Instance().ResolveAllParams(); };
    cleanup.freeUnusedMaterials = [] { CMaterialMgr::Instance().FreeUnused(); };
    cleanup.freeUnusedTextureAnims = r_FreeUnusedTextureAnims;
    return cleanup;
}

bool CRenderWorldData::ReadHeader(CLEFieldReader& fields, RenderSectionHeader& header) {
    // The order of these reads is the file's layout: ten 32-bit words, 40 bytes. Failure is asked
    // for once, after the last of them.
    header.renderBspCount = fields.U32();
    header.sectorNodeCount = fields.U32();
    header.blockRoomA = fields.U32();
    header.renderObjectCount = fields.U32();
    header.materialSlotCount = fields.U32();
    header.blockRoomB = fields.U32();
    header.pieceCount = fields.U32();
    header.skyPolygonCount = fields.U32();
    header.skyVertexCount = fields.U32();
    header.mainIndex = fields.U32();
    return !fields.Failed();
}

bool CRenderWorldData::Load(IInStream& stream, gfx::IDevice* device) {
    Free();
    // ReadSection leaves its partial results in the members when it refuses, so the Free below is
    // what returns the object to its empty state.
    if (const char* const refused = ReadSection(stream, device)) {
        r_RefuseMeshRecord(kWhat, refused);
        Free();
        return false;
    }
    return true;
}

const char* CRenderWorldData::ReadSection(IInStream& stream, gfx::IDevice* device) {
    CSectionStream section(stream);
    CLEFieldReader fields(section);
    RenderSectionHeader header;
    if (!ReadHeader(fields, header)) return "header cut short";
    // Also refuses a section without BSPs, since 0 >= 0, so a loaded section has a main BSP.
    if (header.mainIndex >= header.renderBspCount) return "main index out of range";
    if (header.renderObjectCount != 0 && !device) return "render objects without a device";
    if (!section.Require(LeastStreamBytes(header))) return "counts the stream cannot hold";
    const SectionRegions regions = SizeRegions(header);
    allocationSize_ = regions.Total();
    allocation_ = mem_Alloc(allocationSize_);
    if (!allocation_) return "no memory for the section";

    RegionCutter cutter(allocation_);
    CSectionCarver objectRoom = cutter.Next(regions.objects);
    CSectionCarver refRoom = cutter.Next(regions.meshRefs);
    CSectionCarver slotRoom = cutter.Next(regions.slots);
    CSectionCarver bspRoom = cutter.Next(regions.bsps);
    CSectionCarver nodeRoom = cutter.Next(regions.nodes);
    CSectionCarver blockRoom = cutter.Next(regions.blocks);
    CSectionCarver skyPolygonRoom = cutter.Next(regions.skyPolygons);
    CSectionCarver skyVertexRoom = cutter.Next(regions.skyVertices);

    objects_ = objectRoom.Take<RenderObject>(header.renderObjectCount);
    meshRefs_ = refRoom.Take<RenderMeshRef>(header.renderObjectCount);
    bsps_ = bspRoom.Take<RenderBsp>(header.renderBspCount);
    for (std::uint32_t i = 0; i < header.renderObjectCount; ++i) {
        RenderObject& object = objects_[i];
        object.mesh = &meshRefs_[i];
        // Counted as read, so that a failure releases what this one made.
        objectCount_ = i + 1;
        // The mesh reference reads from the section directly and the names below go through
        // fields, which wraps the same section. The two must therefore alternate in file order: an
        // object's mesh reference, then its names.
        if (!object.mesh->Read(section, blockRoom, *device)) return "render object's mesh reference";
        // The slot count is known only once the mesh has been read. Slots come out of one room
        // shared by all objects, so one object's excess can make a later one fail here.
        if (!object.materials.Init(slotRoom, object.mesh->GetMaterialCount())) {
            return "more material slots than the header's count";
        }
        for (std::uint32_t slot = 0; slot < object.materials.Count(); ++slot) {
            char name[kMaxMeshNameChars + 1] = {};
            if (!ReadName(fields, name)) return "material name cut short or longer than 260 characters";
            // A material that does not open leaves its slot empty.
            CMaterial* material = nullptr;
            // The name has been consumed by now, so a material that fails to load does not shift
            // the reading of the next slot.
            if (CMaterialMgr::Instance().LoadMaterial(name, &material)) object.materials.Adopt(slot, material);
        }
    }
    RenderSectionRooms rooms;
    // The same carver the meshes drew from: the nodes' block entries take what the inline blocks
    // left.
    rooms.blocks = &blockRoom;
    rooms.skyPolygons = &skyPolygonRoom;
    rooms.skyVertices = &skyVertexRoom;
    rooms.objects = objects_;
    rooms.objectCount = objectCount_;
    // Set before the loop, so that Free empties the BSPs when one of them is refused midway.
    bspCount_ = header.renderBspCount;
    for (std::uint32_t i = 0; i < bspCount_; ++i) {
        if (const char* const refused = bsps_[i].Read(fields, nodeRoom, rooms)) return refused;
    }
    if (fields.Failed() || !section.Finished()) return "section shorter than its counts";
    // Assigned last, so GetMainBsp stays null until the whole section has been accepted.
    main_ = &bsps_[header.mainIndex];
    return nullptr;
}

void CRenderWorldData::Free() {
    // Order matters: the BSPs and objects live inside the allocation, so they are emptied and
    // released before it is freed, and the materials are let go before the managers look for
    // unused ones. The counts end at 0, which makes a second call harmless.
    for (std::uint32_t i = 0; i < bspCount_; ++i) bsps_[i].Empty();
    for (std::uint32_t i = 0; i < objectCount_; ++i) {
        objects_[i].materials.Release();
        if (objects_[i].mesh) objects_[i].mesh->Release();
    }
    // Only a section that was allocated has anything for the managers to free.
    if (allocation_) {
        if (cleanup_.resolveAllParams) cleanup_.resolveAllParams();
        if (cleanup_.freeUnusedMaterials) cleanup_.freeUnusedMaterials();
        if (cleanup_.freeUnusedTextureAnims) cleanup_.freeUnusedTextureAnims();
        mem_Free(allocation_);
    }
    allocation_ = nullptr;
    allocationSize_ = 0;
    main_ = nullptr;
    objects_ = nullptr;
    meshRefs_ = nullptr;
    objectCount_ = 0;
    bsps_ = nullptr;
    bspCount_ = 0;
}

CRenderWorldData& r_GetRenderWorldData() {
    static CRenderWorldData data;
    return data;
}

namespace {

// Without a renderer nothing is drawn, but the rest of the client world
// follows the section, so it is still read and checked: on a device that
// only records, whose objects go with it. What needs no device is kept.
bool ReadWithoutRenderer(IInStream& stream, CRenderWorldData& data) {
    gfx::IShell* const shell = gfx::recording::CreateShell(gfx::recording::DefaultScript());
    gfx::IDevice* const device = gfx::recording::CreateSmallDevice(shell);
    bool read = false;
    if (device) {
        read = data.Load(stream, device);
        // The objects must go while their device still exists. The result stays true, so a section
        // with objects reports success although nothing of it is kept; one without objects stays
        // loaded.
        if (data.GetObjectCount() != 0) data.Free();
        // The cache's declarations are the recording device's.
        VertexDeclCache::Instance().Clear();
        device->Release();
    }
    if (shell) shell->Release();
    return read;
}

}  // namespace

std::uint32_t r_LoadWorldRenderData(IInStream& stream) {
    CRenderWorldData& data = r_GetRenderWorldData();
    // Load frees too, but it is not reached when no recording device can be made; this call drops
    // the old world in that case as well.
    data.Free();
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return ReadWithoutRenderer(stream, data) ? 1 : 0;
    return data.Load(stream, device) ? 1 : 0;
}

void r_FreeWorldRenderData() { r_GetRenderWorldData().Free(); }

void r_FreeUnusedRenderResources() {
    r_FreeUnusedTextureAnims();
    r_FreeUnusedMaterials();
}

void r_InstallWorldRenderHooks() {
    WorldRenderHooks hooks;
    hooks.loadWorldRenderData = r_LoadWorldRenderData;
    hooks.freeWorldRenderData = r_FreeWorldRenderData;
    hooks.freeUnusedRenderResources = r_FreeUnusedRenderResources;
    hooks.mainRenderNodeCount = [] {
        const RenderBsp* const bsp = r_GetRenderWorldData().GetMainBsp();
        // Gives 0 when no section is held, which includes one read without a renderer whose
        // objects were dropped.
        return bsp ? bsp->nodeCount : 0u;
    };
    world_SetRenderHooks(hooks);
}
