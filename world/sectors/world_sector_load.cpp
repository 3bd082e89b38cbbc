// Reading a sectors block into one carved allocation.
#include <cstring>
#include <vector>

#include "core/base/le_fields.h"
#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "files/streams/stream_string.h"
#include "objects/base/chunk_allocator.h"
#include "world/sectors/sector_links.h"
#include "world/sectors/world_sectors.h"

namespace {

// The smallest record of each kind in the file, for refusing counts the
// rest of the stream could not hold.
constexpr std::uint64_t kMinPortalBytes = 2 + 16 + 12 + 4;
// After the name come two bounds corners (24), the plane count, the portal count and the render
// node index: 38 bytes for a sector without planes or portals.
constexpr std::uint64_t kMinSectorBytes = 2 + 24 + 4 + 4 + 4;
// Sector count, axis, split and two child indices: 20 bytes for a node that lists no sectors.
constexpr std::uint64_t kMinNodeBytes = 4 + 4 + 4 + 4 + 4;
constexpr std::uint64_t kVertexBytes = 12;
constexpr std::uint64_t kPlaneBytes = 16;
constexpr std::uint64_t kReferenceBytes = 4;
// Each name is stored with its terminator and rounded up to 4 on its own:
// at most 4 bytes beyond its characters.
constexpr std::uint64_t kNameSlack = 4;
// 256 << 20 is 268,435,456 bytes, the most that Load will allocate for one sectors block.
constexpr std::uint64_t kMaxBlockBytes = 256ull << 20;
constexpr std::int32_t kNoChild = -1;

// The eight numbers at the head of the block, declared in the order Load reads them. They size the
// parts, and every record read later has to fit within them.
struct SectorCounts {
    std::uint32_t sectors = 0;
    std::uint32_t portals = 0;
    std::uint32_t nodes = 0;
    std::uint32_t references1 = 0;
    std::uint32_t vertices = 0;
    std::uint32_t nameBytes = 0;
    std::uint32_t planes = 0;
    std::uint32_t references2 = 0;

    // Widened before adding, since two 32-bit counts can sum past 32 bits. Only the sum matters:
    // portal lists and node lists share one array of pointers.
    std::uint64_t References() const { return std::uint64_t{references1} + references2; }
    // The byte constants are 64-bit, so each product is computed in 64 bits and cannot wrap for a
    // 32-bit count.
    std::uint64_t MinimumBytes() const {
        return portals * kMinPortalBytes + sectors * kMinSectorBytes + nodes * kMinNodeBytes +
               vertices * kVertexBytes + planes * kPlaneBytes + References() * kReferenceBytes;
    }
};

// The block's parts, each carved whole; records then take their share of
// the parts through carvers of their own, so nothing passes a part's end.
struct SectorBlockParts {
    WorldPortal** portalTable = nullptr;
    WorldPortal* portals = nullptr;
    QVVector* vertices = nullptr;
    WorldSector* sectors = nullptr;
    char* names = nullptr;
    SectorPlane* planes = nullptr;
    void** references = nullptr;
    SectorTreeNode* nodes = nullptr;
    SectorTreeNode** stack = nullptr;
    std::uint64_t nameBytes = 0;
};

// Runs twice with the same counts: first on a measuring carver to learn the size, then on the real
// block. Both passes must make the same requests in the same order, or the measured size would no
// longer fit. A part added here is therefore measured as well.
bool CarveParts(CChunkAllocator& carver, const SectorCounts& counts, SectorBlockParts& parts) {
    // Names of 4, 3 and 7 characters take 8 + 4 + 8 = 20 bytes once terminated and rounded; the
    // budget for them is 14 + 3 * 4 = 26.
    parts.nameBytes = counts.nameBytes + counts.sectors * kNameSlack;
    parts.portalTable = reinterpret_cast<WorldPortal**>(carver.AllocPointers(counts.portals));
    parts.portals = carver.AllocArray<WorldPortal>(counts.portals);
    parts.vertices = carver.AllocArray<QVVector>(counts.vertices);
    parts.sectors = carver.AllocArray<WorldSector>(counts.sectors);
    parts.names = static_cast<char*>(carver.AllocBytes(parts.nameBytes));
    parts.planes = carver.AllocArray<SectorPlane>(counts.planes);
    parts.references = carver.AllocPointers(counts.References());
    parts.nodes = carver.AllocArray<SectorTreeNode>(counts.nodes);
    // A walk pushes at most once per node it passes.
    parts.stack = reinterpret_cast<SectorTreeNode**>(carver.AllocPointers(counts.nodes));
    return !carver.Failed();
}

QVVector ReadVector(CLEFieldReader& fields) {
    QVVector v;
    v.x = fields.F32();
    v.y = fields.F32();
    v.z = fields.F32();
    return v;
}

// Fills the carved parts from the stream. Numbers come through fields_ and names straight from
// stream_, so both advance the same stream and the reads must stay in file order. It keeps
// references to the counts and parts, which must outlive it.
class CSectorBlockReader {
public:
    CSectorBlockReader(IInStream& stream, const SectorCounts& counts, const SectorBlockParts& parts)
        : stream_(stream),
          fields_(stream),
          counts_(counts),
          parts_(parts),
          vertices_(parts.vertices, counts.vertices * sizeof(QVVector)),
          names_(parts.names, parts.nameBytes),
          planes_(parts.planes, counts.planes * sizeof(SectorPlane)),
          references_(parts.references, counts.References() * sizeof(void*)) {}

    // The order matters: sectors point at portals and nodes point at sectors, by indices checked
    // against the counts. The tree check comes last because it follows child pointers, which are
    // complete only after all nodes are read.
    bool ReadAll() {
        return ReadPortals() && ReadSectors() && ReadNodes() && !fields_.Failed() && !stream_.ErrorStatus() &&
               TreeReachesEachNodeOnce();
    }

private:
    bool ReadPortals() {
        for (std::uint32_t i = 0; i < counts_.portals; ++i) {
            WorldPortal& portal = parts_.portals[i];
            // The block is raw memory, so each record is given its defaults before use;
            // ReadSectors later relies on both sector slots being null.
            portal = WorldPortal{};
            parts_.portalTable[i] = &portal;
            const std::uint16_t n = fields_.U16();
            // The renderer clips portals in fixed buffers of that many vertices.
            if (n > kMaxPortalVertices) {
                sys_DebugPrint("Sectors: portal %u has %u vertices, more than %u\n", i, unsigned(n),
                               kMaxPortalVertices);
                return false;
            }
            // Draws on the vertex part alone. With 10 vertices declared, three portals of 4 fail
            // on the third, because only 2 are left.
            QVVector* const vertices = vertices_.AllocArray<QVVector>(n);
            if (vertices_.Failed() || fields_.Failed()) return false;
            for (std::uint16_t v = 0; v < n; ++v) vertices[v] = ReadVector(fields_);
            portal.vertices = vertices;
            portal.vertexCount = n;
            portal.plane.normal = ReadVector(fields_);
            portal.plane.dist = fields_.F32();
            portal.centre = ReadVector(fields_);
            portal.radius = fields_.F32();
        }
        return !fields_.Failed();
    }

    // Reads into a local buffer first because the length is not known until then, and takes
    // exactly length + 1 bytes from the name part. Fails when that part is used up. The hash
    // ignores case, so lookups by hash must use the same function.
    bool ReadName(WorldSector& sector) {
        char name[kSectorNameBufferSize];
        if (StreamReadString(&stream_, name, sizeof name) != QV_OK) return false;
        const std::uint64_t length = std::strlen(name);
        char* const stored = static_cast<char*>(names_.AllocBytes(length + 1));
        if (!stored) return false;
        std::memcpy(stored, name, length + 1);
        sector.name = stored;
        sector.nameHash = StrHashNoCase(stored);
        return true;
    }

    bool ReadSectors() {
        // Gives every sector an empty link list and null pointers before any record is read into
        // it.
        for (std::uint32_t i = 0; i < counts_.sectors; ++i) parts_.sectors[i] = WorldSector{};
        for (std::uint32_t i = 0; i < counts_.sectors; ++i) {
            WorldSector& sector = parts_.sectors[i];
            if (!ReadName(sector)) return false;
            sector.bounds.min = ReadVector(fields_);
            sector.bounds.max = ReadVector(fields_);
            const std::uint32_t planeCount = fields_.U32();
            SectorPlane* const planes = planes_.AllocArray<SectorPlane>(planeCount);
            // Has to precede the loop: planeCount comes from the file, and only a successful carve
            // shows that there is room for that many planes.
            if (planes_.Failed() || fields_.Failed()) return false;
            for (std::uint32_t p = 0; p < planeCount; ++p) {
                planes[p].normal = ReadVector(fields_);
                planes[p].distance = fields_.F32();
                // Not stored in the file; it is derived from the normal, so it must be recomputed
                // if a normal ever changes.
                planes[p].signMask = SectorSignMask(planes[p].normal);
            }
            sector.planes = planes;
            sector.planeCount = planeCount;
            const std::uint32_t portalCount = fields_.U32();
            auto** const portals = reinterpret_cast<WorldPortal**>(references_.AllocPointers(portalCount));
            if (references_.Failed() || fields_.Failed()) return false;
            for (std::uint32_t p = 0; p < portalCount; ++p) {
                const std::uint32_t index = fields_.U32();
                // The read is checked as well as the range, because an index from a failed read
                // means nothing. An index equal to the portal count is already out of range.
                if (fields_.Failed() || index >= counts_.portals) return false;
                // The portal learns its sectors in the order they are read. If sectors 0, 2 and 5
                // name the same portal, its slots hold 0 and 2, while sector 5 still has it in its
                // own list.
                WorldPortal& portal = parts_.portals[index];
                portals[p] = &portal;
                // A third sector naming the portal keeps it in its own list only.
                if (!portal.sectors[0]) {
                    portal.sectors[0] = &sector;
                } else if (!portal.sectors[1]) {
                    portal.sectors[1] = &sector;
                }
            }
            sector.portals = portals;
            sector.portalCount = portalCount;
            sector.renderNodeIndex = fields_.U32();
            if (fields_.Failed()) return false;
        }
        return true;
    }

    // Turns a file index into a pointer. -1 succeeds with a null child; other negative values and
    // anything from the node count up fail the load. With 5 nodes, 4 is the last valid index. The
    // child may be a node not read yet, since only its address is taken.
    bool ChildOf(std::int32_t index, SectorTreeNode*& child) const {
        if (index == kNoChild) {
            child = nullptr;
            return true;
        }
        if (index < 0 || static_cast<std::uint32_t>(index) >= counts_.nodes) return false;
        child = &parts_.nodes[index];
        return true;
    }

    bool ReadNodes() {
        // Done for all nodes up front, as a child index may name a later node.
        for (std::uint32_t i = 0; i < counts_.nodes; ++i) parts_.nodes[i] = SectorTreeNode{};
        for (std::uint32_t i = 0; i < counts_.nodes; ++i) {
            SectorTreeNode& node = parts_.nodes[i];
            const std::uint32_t sectorCount = fields_.U32();
            // Continues in the pointer array after the sectors' portal lists, so the two kinds of
            // list together must fit within both reference counts.
            auto** const sectors = reinterpret_cast<WorldSector**>(references_.AllocPointers(sectorCount));
            if (references_.Failed() || fields_.Failed()) return false;
            for (std::uint32_t s = 0; s < sectorCount; ++s) {
                const std::uint32_t index = fields_.U32();
                if (fields_.Failed() || index >= counts_.sectors) return false;
                sectors[s] = &parts_.sectors[index];
            }
            node.sectors = sectors;
            node.sectorCount = sectorCount;
            node.axis = fields_.U32();
            node.split = fields_.F32();
            // Both indices are read before either is resolved, which keeps the stream reads in
            // file order.
            const std::int32_t below = fields_.I32();
            const std::int32_t above = fields_.I32();
            if (fields_.Failed() || !ChildOf(below, node.below) || !ChildOf(above, node.above)) return false;
        }
        return true;
    }

    // The walks and the stack size rely on a tree: from the root no node may
    // be reached twice (a cycle would never end). Nodes the root does not
    // reach are never visited and may be anything.
    bool TreeReachesEachNodeOnce() const {
        // Without nodes there is no root to start from, and an empty tree is valid.
        if (counts_.nodes == 0) return true;
        std::vector<bool> reached(counts_.nodes, false);
        std::vector<const SectorTreeNode*> pending{&parts_.nodes[0]};
        reached[0] = true;
        while (!pending.empty()) {
            const SectorTreeNode* const node = pending.back();
            pending.pop_back();
            if (node->axis >= kSectorLeafAxis) continue;  // the walks stop at leaves
            for (const SectorTreeNode* child : {node->below, node->above}) {
                if (!child) continue;
                // Pointer subtraction gives the index back, since ChildOf hands out only null or
                // addresses inside this array.
                const std::size_t index = static_cast<std::size_t>(child - parts_.nodes);
                // Nodes are marked when pushed, not when popped, so a node whose below and above
                // name the same child fails at the second. A child that leads back to the root
                // fails too, as the root is marked from the start.
                if (reached[index]) return false;
                reached[index] = true;
                pending.push_back(child);
            }
        }
        return true;
    }

    IInStream& stream_;
    CLEFieldReader fields_;
    const SectorCounts& counts_;
    const SectorBlockParts& parts_;
    CChunkAllocator vertices_;
    CChunkAllocator names_;
    CChunkAllocator planes_;
    // Shared by ReadSectors and ReadNodes, so its position carries over from one to the other.
    CChunkAllocator references_;
};

}  // namespace

// Takes the first link of each sector and unlinks its object from all sectors, until no links
// remain. This must happen while the block is still allocated, because unlinking writes to the
// sectors inside it. Afterwards the counts are 0 and the pointers null, the state Load starts
// from.
void WorldSectorData::Unload() {
    // Objects may still hang off the sectors; their links must not outlive them.
    for (std::uint32_t i = 0; i < sectorCount; ++i) {
        while (sectors[i].links) UnlinkObjectFromSectors(*sectors[i].links->object);
    }
    // One free covers sectors, portals, vertices, names, planes, nodes and the walk stack, all
    // carved from this block, so every pointer into it is cleared below.
    mem_Free(block_);
    block_ = nullptr;
    stack_ = nullptr;
    sectors = nullptr;
    sectorCount = 0;
    portals = nullptr;
    portalCount = 0;
    nodes = nullptr;
    nodeCount = 0;
}

// Drops the old data first, so a failed load leaves the object empty rather than as it was. The
// counts are then checked against the stream, the parts measured, the block allocated and carved,
// and the records read.
bool WorldSectorData::Load(IInStream& stream) {
    Unload();
    CLEFieldReader fields(stream);
    SectorCounts counts;
    counts.sectors = fields.U32();
    counts.portals = fields.U32();
    counts.nodes = fields.U32();
    counts.references1 = fields.U32();
    counts.vertices = fields.U32();
    counts.nameBytes = fields.U32();
    counts.planes = fields.U32();
    counts.references2 = fields.U32();
    if (fields.Failed()) return false;
    const std::uint64_t remaining = fields.Remaining();
    // Refuses counts the stream is too short for before anything is allocated. A remaining size of
    // UINT64_MAX skips this test, and the block limit below still applies.
    if (remaining != UINT64_MAX && counts.MinimumBytes() > remaining) return false;

    CChunkAllocator measure;
    SectorBlockParts parts;
    // This pass only adds up sizes; the pointers it leaves in parts are replaced by the second
    // call.
    if (!CarveParts(measure, counts, parts) || measure.GetUsed() > kMaxBlockBytes) return false;
    const std::uint64_t size = measure.GetUsed();
    void* const block = mem_Alloc(size);
    if (!block) return false;
    CChunkAllocator carver(block, size);
    if (!CarveParts(carver, counts, parts)) {
        mem_Free(block);
        return false;
    }
    // Kept from here on, so a failure below unloads through Unload.
    block_ = block;
    CSectorBlockReader reader(stream, counts, parts);
    if (!reader.ReadAll()) {
        // The sector count is still 0 here, so Unload visits no half-read sectors and just frees
        // the block.
        Unload();
        return false;
    }
    // Published only after the whole block has been read and its tree checked, so walks never meet
    // a partial one.
    sectors = parts.sectors;
    sectorCount = counts.sectors;
    // The table of pointers, not the portal records themselves.
    portals = parts.portalTable;
    portalCount = counts.portals;
    nodes = parts.nodes;
    nodeCount = counts.nodes;
    stack_ = parts.stack;
    return true;
}
