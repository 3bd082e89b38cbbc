// "MTLB" material libraries for tests, fuzz seeds and content. A library is
// first laid out (records sorted by name as the engine searches them, the
// strings, definitions and vectors placed once each in the string block),
// and the layout written as it stands: a test can change any count, offset
// or size of the layout before writing it, to make a file the engine must
// refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/material/material_writer.h"

inline constexpr std::uint32_t kMaterialLibWriterMagic = 0x424C544D;  // "MTLB"
inline constexpr std::uint32_t kMaterialLibWriterVersion = 2;

// A material under the name the engine loads it by; its effect and
// parameters are a material file's.
struct MaterialLibMaterial {
    std::string name;
    MaterialDesc material;
};

struct MaterialLibAnim {
    std::string name;
    std::uint32_t frameRate = 1;
    std::vector<std::string> frames;
};

struct MtlbParamRef {
    std::uint32_t definition = 0;
    // The value itself for ints, floats and bools; an offset otherwise.
    std::uint32_t value = 0;
};

struct MtlbMaterial {
    std::uint32_t name = 0;
    std::uint32_t effect = 0;
    // Written instead of the number of references when set.
    std::optional<std::uint32_t> count;
    std::vector<MtlbParamRef> params;
};

struct MtlbAnim {
    std::uint32_t name = 0;
    std::uint32_t frameRate = 0;
    std::optional<std::uint32_t> count;
    std::vector<std::uint32_t> frames;
};

// Each count unset is written as what the layout holds.
struct MtlbLayout {
    std::uint32_t magic = kMaterialLibWriterMagic;
    std::uint32_t version = kMaterialLibWriterVersion;
    std::optional<std::uint32_t> paramRefCount;
    std::optional<std::uint32_t> materialCount;
    std::optional<std::uint32_t> animCount;
    std::optional<std::uint32_t> frameRefCount;
    std::optional<std::uint32_t> stringBytes;
    std::vector<std::uint8_t> strings;
    std::vector<MtlbMaterial> materials;
    std::vector<MtlbAnim> anims;
};

// Sorted by the engine's name order unless told otherwise (equal names keep
// their order).
MtlbLayout LayOutMaterialLib(const std::vector<MaterialLibMaterial>& materials,
                             const std::vector<MaterialLibAnim>& anims, bool sort = true);
std::vector<std::uint8_t> WriteMaterialLib(const MtlbLayout& layout);
// The offset of the text in the layout's string block, added at its end.
std::uint32_t AddMtlbText(MtlbLayout& layout, const std::string& text);
