// A material library ("MTLB" v2): the records of many material files and
// texture animations packed into one file, each table sorted by name for
// binary search. The whole library sits in one block: the string block, then
// the material records, their parameter references, the texture-animation
// records and their frame references. Every record points into the block,
// and materials built from a record keep pointing into it, so a library
// outlives the materials made of it.
//
// Content is not trusted: every count, offset and size is checked against
// the others and against the file before anything is allocated or pointed
// at, and a library that breaks any check is refused whole.
#pragma once

#include <cstdint>

#include "qv_stream.h"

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

struct TextureAnimLibRecord {
    const char* name;
    // Frames per second, as stored.
    std::uint32_t frameRate;
    const char* const* frames;
    std::uint32_t frameCount;
};

inline constexpr std::uint32_t kMaterialLibMagic = 0x424C544D;  // "MTLB"
inline constexpr std::uint32_t kMaterialLibVersion = 2;
// Magic, version and the five counts.
inline constexpr std::uint32_t kMaterialLibHeaderBytes = 28;
// File bytes of one material record and one parameter reference, one
// texture-animation record and one frame reference.
inline constexpr std::uint32_t kMaterialLibMaterialBytes = 12;
inline constexpr std::uint32_t kMaterialLibParamBytes = 8;
inline constexpr std::uint32_t kMaterialLibAnimBytes = 12;
inline constexpr std::uint32_t kMaterialLibFrameBytes = 4;
// What a library may claim when its stream cannot tell its length.
inline constexpr std::uint64_t kMaterialLibUnknownLengthLimit = 64u << 20;

class CMaterialLib {
public:
    CMaterialLib() = default;
    ~CMaterialLib() { Clear(); }
    CMaterialLib(const CMaterialLib&) = delete;
    CMaterialLib& operator=(const CMaterialLib&) = delete;

    // Reads a library from where the stream stands. False keeps nothing and
    // sets *why (when given) to the check the file failed.
    bool Read(IInStream& stream, const char** why = nullptr);
    void Clear();

    // Binary searches, letter case ignored; null when the name is not there.
    const MaterialLibRecord* FindMaterial(const char* name) const;
    const TextureAnimLibRecord* FindTextureAnim(const char* name) const;

    std::uint32_t GetMaterialCount() const { return materialCount_; }
    const MaterialLibRecord* GetMaterial(std::uint32_t index) const {
        return index < materialCount_ ? &materials_[index] : nullptr;
    }
    std::uint32_t GetTextureAnimCount() const { return animCount_; }
    const TextureAnimLibRecord* GetTextureAnim(std::uint32_t index) const {
        return index < animCount_ ? &anims_[index] : nullptr;
    }
    // The tables found out of name order at the last read (and sorted then):
    // bit 0 the materials, bit 1 the texture animations.
    std::uint32_t GetSortedTables() const { return sortedTables_; }

    CFileTree* GetFileTree() const { return tree_; }
    void SetFileTree(CFileTree* tree) { tree_ = tree; }

private:
    class Reader;

    MaterialLibRecord* materials_ = nullptr;
    std::uint32_t materialCount_ = 0;
    TextureAnimLibRecord* anims_ = nullptr;
    std::uint32_t animCount_ = 0;
    std::uint32_t sortedTables_ = 0;
    CFileTree* tree_ = nullptr;
    std::uint8_t* block_ = nullptr;
};

inline constexpr std::uint32_t kMaterialLibSortedMaterials = 1;
inline constexpr std::uint32_t kMaterialLibSortedAnims = 2;
