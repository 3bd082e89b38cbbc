/*
 * Lays a bundle out in one pass: a 16-byte header, the table of NUL-terminated names, one 32-bit
 * name offset per member, then each member as a size field followed by its bytes. The names are
 * gathered first because the header needs the table's size. An override replaces only the number
 * written, so the layout itself still follows the real names and bytes.
 */
#include "tools/bundle/bundle_writer.h"

#include "tools/common/string_table.h"

namespace {

constexpr std::uint32_t kMagic = 0x4C444E42;  // "BNDL"
constexpr std::uint32_t kVersion = 1;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::vector<std::uint8_t> WriteBundle(const BundleSource& source) {
    StringTable shared;
    std::vector<std::uint8_t> separate;
    std::vector<std::uint32_t> offsets;
    for (const BundleMemberSource& member : source.members) {
        // With separate names a repeated name gets its own copy and offset; otherwise the shared
        // table hands back the first copy's offset.
        if (source.separateNames) {
            offsets.push_back(static_cast<std::uint32_t>(separate.size()));
            separate.insert(separate.end(), member.name.begin(), member.name.end());
            separate.push_back(0);
        } else {
            offsets.push_back(shared.Add(member.name));
        }
    }
    const std::vector<std::uint8_t>& names = source.separateNames ? separate : shared.Bytes();

    std::vector<std::uint8_t> out;
    PutU32(out, source.magic.value_or(kMagic));
    PutU32(out, source.version.value_or(kVersion));
    PutU32(out, source.memberCount.value_or(static_cast<std::uint32_t>(source.members.size())));
    PutU32(out, source.namesSize.value_or(static_cast<std::uint32_t>(names.size())));
    out.insert(out.end(), names.begin(), names.end());
    for (std::size_t i = 0; i < source.members.size(); ++i) {
        PutU32(out, source.members[i].nameOffset.value_or(offsets[i]));
    }
    for (const BundleMemberSource& member : source.members) {
        PutU32(out, member.sizeField.value_or(static_cast<std::uint32_t>(member.bytes.size())));
        out.insert(out.end(), member.bytes.begin(), member.bytes.end());
    }
    return out;
}

std::vector<std::uint8_t> WriteBundle(const std::vector<BundleMemberSource>& members) {
    BundleSource source;
    source.members = members;
    return WriteBundle(source);
}

std::size_t BundleMemberDataOffset(const std::vector<BundleMemberSource>& members, std::size_t index) {
    StringTable names;
    for (const BundleMemberSource& member : members) names.Add(member.name);
    // For members "a" (3 bytes) and "b", index 1 gives 16 + 4 + 8 = 28 for the tables, 7 for the
    // first member and 4 for its own size field: 39. The index must not exceed the member count.
    std::size_t offset = 16 + names.Bytes().size() + 4 * members.size();
    for (std::size_t i = 0; i < index; ++i) offset += 4 + members[i].bytes.size();
    return offset + 4;
}
