// Reading a world file into the shared world.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/base/le_fields.h"
#include "files/assets/loading_progress.h"
#include "files/streams/section_stream.h"
#include "world/assets/world_asset_paths.h"
#include "world/bsp/world_shared_shapes.h"
#include "world/file/world_file_sections.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_units.h"
#include "world/tree/world_tree.h"

namespace {

// What the file spends on each counted item: the section's counts require
// their sum before anything is allocated for them.
constexpr std::uint64_t kNameEntryBytes = 8;
constexpr std::uint64_t kVectorBytes = 12;
// Comes to 48 bytes for each BSP, before its nodes, polygons and vertices.
constexpr std::uint64_t kBspRecordHeadBytes = 5 * 4 + 6 * 4 + 4;
constexpr std::uint64_t kBspNodeBytes = 12;
// The fixed part of a polygon only; its vertex references are counted on their own.
constexpr std::uint64_t kPolygonBytes = 1 + 12;
constexpr std::uint64_t kVertexRefBytes = 4;
constexpr std::uint64_t kStringEntryBytes = 12;
// Each model's arrays start aligned; this covers its padding.
constexpr std::uint64_t kBspCarvePadding = 16;

struct WorldModelCounts {
    std::uint32_t names = 0;
    std::uint32_t nameBytes = 0;
    std::uint32_t normals = 0;
    std::uint32_t bsps = 0;
    std::uint32_t nodes = 0;
    std::uint32_t polygons = 0;
    std::uint32_t vertexRefs = 0;
    std::uint32_t vertices = 0;

    // The byte constants are 64-bit, so each product is widened and 32-bit counts cannot wrap the
    // sum. Two BSPs with 10 nodes and nothing else need 2 * 48 + 10 * 12 = 216 bytes.
    std::uint64_t LeastFileBytes() const {
        return names * kNameEntryBytes + nameBytes + normals * kVectorBytes + bsps * kBspRecordHeadBytes +
               nodes * kBspNodeBytes + polygons * kPolygonBytes + vertexRefs * kVertexRefBytes + vertices * kVectorBytes;
    }
};

// Carves the section's shared arrays, then (all models together) what the
// models carve for themselves; over a measuring allocator this sizes the
// block.
struct WorldModelArrays {
    // These point into the block and own nothing.
    WorldModelName* names = nullptr;
    char* nameStrings = nullptr;
    QVVector* normals = nullptr;
    WorldBsp* bsps = nullptr;
};

// Runs once to measure and once to carve, so both passes share one order, size and alignment. The
// name bytes are widened before the extra one is added; a count of 0xFFFFFFFF would otherwise wrap
// to 0.
bool CarveWorldModelArrays(const WorldModelCounts& counts, CChunkAllocator& carver, WorldModelArrays& out) {
    // Each array is written in full before it is read: none is cleared.
    out.names = carver.AllocArrayUncleared<WorldModelName>(counts.names);
    // One byte more, so the last name ends inside the block whatever the
    // file holds.
    out.nameStrings = static_cast<char*>(carver.AllocUncleared(1, std::uint64_t{counts.nameBytes} + 1, 4));
    out.normals = carver.AllocArrayUncleared<QVVector>(counts.normals);
    out.bsps = carver.AllocArrayUncleared<WorldBsp>(counts.bsps);
    return !carver.Failed();
}

// Must cover what WorldBsp::Load later carves from the same block, so a new array there needs its
// share here.
std::uint64_t MeasureWorldModelBlock(const WorldModelCounts& counts) {
    CChunkAllocator measure;
    WorldModelArrays arrays;
    CarveWorldModelArrays(counts, measure, arrays);
    measure.AllocPointers(counts.polygons);
    // Sums the polygons and their trailing vertex pointers over the models: three polygons of four
    // vertices take 3 headers and 12 pointers.
    measure.Alloc(1, WorldPoly::BlockSize(0) * counts.polygons + std::uint64_t{counts.vertexRefs} * sizeof(QVVector*),
                  alignof(WorldPoly));
    measure.AllocArray<QVVector>(counts.vertices);
    measure.AllocArray<WorldBspNode>(counts.nodes);
    // The totals above are measured as if each kind lay in one run, while the models carve theirs
    // in turn, and each may need aligning. 100 models add 1600 bytes.
    return measure.GetUsed() + counts.bsps * kBspCarvePadding;
}

// A flat or inverted axis gives 0 instead of a division by zero.
float Reciprocal(float extent) { return extent > 0.0f ? 1.0f / extent : 0.0f; }

// Reads a stream that knows its length in large spans and hands the
// sections their small reads from memory, never reading past the end.
// Streams that cannot tell their length are read directly.
class CReadAheadStream final : public IInStream {
public:
    explicit CReadAheadStream(IInStream& source) : source_(source), length_(source.GetLen()) {
        const std::uint64_t position = source.GetPos();
        // A small file needs no more than itself.
        spanBytes_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSpanBytes, length_ > position ? length_ - position : 0));
        // If the length is unknown or the span cannot be allocated, bytes_ stays null and reads go
        // straight to the source.
        if (spanBytes_ > 0 && span_.Allocate(spanBytes_)) {
            CChunkAllocator carver = span_.Carver();
            bytes_ = static_cast<unsigned char*>(carver.AllocBytes(spanBytes_));
        }
    }
    CReadAheadStream(const CReadAheadStream&) = delete;
    CReadAheadStream& operator=(const CReadAheadStream&) = delete;

    // The source belongs to the caller and this object to Load's stack, so there is nothing to
    // free.
    void Release() override {}
    // Serves a read from the span if it fits, else through Refill. A failure sticks: later reads
    // fail too, even if bytes are still buffered, and the caller's buffer is zeroed so that no
    // stale data is taken for fields.
    QVResult Read(void* buffer, std::uint32_t length) override {
        if (!bytes_) return source_.Read(buffer, length);
        auto* out = static_cast<unsigned char*>(buffer);
        const std::uint32_t buffered = end_ - next_;
        if (!failed_ && length <= buffered) {
            std::memcpy(out, bytes_ + next_, length);
            next_ += length;
            return QV_OK;
        }
        if (failed_ || !Refill(out, length)) {
            failed_ = true;
            std::memset(buffer, 0, length);
            return QV_ERROR;
        }
        return QV_OK;
    }
    QVResult ReadString(char* buffer, std::uint32_t size) override {
        if (!bytes_) return source_.ReadString(buffer, size);
        failed_ = true;  // no section reads strings of this form
        if (size) buffer[0] = '\0';
        return QV_ERROR;
    }
    bool ErrorStatus() override { return failed_ || source_.ErrorStatus(); }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    // The source is ahead by the bytes not yet handed out: at 262144 with 1000 unread, the
    // position is 261144.
    std::uint64_t GetPos() override { return source_.GetPos() - (end_ - next_); }
    std::uint64_t GetLen() override { return length_; }
    std::uint64_t GetFileTime() override { return source_.GetFileTime(); }

private:
    static constexpr std::uint32_t kSpanBytes = 256 * 1024;

    // Hands out what is buffered, then reads the rest: straight into the
    // caller's buffer when it is large, else into a new span.
    bool Refill(unsigned char* out, std::uint32_t length) {
        // With 10 bytes buffered and 12 asked for, the 10 are copied, a new span is read, its
        // first 2 bytes complete the request and next_ becomes 2.
        const std::uint32_t buffered = end_ - next_;
        std::memcpy(out, bytes_ + next_, buffered);
        next_ = end_ = 0;
        const std::uint32_t rest = length - buffered;
        // The buffer is already marked empty, so the source's position matches what was handed out
        // once this read is done.
        if (rest >= spanBytes_) return source_.Read(out + buffered, rest) == QV_OK;
        const std::uint64_t position = source_.GetPos();
        const std::uint64_t left = length_ > position ? length_ - position : 0;
        // Limited to what is left in the file, so the last span may be short; if even that cannot
        // cover the rest, the read fails.
        const auto span = static_cast<std::uint32_t>(std::min<std::uint64_t>(spanBytes_, left));
        if (span < rest || source_.Read(bytes_, span) != QV_OK) return false;
        std::memcpy(out + buffered, bytes_, rest);
        // Set only after a good read; a failed one leaves the buffer empty.
        next_ = rest;
        end_ = span;
        return true;
    }

    IInStream& source_;
    // Taken once at construction, so the end of the file is fixed for the whole load.
    const std::uint64_t length_;
    CChunkBlock span_;
    std::uint32_t spanBytes_ = 0;
    // Null means unbuffered: Read and ReadString then pass straight through.
    unsigned char* bytes_ = nullptr;
    // The unread bytes are those from next_ up to end_.
    std::uint32_t next_ = 0;
    std::uint32_t end_ = 0;
    bool failed_ = false;
};

}  // namespace

// While a client or server still uses the current world, it must be kept for them, or the load is
// refused before anything is read. loaded_ turns true only after the sections have succeeded.
bool CWorldSharedBSP::Load(IInStream& stream, CWorldTree& tree, const char* worldFileName) {
    if (clientInUse_ || serverInUse_) {
        if (!KeepCurrentForItsHolders()) return false;
    } else {
        // The caller releases first; what it left would otherwise leak.
        ReleaseCurrent();
    }
    // Lives only for this call, so nothing that is loaded may hold on to the stream.
    CReadAheadStream readAhead(stream);
    if (!LoadSections(readAhead, tree, worldFileName) || readAhead.ErrorStatus()) {
        // Drops whatever the sections had already stored before the failure.
        Release();
        return false;
    }
    loaded_ = true;
    return true;
}

// Checks tag and version before anything else is trusted to have the expected layout, then reads
// the extents and offset, then the sections.
bool CWorldSharedBSP::LoadSections(IInStream& stream, CWorldTree& tree, const char* worldFileName) {
    CLEFieldReader fields(stream);
    const std::uint32_t tag = fields.U32();
    const std::uint32_t version = fields.U32();
    if (fields.Failed() || tag != kWorldFileTag || version != kWorldFileVersion) return false;
    for (QVVector* v : {&extentsMin_, &extentsMax_, &offset_}) {
        v->x = fields.F32();
        v->y = fields.F32();
        v->z = fields.F32();
        // The physics world and position packing are built on these.
        if (fields.Failed() || !IsFinite(*v)) return false;
    }
    const QVVector extent = extentsMax_ - extentsMin_;
    reciprocalExtents_ = {Reciprocal(extent.x), Reciprocal(extent.y), Reciprocal(extent.z)};
    // The order is the file's: the read-ahead cannot seek, so each section must leave the stream
    // where the next begins. The first failure stops the chain.
    return tree.Load(stream) && LoadWorldModels(stream) && world_LoadBlockerSection(stream) &&
           world_GetSharedShapes().Load(stream) && LoadWorldAssets(stream, worldFileName) &&
           world_LoadParticleBlockerSection(stream) && LoadStringTable(stream) && !stream.ErrorStatus();
}

// Reads the counts, checks them against the section, sizes one block for everything, then carves
// and fills it in the order names, normals, BSPs. Any early return leaves the cleanup to Load.
bool CWorldSharedBSP::LoadWorldModels(IInStream& stream) {
    CSectionStream section(stream);
    CLEFieldReader fields(section);
    WorldModelCounts counts;
    // The order of this list is the order of the counts in the file.
    for (std::uint32_t* count : {&counts.names, &counts.nameBytes, &counts.normals, &counts.bsps, &counts.nodes,
                                 &counts.polygons, &counts.vertexRefs, &counts.vertices}) {
        *count = fields.U32();
    }
    if (fields.Failed() || counts.bsps > kMaxWorldBsps || counts.names > kMaxWorldModelNames) return false;
    // Comes before the allocation, so inflated counts fail here and not as a huge request for
    // memory.
    if (!section.Require(counts.LeastFileBytes())) return false;
    if (!data_.modelBlock.Allocate(MeasureWorldModelBlock(counts))) return false;
    CChunkAllocator carver = data_.modelBlock.Carver();
    WorldModelArrays arrays;
    if (!CarveWorldModelArrays(counts, carver, arrays)) return false;

    if (section.Read(arrays.nameStrings, counts.nameBytes) != QV_OK) return false;
    arrays.nameStrings[counts.nameBytes] = '\0';
    std::uninitialized_value_construct_n(arrays.names, counts.names);
    for (std::uint32_t i = 0; i < counts.names; ++i) {
        const std::uint32_t offset = fields.U32();
        const std::uint32_t bspIndex = fields.U32();
        // With the closing zero at nameBytes, an offset below it always reaches a terminated
        // string. An empty name block therefore admits no names.
        if (fields.Failed() || offset >= counts.nameBytes || bspIndex >= counts.bsps) return false;
        arrays.names[i] = {arrays.nameStrings + offset, bspIndex};
    }
    data_.names = arrays.names;
    data_.nameCount = counts.names;

    if (!world_ReadVectors(section, arrays.normals, counts.normals)) return false;
    // Every polygon on a normal that is no number would answer no query.
    for (std::uint32_t i = 0; i < counts.normals; ++i) {
        if (!IsFinite(arrays.normals[i])) return false;
    }
    data_.normals = arrays.normals;
    data_.normalCount = counts.normals;

    // The memory was carved uncleared, so the records are constructed before data_ exposes them; a
    // failure halfway then leaves the rest as empty BSPs, not raw bytes.
    std::uninitialized_value_construct_n(arrays.bsps, counts.bsps);
    data_.bsps = arrays.bsps;
    data_.bspCount = counts.bsps;
    const AssetProgressPlan plan = wa_PlanAssetProgress(counts.bsps);
    for (std::uint32_t i = 0; i < counts.bsps; ++i) {
        // Each model carves from the same carver, taking up where the previous one stopped.
        if (!arrays.bsps[i].Load(section, arrays.normals, counts.normals, carver)) return false;
        // Polygon handles are matched against this index and the shared shape is fetched by it, so
        // it must equal the array position.
        arrays.bsps[i].index = static_cast<std::uint16_t>(i);
        if (wa_ReportsAt(plan, i)) lp_ReportProgress(kProgressStageWorldModels, wa_ProgressFraction(i, counts.bsps));
    }
    lp_ReportProgress(kProgressStageWorldModels, 1.0f);
    return section.Finished();
}

// Builds the table in a block of its own, the text first and then the entries that point into it.
bool CWorldSharedBSP::LoadStringTable(IInStream& stream) {
    CSectionStream section(stream);
    CLEFieldReader fields(section);
    const std::uint32_t count = fields.U32();
    const std::uint32_t size = fields.U32();
    // The entry size is 64-bit, which keeps the product from wrapping: 3 entries and 20 bytes of
    // text need 3 * 12 + 20 = 56 bytes.
    if (fields.Failed() || !section.Require(count * kStringEntryBytes + size)) return false;
    // One lambda does both the measuring and the carving, so the block's size cannot drift from
    // its use.
    const auto carve = [&](CChunkAllocator& carver, char*& strings, WorldStringEntry*& entries) {
        strings = static_cast<char*>(carver.AllocBytes(std::uint64_t{size} + 1));
        entries = carver.AllocArray<WorldStringEntry>(count);
        return !carver.Failed();
    };
    char* strings = nullptr;
    WorldStringEntry* entries = nullptr;
    CChunkAllocator measure;
    carve(measure, strings, entries);
    if (!data_.stringBlock.Allocate(measure.GetUsed())) return false;
    CChunkAllocator carver = data_.stringBlock.Carver();
    if (!carve(carver, strings, entries)) return false;
    if (section.Read(strings, size) != QV_OK) return false;
    // Ends the last string even if the file does not; the extra byte was carved for it.
    strings[size] = '\0';
    std::uninitialized_value_construct_n(entries, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        entries[i].value = fields.U32();
        entries[i].kind = fields.U32();
        const std::uint32_t offset = fields.U32();
        // An offset equal to size would name only the added zero, so it is refused as well.
        if (fields.Failed() || offset >= size) return false;
        entries[i].name = strings + offset;
    }
    // Published only after the entries have been read and their offsets checked.
    data_.strings = entries;
    data_.stringCount = count;
    return section.Finished();
}
