/*
 * Reads a world's asset section into one block and answers lookups over it. Load checks the
 * header's totals against the section, carves a pool for each kind of item and fills the pools in
 * file order: strings, main list, groups, volumes, tree nodes. The order matters, since names
 * point into the strings, volumes into the groups and nodes into the volumes. The members are set
 * only after the whole section has passed, so a refused one leaves them empty. Pointers from the
 * lookups lead into the block and end with Clear or the next Load.
 */
#include "world/assets/world_asset_data.h"

#include <cstring>
#include <vector>

#include "core/base/le_fields.h"
#include "core/base/strings.h"
#include "files/streams/section_stream.h"
#include "world/physics/physics_units.h"

namespace {

// Stands for an absent default volume, secondary group or child node. It is tested apart from the
// range checks, which would refuse it as an index.
constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

// What the section spends on each counted item; the header's totals
// together require their sum.
constexpr std::uint64_t kListBytes = 4;
constexpr std::uint64_t kRecordBytes = 8;
constexpr std::uint64_t kGroupBytes = 12 + kListBytes;
constexpr std::uint64_t kVolumeBytes = 12;
// Normal and distance take 16 bytes; the other 4 are the plane's vertex count, which follows after
// all planes of the volume.
constexpr std::uint64_t kPlaneBytes = 20;
constexpr std::uint64_t kVertexBytes = 12;
constexpr std::uint64_t kNodeBytes = 20;
constexpr std::uint64_t kItemBytes = 4;

struct SectionHeader {
    std::uint32_t stringBytes = 0;
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
    std::uint32_t groups = 0;
    std::uint32_t records = 0;
    std::uint32_t volumes = 0;
    std::uint32_t planes = 0;
    std::uint32_t faceVertices = 0;
    std::uint32_t nodes = 0;
    std::uint32_t defaultVolume = kNoIndex;
    std::uint32_t items = 0;
    std::uint32_t flag = 0;
};

bool ReadHeader(CLEFieldReader& fields, SectionHeader& h) {
    // The list gives the file order of the twelve fields, so a field moved here would be read from
    // another's place. The single test after the loop relies on the reader keeping an earlier
    // failure.
    for (std::uint32_t* field : {&h.stringBytes, &h.valueA, &h.valueB, &h.groups, &h.records, &h.volumes, &h.planes,
                                 &h.faceVertices, &h.nodes, &h.defaultVolume, &h.items, &h.flag})
        *field = fields.U32();
    return !fields.Failed();
}

// The bytes the header's totals take after the header: the string block,
// the main list and every record, group, volume, plane, face vertex, tree
// node and further item.
std::uint64_t SectionBytes(const SectionHeader& h) {
    // The 64-bit constants keep each product from wrapping: 0x40000000 records need 0x200000000
    // bytes, which 32 bits would turn into 0.
    return std::uint64_t{h.stringBytes} + kListBytes + h.records * kRecordBytes + h.groups * kGroupBytes +
           h.volumes * kVolumeBytes + h.planes * kPlaneBytes + h.faceVertices * kVertexBytes + h.nodes * kNodeBytes +
           h.items * kItemBytes;
}

// A run of records carved once for the whole section, handed out front to
// back; a list that needs more than its header total is refused.
template <typename T>
struct Pool {
    T* base = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t used = 0;

    T* Take(std::uint32_t count) {
        // used never exceeds capacity, so this subtraction cannot wrap, while used + count could.
        // With capacity 10 and used 7, a count of 3 passes and 4 is refused.
        if (count > capacity - used) return nullptr;
        T* const out = base + used;
        used += count;
        return out;
    }
};

struct SectionLayout {
    char* strings = nullptr;
    Pool<WorldAssetRecord> records;
    Pool<WorldAssetGroup> groups;
    Pool<ConvexVolume> volumes;
    Pool<VolumePlane> planes;
    Pool<QVVector> faceVertices;
    Pool<VolumeTreeNode> nodes;
    // The groups' values and the nodes' volume references share the
    // header's count of further items.
    Pool<std::uint32_t> values;
    Pool<const ConvexVolume*> volumeRefs;
};

template <typename T>
void CarvePool(CChunkAllocator& carver, Pool<T>& pool, std::uint32_t count) {
    pool.base = carver.AllocArray<T>(count);
    pool.capacity = count;
}

// Runs twice in a load, first to measure and then on the real block. Both passes must ask for the
// same items in the same order, or the measured size would be wrong.
bool CarveSection(CChunkAllocator& carver, const SectionHeader& h, SectionLayout& out) {
    // One byte more than the strings, so the last one is terminated.
    out.strings = static_cast<char*>(carver.AllocBytes(std::uint64_t{h.stringBytes} + 1));
    CarvePool(carver, out.records, h.records);
    CarvePool(carver, out.groups, h.groups);
    CarvePool(carver, out.volumes, h.volumes);
    CarvePool(carver, out.planes, h.planes);
    CarvePool(carver, out.faceVertices, h.faceVertices);
    CarvePool(carver, out.nodes, h.nodes);
    // Both pools get the full item count, because the header does not say how the items divide
    // between groups and nodes.
    CarvePool(carver, out.values, h.items);
    CarvePool(carver, out.volumeRefs, h.items);
    return !carver.Failed();
}

class CSectionReader {
public:
    CSectionReader(IInStream& stream, const SectionHeader& header, SectionLayout& layout)
        : stream_(stream), fields_(stream), h_(header), layout_(layout) {}

    bool ReadStrings() {
        if (h_.stringBytes && stream_.Read(layout_.strings, h_.stringBytes) != QV_OK) return false;
        layout_.strings[h_.stringBytes] = '\0';
        return !stream_.ErrorStatus();
    }

    // Serves the main list and the groups' lists, which draw on one record pool. With a header
    // total of 100 and a main list of 60, the groups share 40.
    bool ReadList(WorldAssetList& list) {
        const std::uint32_t count = fields_.U32();
        list.records = layout_.records.Take(count);
        if (fields_.Failed() || !list.records) return false;
        list.count = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            WorldAssetRecord& record = list.records[i];
            if (!ReadString(record.directory, record.directoryLength) ||
                !ReadString(record.fileName, record.fileNameLength))
                return false;
        }
        return true;
    }

    bool ReadGroups(WorldAssetGroup*& groups) {
        groups = layout_.groups.Take(h_.groups);
        for (std::uint32_t g = 0; g < h_.groups; ++g) {
            WorldAssetGroup& group = groups[g];
            std::uint32_t nameLength = 0;
            if (!ReadString(group.name, nameLength)) return false;
            group.value = fields_.U32();
            const std::uint32_t valueCount = fields_.U32();
            std::uint32_t* values = TakeItems(layout_.values, valueCount);
            if (fields_.Failed() || !values) return false;
            for (std::uint32_t i = 0; i < valueCount; ++i) values[i] = fields_.U32();
            group.values = values;
            group.valueCount = valueCount;
            if (!ReadList(group.assets)) return false;
        }
        return !fields_.Failed();
    }

    bool ReadVolumes(ConvexVolume*& volumes, const WorldAssetGroup* groups) {
        volumes = layout_.volumes.Take(h_.volumes);
        for (std::uint32_t v = 0; v < h_.volumes; ++v) {
            ConvexVolume& volume = volumes[v];
            // Primary must name a group; only secondary may be absent. With 4 groups, primary 3 is
            // valid, while 4 and kNoIndex are refused.
            const std::uint32_t primary = fields_.U32();
            const std::uint32_t secondary = fields_.U32();
            const std::uint32_t planeCount = fields_.U32();
            VolumePlane* planes = layout_.planes.Take(planeCount);
            if (fields_.Failed() || primary >= h_.groups || (secondary != kNoIndex && secondary >= h_.groups) ||
                !planes)
                return false;
            volume.primary = groups + primary;
            volume.secondary = secondary == kNoIndex ? nullptr : groups + secondary;
            volume.planes = planes;
            volume.planeCount = planeCount;
            // A plane that is no number would put every point inside.
            for (std::uint32_t p = 0; p < planeCount; ++p) {
                planes[p].normal = ReadVector();
                planes[p].distance = fields_.F32();
                if (!IsFinite(planes[p].normal) || !IsFinite(planes[p].distance)) return false;
            }
            // The vertex lists come after all of the volume's planes, so one joined loop would
            // take plane data for vertex counts.
            for (std::uint32_t p = 0; p < planeCount; ++p) {
                const std::uint32_t vertexCount = fields_.U32();
                QVVector* vertices = layout_.faceVertices.Take(vertexCount);
                if (fields_.Failed() || !vertices) return false;
                for (std::uint32_t i = 0; i < vertexCount; ++i) {
                    vertices[i] = ReadVector();
                    if (!IsFinite(vertices[i])) return false;
                }
                planes[p].faceVertices = vertices;
                planes[p].faceVertexCount = vertexCount;
            }
        }
        return !fields_.Failed();
    }

    bool ReadNodes(VolumeTreeNode*& nodes, const ConvexVolume* volumes) {
        nodes = layout_.nodes.Take(h_.nodes);
        for (std::uint32_t n = 0; n < h_.nodes; ++n) {
            VolumeTreeNode& node = nodes[n];
            const std::uint32_t volumeCount = fields_.U32();
            const ConvexVolume** refs = TakeItems(layout_.volumeRefs, volumeCount);
            if (fields_.Failed() || !refs) return false;
            for (std::uint32_t i = 0; i < volumeCount; ++i) {
                const std::uint32_t index = fields_.U32();
                if (fields_.Failed() || index >= h_.volumes) return false;
                refs[i] = volumes + index;
            }
            node.volumes = refs;
            node.volumeCount = volumeCount;
            node.axis = fields_.U32();
            node.split = fields_.F32();
            // A child may come later in the array than its parent, so only its address is taken
            // here. Cycles can be judged once every node is read.
            const std::uint32_t below = fields_.U32();
            const std::uint32_t above = fields_.U32();
            if (fields_.Failed() || !Child(below, nodes, node.below) || !Child(above, nodes, node.above)) return false;
        }
        return !fields_.Failed();
    }

private:
    bool ReadString(const char*& text, std::uint32_t& length) {
        // The string runs to the next zero, at the latest the one ReadStrings added. If the 8
        // bytes are maps, a zero and a.x, offset 5 gives a.x with length 3 and offset 8 is
        // refused.
        const std::uint32_t offset = fields_.U32();
        if (fields_.Failed() || offset >= h_.stringBytes) return false;
        text = layout_.strings + offset;
        length = static_cast<std::uint32_t>(std::strlen(text));
        return true;
    }

    QVVector ReadVector() {
        QVVector v;
        v.x = fields_.F32();
        v.y = fields_.F32();
        v.z = fields_.F32();
        return v;
    }

    template <typename T>
    T* TakeItems(Pool<T>& pool, std::uint32_t count) {
        // Group values and node references spend one budget: of 10 items, 6 taken by groups leave
        // 4 for nodes. Each pool can hold all items, so Take cannot refuse a count that passes
        // here.
        if (count > h_.items - itemsUsed_) return nullptr;
        itemsUsed_ += count;
        return pool.Take(count);
    }

    bool Child(std::uint32_t index, VolumeTreeNode* nodes, const VolumeTreeNode*& child) const {
        if (index == kNoIndex) {
            child = nullptr;
            return true;
        }
        if (index >= h_.nodes) return false;
        child = nodes + index;
        return true;
    }

    IInStream& stream_;
    CLEFieldReader fields_;
    const SectionHeader& h_;
    SectionLayout& layout_;
    std::uint32_t itemsUsed_ = 0;
};

// True when no walk from the root can come back to a node it is still
// below: the point search then always ends.
bool TreeIsAcyclic(const VolumeTreeNode* nodes, std::uint32_t count) {
    if (count == 0) return true;
    // A node is kOnPath while its children are walked and kDone after. Meeting a kOnPath node
    // closes a cycle; a kDone one is a shared subtree and is not walked again. So 0 to 1 and back
    // to 0 is refused, while node 1 as both children of 0 is accepted.
    enum : std::uint8_t { kUnseen, kOnPath, kDone };
    std::vector<std::uint8_t> state(count, kUnseen);
    struct Step {
        std::uint32_t node;
        std::uint8_t nextChild;
    };
    // An explicit stack, so a long chain of nodes cannot exhaust the call stack. Only nodes
    // reachable from node 0, where the point search starts, are visited.
    std::vector<Step> path;
    path.push_back({0, 0});
    state[0] = kOnPath;
    while (!path.empty()) {
        Step& step = path.back();
        const VolumeTreeNode& node = nodes[step.node];
        if (step.nextChild == 2) {
            state[step.node] = kDone;
            path.pop_back();
            continue;
        }
        const VolumeTreeNode* child = step.nextChild == 0 ? node.below : node.above;
        // Advanced before the push below, which may move the vector's storage and leave step
        // dangling.
        ++step.nextChild;
        if (!child) continue;
        const auto index = static_cast<std::uint32_t>(child - nodes);
        if (state[index] == kOnPath) return false;
        if (state[index] == kDone) continue;
        state[index] = kOnPath;
        path.push_back({index, 0});
    }
    return true;
}

float Axis(const QVVector& v, std::uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

// Normals point inward, and a point must pass every plane. For normal (0, 0, 1) and distance 10, z
// = 9.9995 gives -0.0005 and passes, while z = 9.99 gives -0.01 and fails. With no planes every
// point is inside.
bool ConvexVolume::Contains(const QVVector& point) const {
    for (std::uint32_t i = 0; i < planeCount; ++i) {
        if (planes[i].normal.Dot(point) - planes[i].distance < -kVolumePlaneTolerance) return false;
    }
    return true;
}

// The records' loaded marks live in the block, so loads still held must be dropped first; no asset
// is unloaded here.
void CWorldAssetData::Clear() {
    assets_ = {};
    groups_ = nullptr;
    groupCount_ = 0;
    volumes_ = nullptr;
    volumeCount_ = 0;
    nodes_ = nullptr;
    nodeCount_ = 0;
    defaultVolume_ = nullptr;
    headerA_ = headerB_ = 0;
    headerFlag_ = false;
    block_.Free();
}

bool CWorldAssetData::Load(IInStream& source) {
    Clear();
    CSectionStream stream(source);
    CLEFieldReader fields(stream);
    SectionHeader h;
    if (!ReadHeader(fields, h)) return false;
    // The totals together, not each alone, must be in the section before
    // they size the block.
    if (!stream.Require(SectionBytes(h))) return false;
    if (h.defaultVolume != kNoIndex && h.defaultVolume >= h.volumes) return false;

    // The first carve has no block behind it and serves to add up the size; the second replaces
    // every pointer in layout.
    CChunkAllocator measure;
    SectionLayout layout;
    if (!CarveSection(measure, h, layout)) return false;
    if (!block_.Allocate(measure.GetUsed())) return false;
    CChunkAllocator carver = block_.Carver();
    if (!CarveSection(carver, h, layout)) {
        Clear();
        return false;
    }

    CSectionReader reader(stream, h, layout);
    WorldAssetList assets;
    WorldAssetGroup* groups = nullptr;
    ConvexVolume* volumes = nullptr;
    VolumeTreeNode* nodes = nullptr;
    // The calls run left to right and stop at the first failure, so volumes never see unread
    // groups. TreeIsAcyclic comes last because it follows the child pointers ReadNodes has
    // checked.
    const bool read = reader.ReadStrings() && reader.ReadList(assets) && reader.ReadGroups(groups) &&
                      reader.ReadVolumes(volumes, groups) && reader.ReadNodes(nodes, volumes) &&
                      !stream.ErrorStatus() && stream.Finished() && TreeIsAcyclic(nodes, h.nodes);
    if (!read) {
        Clear();
        return false;
    }
    assets_ = assets;
    groups_ = groups;
    groupCount_ = h.groups;
    volumes_ = volumes;
    volumeCount_ = h.volumes;
    nodes_ = nodes;
    nodeCount_ = h.nodes;
    defaultVolume_ = h.defaultVolume == kNoIndex ? nullptr : volumes + h.defaultVolume;
    headerA_ = h.valueA;
    headerB_ = h.valueB;
    headerFlag_ = h.flag != 0;
    return true;
}

WorldAssetGroup* CWorldAssetData::FindNamedEntry(const char* name) {
    for (std::uint32_t i = 0; i < groupCount_; ++i) {
        const char* const groupName = groups_[i].name;
        // If either name is null, only two nulls match, and the string compare never gets one. Of
        // several groups with the same name the first is found.
        if (!groupName || !name ? groupName == name : SafeStrEqualNoCase(groupName, name)) return &groups_[i];
    }
    return nullptr;
}

// A node's own volumes are tested before its children, so one held nearer the root wins over a
// deeper one, and list order decides within a node. One child is followed and the walk never backs
// up: with a split of 50, 49.9 goes below and 50 goes above.
const ConvexVolume* CWorldAssetData::FindVolumeAtPoint(const QVVector& point) const {
    const VolumeTreeNode* node = nodeCount_ ? &nodes_[0] : nullptr;
    while (node) {
        for (std::uint32_t i = 0; i < node->volumeCount; ++i) {
            if (node->volumes[i]->Contains(point)) return node->volumes[i];
        }
        if (node->axis >= kVolumeLeafAxis) return nullptr;
        node = Axis(point, node->axis) < node->split ? node->below : node->above;
    }
    return nullptr;
}

WorldAssetGroup* CWorldAssetData::GetGroup(std::uint32_t index) {
    return index < groupCount_ ? &groups_[index] : nullptr;
}

// The main list is left alone. The records are in the block, so this must run before Clear.
void CWorldAssetData::UnloadGroupAssets() {
    for (std::uint32_t i = 0; i < groupCount_; ++i) wa_UnloadAssets(groups_[i].assets);
}

bool CWorldAssetData::HoldsGroup(const WorldAssetGroup* group) const {
    // Compared as addresses: the pointer may point anywhere.
    const auto at = reinterpret_cast<std::uintptr_t>(group);
    const auto first = reinterpret_cast<std::uintptr_t>(groups_);
    if (!group || !groups_ || at < first) return false;
    const std::uintptr_t offset = at - first;
    // The address must be the start of a group: with 3 groups, offsets of 0, 1 and 2 group sizes
    // pass, while 3 sizes or a place inside a group fail.
    return offset % sizeof(WorldAssetGroup) == 0 && offset / sizeof(WorldAssetGroup) < groupCount_;
}

const ConvexVolume* CWorldAssetData::GetVolume(std::uint32_t index) const {
    return index < volumeCount_ ? &volumes_[index] : nullptr;
}

void CWorldAssetData::GetGroupsAtPoint(const QVVector& point, const WorldAssetGroup** primary,
                                       const WorldAssetGroup** secondary) const {
    // One search serves both results. Either output may be null, and secondary can come back null
    // although a volume was found.
    const ConvexVolume* const volume = FindVolumeAtPoint(point);
    if (primary) *primary = volume ? volume->primary : nullptr;
    if (secondary) *secondary = volume ? volume->secondary : nullptr;
}

void CWorldAssetData::GetDefaultGroups(const WorldAssetGroup** primary, const WorldAssetGroup** secondary) const {
    if (primary) *primary = defaultVolume_ ? defaultVolume_->primary : nullptr;
    if (secondary) *secondary = defaultVolume_ ? defaultVolume_->secondary : nullptr;
}
