// "QVMI" material files for tests, fuzz seeds and content. Every field can
// be set to what a file must not hold: another magic or version, a count
// that differs from the parameters given, any type, raw value bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::uint32_t kMaterialWriterMagic = 0x494D5651;  // "QVMI"

struct MaterialParamDesc {
    std::uint32_t type = 0;
    std::string name;
    // Type 1: the texture file name.
    std::string texture;
    // Other types: the value as written (12 bytes for type 2, 16 for 3, 4 for 4 to 6).
    std::vector<std::uint8_t> value;

    static MaterialParamDesc Texture(const std::string& name, const std::string& file);
    static MaterialParamDesc Float3(const std::string& name, float x, float y, float z);
    static MaterialParamDesc Float4(const std::string& name, float x, float y, float z, float w);
    static MaterialParamDesc Int(const std::string& name, std::int32_t value);
    static MaterialParamDesc Float(const std::string& name, float value);
    static MaterialParamDesc Bool(const std::string& name, bool value);
};

struct MaterialDesc {
    std::uint32_t magic = kMaterialWriterMagic;
    std::uint32_t version = 1;
    std::string effect;
    std::vector<MaterialParamDesc> params;
    // Written instead of the number of parameters when set.
    std::optional<std::uint32_t> count;
};

// Names and texture names longer than 65535 bytes are cut to it.
std::vector<std::uint8_t> WriteMaterialFile(const MaterialDesc& material);
