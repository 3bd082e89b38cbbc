/*
 * Packs a MaterialDesc into the bytes of a material file: magic, version, effect name, parameter
 * count, then each parameter's type, name and value. The static makers turn typed values into raw
 * bytes beforehand, so WriteMaterialFile copies them without looking inside. Numbers go out low
 * byte first through U16 and U32.
 */
#include "tools/material/material_writer.h"

#include <cstring>

namespace {

// Bits above the low 16 are dropped; 0x1234 becomes 34 12.
void U16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void U32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    U16(out, value & 0xFFFF);
    U16(out, value >> 16);
}

// A 16-bit length and then the bytes, with no NUL: "ab" becomes 02 00 61 62. The capped length
// governs both the field and the copy, so the two agree when a text is cut.
void Text(std::vector<std::uint8_t>& out, const std::string& text) {
    const std::size_t length = text.size() < 0xFFFF ? text.size() : 0xFFFF;
    U16(out, static_cast<std::uint32_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

std::vector<std::uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<std::uint8_t> bytes;
    for (const float value : values) {
        std::uint32_t bits;
        // Copies the bit pattern rather than converting the number: 1.0 is 0x3F800000 and is
        // stored as 00 00 80 3F.
        std::memcpy(&bits, &value, 4);
        U32(bytes, bits);
    }
    return bytes;
}

MaterialParamDesc Param(std::uint32_t type, const std::string& name, std::vector<std::uint8_t> value) {
    MaterialParamDesc param;
    param.type = type;
    param.name = name;
    param.value = std::move(value);
    return param;
}

}  // namespace

MaterialParamDesc MaterialParamDesc::Texture(const std::string& name, const std::string& file) {
    // The value bytes stay empty, since the writer takes the texture field for type 1.
    MaterialParamDesc param = Param(1, name, {});
    param.texture = file;
    return param;
}

MaterialParamDesc MaterialParamDesc::Float3(const std::string& name, float x, float y, float z) {
    return Param(2, name, Floats({x, y, z}));
}

MaterialParamDesc MaterialParamDesc::Float4(const std::string& name, float x, float y, float z, float w) {
    return Param(3, name, Floats({x, y, z, w}));
}

MaterialParamDesc MaterialParamDesc::Int(const std::string& name, std::int32_t value) {
    std::vector<std::uint8_t> bytes;
    // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF.
    U32(bytes, static_cast<std::uint32_t>(value));
    return Param(4, name, bytes);
}

MaterialParamDesc MaterialParamDesc::Float(const std::string& name, float value) { return Param(5, name, Floats({value})); }

MaterialParamDesc MaterialParamDesc::Bool(const std::string& name, bool value) {
    std::vector<std::uint8_t> bytes;
    // A flag takes a full four bytes, as an int does.
    U32(bytes, value ? 1 : 0);
    return Param(6, name, bytes);
}

std::vector<std::uint8_t> WriteMaterialFile(const MaterialDesc& material) {
    std::vector<std::uint8_t> out;
    U32(out, material.magic);
    U32(out, material.version);
    Text(out, material.effect);
    U32(out, material.count ? *material.count : static_cast<std::uint32_t>(material.params.size()));
    for (const MaterialParamDesc& param : material.params) {
        U32(out, param.type);
        Text(out, param.name);
        // The type alone picks the field: value bytes set on a type 1 parameter are not written,
        // nor is a texture name on another type.
        if (param.type == 1) {
            Text(out, param.texture);
        } else {
            out.insert(out.end(), param.value.begin(), param.value.end());
        }
    }
    return out;
}
