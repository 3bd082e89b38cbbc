// Material libraries: the records of many material files packed into one
// library file, found by name. Only the records and the lookup exist so far;
// no library is loaded yet, so every lookup misses.
#pragma once

#include <cstdint>

class CFileTree;

// One parameter of a library material. The definition is a u32 type and
// the NUL-terminated name, laid out as in a material. Ints, floats and bools
// hold their value here; the other types point at it (a texture file name,
// three or four floats).
struct MaterialLibParam {
    const std::uint8_t* definition;
    union {
        std::uint32_t value;
        const void* data;
    };
};

struct MaterialLibRecord {
    const char* name;
    const char* effectName;
    const MaterialLibParam* params;
    std::uint32_t paramCount;
};

class CMaterialLibMgr {
public:
    static CMaterialLibMgr& Instance();

    // The first library, in load order, holding the name (letter case
    // ignored), with the file tree that library came from.
    bool FindMaterial(const char* name, const MaterialLibRecord** record, CFileTree** tree) const;
};
