/*
 * Builds an MTLB library in two steps that share one layout structure. LayOutMaterialLib places
 * text, parameter definitions and larger values in the string block and fills the records with
 * offsets into it. WriteMaterialLib then emits seven header words, the string block, the material
 * records and the animation records, in that order. Between the steps a caller may edit the layout
 * or append text with AddMtlbText, because the writer follows no offset and checks none.
 */
#include "tools/library/material_lib_writer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/base/strings.h"
#include "tools/common/le_bytes.h"

namespace {

// The type whose value is a texture name; MaterialParamDesc::Texture sets the same number.
constexpr std::uint32_t kTexture = 1;

// The string block: every distinct run of bytes placed once.
class StringBlock {
public:
    // Keeps a reference, so the byte vector must outlive this object. Bytes already in the vector
    // are not indexed for reuse.
    explicit StringBlock(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // The offset is the block's size before the append. Adding "ab" with its NUL to an empty block
    // gives 0, "c" with its NUL gives 3, and "ab" again gives 0 without growing the block. Only
    // whole runs match: "b" is not found inside "ab".
    std::uint32_t Add(const std::string& run) {
        const auto found = offsets_.find(run);
        if (found != offsets_.end()) return found->second;
        const auto offset = static_cast<std::uint32_t>(bytes_.size());
        bytes_.insert(bytes_.end(), run.begin(), run.end());
        offsets_.emplace(run, offset);
        return offset;
    }
    // Taking size() + 1 bytes makes the NUL part of both the stored run and the lookup key.
    std::uint32_t Text(const std::string& text) { return Add(std::string(text.c_str(), text.size() + 1)); }

private:
    std::vector<std::uint8_t>& bytes_;
    std::map<std::string, std::uint32_t> offsets_;
};

// The type word followed by the name and its NUL, so parameters of equal type and name share one
// definition across materials. A one-letter name gives six bytes.
std::string Definition(const MaterialParamDesc& param) {
    std::vector<std::uint8_t> bytes;
    tool_AppendU32(bytes, param.type);
    std::string definition(bytes.begin(), bytes.end());
    definition.append(param.name.c_str(), param.name.size() + 1);
    return definition;
}

// Low byte first; missing bytes count as zero. The bytes 01 02 give 0x0201, and an empty value
// gives 0.
std::uint32_t Value32(const std::vector<std::uint8_t>& value) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4 && i < value.size(); ++i) word |= std::uint32_t{value[i]} << (8 * i);
    return word;
}

// The result points into the caller's vector, which must not be resized while the pointers are in
// use.
template <typename Record>
std::vector<const Record*> InOrder(const std::vector<Record>& records, bool sort) {
    std::vector<const Record*> order;
    for (const Record& record : records) order.push_back(&record);
    if (sort) {
        std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) {
            return SafeStrcmpNoCase(a->name.c_str(), b->name.c_str()) < 0;
        });
    }
    return order;
}

}  // namespace

MtlbLayout LayOutMaterialLib(const std::vector<MaterialLibMaterial>& materials,
                             const std::vector<MaterialLibAnim>& anims, bool sort) {
    MtlbLayout layout;
    StringBlock strings(layout.strings);
    for (const MaterialLibMaterial* material : InOrder(materials, sort)) {
        MtlbMaterial record;
        record.name = strings.Text(material->name);
        record.effect = strings.Text(material->material.effect);
        for (const MaterialParamDesc& param : material->material.params) {
            MtlbParamRef ref;
            ref.definition = strings.Add(Definition(param));
            // Apart from textures, the size of the value decides and not its type: the 12 bytes of
            // a float3 go to the block and leave an offset, while an int 7 is stored in the
            // reference itself as 7.
            if (param.type == kTexture) {
                ref.value = strings.Text(param.texture);
            } else if (param.value.size() > 4) {
                // No length or terminator goes with these bytes, so a reader has to know the size
                // from the type in the definition.
                ref.value = strings.Add(std::string(param.value.begin(), param.value.end()));
            } else {
                ref.value = Value32(param.value);
            }
            record.params.push_back(ref);
        }
        layout.materials.push_back(std::move(record));
    }
    for (const MaterialLibAnim* anim : InOrder(anims, sort)) {
        MtlbAnim record;
        record.name = strings.Text(anim->name);
        record.frameRate = anim->frameRate;
        for (const std::string& frame : anim->frames) record.frames.push_back(strings.Text(frame));
        layout.anims.push_back(std::move(record));
    }
    return layout;
}

// Appends without looking for an equal run, so the text gets a fresh offset and offsets handed out
// earlier stay valid. A stringBytes already set by the caller does not grow with it.
std::uint32_t AddMtlbText(MtlbLayout& layout, const std::string& text) {
    const auto offset = static_cast<std::uint32_t>(layout.strings.size());
    layout.strings.insert(layout.strings.end(), text.begin(), text.end());
    layout.strings.push_back(0);
    return offset;
}

std::vector<std::uint8_t> WriteMaterialLib(const MtlbLayout& layout) {
    // The totals come from the references really held, not from a record's own count override:
    // materials with 3 and 2 parameters give 5.
    std::uint32_t params = 0;
    for (const MtlbMaterial& material : layout.materials) params += static_cast<std::uint32_t>(material.params.size());
    std::uint32_t frames = 0;
    for (const MtlbAnim& anim : layout.anims) frames += static_cast<std::uint32_t>(anim.frames.size());
    std::vector<std::uint8_t> out;
    tool_AppendU32(out, layout.magic);
    tool_AppendU32(out, layout.version);
    // An override changes only the number written; the loops below still write every record held.
    tool_AppendU32(out, layout.paramRefCount.value_or(params));
    tool_AppendU32(out, layout.materialCount.value_or(static_cast<std::uint32_t>(layout.materials.size())));
    tool_AppendU32(out, layout.animCount.value_or(static_cast<std::uint32_t>(layout.anims.size())));
    tool_AppendU32(out, layout.frameRefCount.value_or(frames));
    tool_AppendU32(out, layout.stringBytes.value_or(static_cast<std::uint32_t>(layout.strings.size())));
    // No padding follows the strings, so after the 28 header bytes a 10-byte block puts the first
    // material record at offset 38.
    out.insert(out.end(), layout.strings.begin(), layout.strings.end());
    for (const MtlbMaterial& material : layout.materials) {
        tool_AppendU32(out, material.name);
        tool_AppendU32(out, material.effect);
        tool_AppendU32(out, material.count.value_or(static_cast<std::uint32_t>(material.params.size())));
        for (const MtlbParamRef& ref : material.params) {
            tool_AppendU32(out, ref.definition);
            tool_AppendU32(out, ref.value);
        }
    }
    for (const MtlbAnim& anim : layout.anims) {
        tool_AppendU32(out, anim.name);
        tool_AppendU32(out, anim.frameRate);
        tool_AppendU32(out, anim.count.value_or(static_cast<std::uint32_t>(anim.frames.size())));
        for (const std::uint32_t frame : anim.frames) tool_AppendU32(out, frame);
    }
    return out;
}
