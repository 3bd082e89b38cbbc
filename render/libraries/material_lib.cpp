/*
 * Reads a packed material library into one allocated block and looks its records up by name. Read
 * drops the old contents and runs a temporary Reader, which checks the counts, allocates the
 * block, turns file offsets into pointers and puts both tables in name order. The Find methods
 * depend on that order for their binary search. A failure at any step clears the partly filled
 * block, so the object ends up either complete or empty.
 */
#include "render/libraries/material_lib.h"

#include <algorithm>
#include <cstring>

#include "core/base/strings.h"
#include "core/memory/mem.h"
#include "render/materials/material_params.h"

namespace {

// A value already on a multiple stays put; 13 with a step of 8 becomes 20 / 8 * 8 = 16.
constexpr std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

constexpr std::uint64_t kRecordAlign =
    std::max({alignof(MaterialLibRecord), alignof(MaterialLibParam), alignof(TextureAnimLibRecord), alignof(char*)});

// The records must be in the order SortIfNeeded uses, with the same case-blind comparison. Signed
// 64-bit bounds let high drop to -1 when the name sorts before the first record: with three
// records, middle goes 1, then 0, then the loop ends. Among equal names, the one the halving lands
// on first is returned.
template <typename Record>
const Record* Search(const Record* records, std::uint32_t count, const char* name) {
    if (!name || count == 0) return nullptr;
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(count) - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        const int order = SafeStrcmpNoCase(records[middle].name, name);
        if (order == 0) return &records[middle];
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return nullptr;
}

// Out of order tables are sorted, keeping records of equal names in file
// order, so that every record can still be found.
template <typename Record>
bool SortIfNeeded(Record* records, std::uint32_t count) {
    // Strictly less, so neighbours with equal names do not make a table count as out of order.
    const auto before = [](const Record& a, const Record& b) { return SafeStrcmpNoCase(a.name, b.name) < 0; };
    if (std::is_sorted(records, records + count, before)) return false;
    std::stable_sort(records, records + count, before);
    return true;
}

}  // namespace

// Reads one library into its block; each step names the check it failed.
class CMaterialLib::Reader {
public:
    Reader(IInStream& stream, CMaterialLib& lib) : stream_(stream), lib_(lib) {}

    // Returns null on success, or a static text naming the failed check.
    const char* Read() {
        std::uint32_t header[7];
        if (!Take(header, sizeof(header))) return "the header is cut short";
        if (header[0] != kMaterialLibMagic || header[1] != kMaterialLibVersion) return "wrong magic or version";
        paramRefs_ = header[2];
        const std::uint32_t materials = header[3];
        const std::uint32_t anims = header[4];
        frameRefs_ = header[5];
        stringBytes_ = header[6];
        // Summed in 64 bits because 32 would wrap: 0x20000000 parameter references of 8 bytes each
        // come to 0x100000000, which would turn into 0 and pass the check below.
        const std::uint64_t needed = std::uint64_t{stringBytes_} + std::uint64_t{materials} * kMaterialLibMaterialBytes +
                                     std::uint64_t{paramRefs_} * kMaterialLibParamBytes +
                                     std::uint64_t{anims} * kMaterialLibAnimBytes +
                                     std::uint64_t{frameRefs_} * kMaterialLibFrameBytes;
        if (needed > BytesLeft()) return "the counts need more bytes than the file holds";

        // Strings can end on any byte, so the first table is moved up to an aligned offset. The
        // tables after it need no padding, since each record type holds pointers and so has a size
        // that keeps the next table aligned. With 8-byte pointers, 13 string bytes put the
        // materials at 16, and two 32-byte records put the parameters at 80.
        const std::uint64_t stringsEnd = RoundUp(stringBytes_, kRecordAlign);
        const std::uint64_t materialsEnd = stringsEnd + std::uint64_t{materials} * sizeof(MaterialLibRecord);
        const std::uint64_t paramsEnd = materialsEnd + std::uint64_t{paramRefs_} * sizeof(MaterialLibParam);
        const std::uint64_t animsEnd = paramsEnd + std::uint64_t{anims} * sizeof(TextureAnimLibRecord);
        const std::uint64_t blockEnd = animsEnd + std::uint64_t{frameRefs_} * sizeof(const char*);
        std::uint8_t* const block = static_cast<std::uint8_t*>(mem_Alloc(static_cast<std::size_t>(blockEnd)));
        if (!block) return "out of memory";
        std::memset(block, 0, static_cast<std::size_t>(blockEnd));
        // The library owns the block from here on, so every later early return can leave the
        // freeing to Clear.
        lib_.block_ = block;
        strings_ = block;
        lib_.materials_ = reinterpret_cast<MaterialLibRecord*>(block + stringsEnd);
        params_ = reinterpret_cast<MaterialLibParam*>(block + materialsEnd);
        lib_.anims_ = reinterpret_cast<TextureAnimLibRecord*>(block + paramsEnd);
        frames_ = reinterpret_cast<const char**>(block + animsEnd);

        // The strings have to be in memory before any record is read, because each offset is
        // checked against their contents.
        if (!Take(strings_, stringBytes_)) return "the string block is cut short";
        for (std::uint32_t i = 0; i < materials; ++i) {
            if (const char* const why = ReadMaterial(lib_.materials_[i])) return why;
            // The count moves up only after a record passes, so it covers complete records alone.
            lib_.materialCount_ = i + 1;
        }
        for (std::uint32_t i = 0; i < anims; ++i) {
            if (const char* const why = ReadAnim(lib_.anims_[i])) return why;
            lib_.animCount_ = i + 1;
        }
        // Sorting moves whole records but not the parameter and frame tables, so the pointers
        // inside the records stay right.
        if (SortIfNeeded(lib_.materials_, lib_.materialCount_)) lib_.sortedTables_ |= kMaterialLibSortedMaterials;
        if (SortIfNeeded(lib_.anims_, lib_.animCount_)) lib_.sortedTables_ |= kMaterialLibSortedAnims;
        return nullptr;
    }

private:
    static constexpr const char* kOffsetPastEnd = "an offset lies at or past the end of the string block";
    static constexpr const char* kUnterminated = "a string runs past the end of the string block";

    bool Take(void* buffer, std::uint32_t size) { return size == 0 || stream_.Read(buffer, size) == QV_OK; }

    std::uint64_t BytesLeft() {
        const std::uint64_t length = stream_.GetLen();
        // A length of 0 is taken as unknown. The fixed limit then bounds the allocation, and a
        // stream that ends sooner fails in Take.
        if (length == 0) return kMaterialLibUnknownLengthLimit;
        const std::uint64_t at = stream_.GetPos();
        return length > at ? length - at : 0;
    }

    // A NUL-terminated text inside the string block.
    const char* Text(std::uint32_t offset, const char** text) const {
        if (offset >= stringBytes_) return kOffsetPastEnd;
        // The search stops at the end of the block: offset 7 in a block of 10 looks at bytes 7 to
        // 9 only.
        if (!std::memchr(strings_ + offset, 0, stringBytes_ - offset)) return kUnterminated;
        *text = reinterpret_cast<const char*>(strings_ + offset);
        return nullptr;
    }

    // A u32 type and a NUL-terminated name; the type one a material holds.
    const char* Definition(std::uint32_t offset, std::uint32_t* type) const {
        if (offset >= stringBytes_) return kOffsetPastEnd;
        const std::uint32_t left = stringBytes_ - offset;
        // At least five bytes are needed, four for the type and one for the terminator. Testing
        // that first also keeps left - 4 from wrapping or being zero.
        if (left <= sizeof(std::uint32_t) || !std::memchr(strings_ + offset + 4, 0, left - 4)) {
            return "a parameter definition runs past the end of the string block";
        }
        // Copied bytewise because the offset need not be a multiple of four.
        std::memcpy(type, strings_ + offset, sizeof(*type));
        if (!matparam::IsKnown(*type)) return "a parameter definition has a type outside 1 to 6";
        return nullptr;
    }

    // A reference is the definition's offset and a second word whose meaning depends on the type:
    // the offset of a texture name, the offset of a vector, or the value itself.
    const char* ReadParam(MaterialLibParam& param) {
        std::uint32_t fields[2];
        if (!Take(fields, sizeof(fields))) return "a parameter reference is cut short";
        std::uint32_t type = 0;
        if (const char* const why = Definition(fields[0], &type)) return why;
        param.definition = strings_ + fields[0];
        if (type == matparam::TEXTURE) {
            const char* name = nullptr;
            if (const char* const why = Text(fields[1], &name)) return why;
            param.data = name;
        } else if (matparam::ValueSize(type) > sizeof(std::uint32_t)) {
            if (fields[1] >= stringBytes_) return kOffsetPastEnd;
            // Subtracting from the block size cannot wrap, as the offset was just shown to be
            // smaller. Three floats need 12 bytes, so offset 90 in a block of 100 leaves 10 and is
            // refused.
            if (stringBytes_ - fields[1] < matparam::ValueSize(type)) {
                return "a vector value runs past the end of the string block";
            }
            param.data = strings_ + fields[1];
        } else {
            // The raw 32 bits are kept for every type that fits, so a float is stored as its bit
            // pattern.
            param.value = fields[1];
        }
        return nullptr;
    }

    const char* ReadMaterial(MaterialLibRecord& record) {
        std::uint32_t fields[3];
        if (!Take(fields, sizeof(fields))) return "a material record is cut short";
        if (const char* const why = Text(fields[0], &record.name)) return why;
        if (const char* const why = Text(fields[1], &record.effectName)) return why;
        const std::uint32_t count = fields[2];
        // paramsUsed_ never passes paramRefs_, so the subtraction cannot wrap. With 10 references
        // and 7 used, a count of 3 is accepted and 4 is refused.
        if (count > paramRefs_ - paramsUsed_) {
            return "the materials' parameter counts add up to more than the parameter reference count";
        }
        // Each material takes the next run of the shared table, in file order; its references
        // directly follow its record in the stream.
        MaterialLibParam* const params = params_ + paramsUsed_;
        paramsUsed_ += count;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (const char* const why = ReadParam(params[i])) return why;
        }
        // A material without parameters gets null, since its run could start at the very end of
        // the table.
        record.params = count ? params : nullptr;
        record.paramCount = count;
        return nullptr;
    }

    // Works like ReadMaterial, with runs taken from the shared frame table and one four-byte name
    // offset per frame.
    const char* ReadAnim(TextureAnimLibRecord& record) {
        std::uint32_t fields[3];
        if (!Take(fields, sizeof(fields))) return "a texture-animation record is cut short";
        if (const char* const why = Text(fields[0], &record.name)) return why;
        record.frameRate = fields[1];
        const std::uint32_t count = fields[2];
        if (count > frameRefs_ - framesUsed_) {
            return "the texture animations' frame counts add up to more than the frame reference count";
        }
        const char** const frames = frames_ + framesUsed_;
        framesUsed_ += count;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t offset = 0;
            if (!Take(&offset, sizeof(offset))) return "a frame reference is cut short";
            if (const char* const why = Text(offset, &frames[i])) return why;
        }
        record.frames = count ? frames : nullptr;
        record.frameCount = count;
        return nullptr;
    }

    IInStream& stream_;
    CMaterialLib& lib_;
    std::uint32_t paramRefs_ = 0;
    std::uint32_t frameRefs_ = 0;
    std::uint32_t stringBytes_ = 0;
    std::uint32_t paramsUsed_ = 0;
    std::uint32_t framesUsed_ = 0;
    std::uint8_t* strings_ = nullptr;
    MaterialLibParam* params_ = nullptr;
    const char** frames_ = nullptr;
};

bool CMaterialLib::Read(IInStream& stream, const char** why) {
    // The old block goes before the new file is looked at, so records from an earlier read are
    // invalid even if this read fails.
    Clear();
    const char* const failed = Reader(stream, *this).Read();
    if (why) *why = failed;
    if (!failed) return true;
    Clear();
    return false;
}

// Frees the one block behind all records, names and parameters, so every pointer taken from this
// library dies here. The file tree is left as set.
void CMaterialLib::Clear() {
    mem_Free(block_);
    block_ = nullptr;
    materials_ = nullptr;
    anims_ = nullptr;
    materialCount_ = 0;
    animCount_ = 0;
    sortedTables_ = 0;
}

const MaterialLibRecord* CMaterialLib::FindMaterial(const char* name) const {
    return Search(materials_, materialCount_, name);
}

const TextureAnimLibRecord* CMaterialLib::FindTextureAnim(const char* name) const {
    return Search(anims_, animCount_, name);
}
