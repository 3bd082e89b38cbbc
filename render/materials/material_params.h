// The parameter records of a material, built in place inside the material's
// one block. Each points at its definition (a u32 type and the NUL-ended
// name) in the block or in a library, and holds the slot of its parameter in
// the material table of the material's current effect (-1: the effect has
// no such parameter, and the record is inert).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/textures/texture_ref.h"

class CEffect;
class CRenderContext;
class CQVObject;

// The parameter types a material holds (the first six shader parameter types).
namespace matparam {
inline constexpr std::uint32_t TEXTURE = 1;
inline constexpr std::uint32_t FLOAT3 = 2;
inline constexpr std::uint32_t FLOAT4 = 3;
inline constexpr std::uint32_t INT = 4;
inline constexpr std::uint32_t FLOAT = 5;
inline constexpr std::uint32_t BOOL = 6;
inline constexpr std::uint32_t MATRIX = 7;  // never in a material

inline constexpr bool IsKnown(std::uint32_t type) { return type >= TEXTURE && type <= BOOL; }
// Bytes of a value type's value; 0 for the texture type and unknown types.
inline constexpr std::uint32_t ValueSize(std::uint32_t type) {
    return type == FLOAT3 ? 12 : type == FLOAT4 ? 16 : (type >= INT && type <= BOOL) ? 4 : 0;
}
}  // namespace matparam

// Records follow each other in the block at this alignment (they hold
// pointers).
inline constexpr std::uint32_t kMaterialRecordAlign = alignof(void*);
constexpr std::uint32_t RoundUpTo(std::uint32_t value, std::uint32_t step) { return (value + step - 1) / step * step; }

class CMaterialParam {
public:
    virtual ~CMaterialParam() = default;
    CMaterialParam(const CMaterialParam&) = delete;
    CMaterialParam& operator=(const CMaterialParam&) = delete;

    // Writes the value into the target effect's material slot.
    virtual void Apply(const CRenderContext* context, CEffect& target, std::int16_t slot) = 0;
    // The same for values that change per object drawn.
    virtual void ApplyInstance(const CQVObject* object, const CRenderContext* context, CEffect& target,
                               std::int16_t slot) = 0;
    virtual bool IsInstanceParam() const { return false; }
    // Back to the value the material was made with.
    virtual void Reset() = 0;
    // A record at place like this one; pointers into the block's names and
    // values move by shift (0 where they point into a library). The copy
    // starts empty: Reset gives it its value.
    virtual CMaterialParam* CopyTo(void* place, std::ptrdiff_t shift) const = 0;
    virtual std::uint32_t RecordSize() const = 0;

    std::uint32_t GetType() const {
        std::uint32_t type;
        std::memcpy(&type, definition_, sizeof(type));
        return type;
    }
    const char* GetName() const { return reinterpret_cast<const char*>(definition_ + 4); }
    std::int16_t GetSlot() const { return slot_; }
    void SetSlot(std::int16_t slot) { slot_ = slot; }

protected:
    explicit CMaterialParam(const std::uint8_t* definition) : definition_(definition) {}
    const std::uint8_t* Definition() const { return definition_; }

private:
    const std::uint8_t* definition_;
    std::int16_t slot_ = -1;
};

class CMaterialTextureParam final : public CMaterialParam {
public:
    static std::uint32_t Size();

    CMaterialTextureParam(const std::uint8_t* definition, const char* fileName)
        : CMaterialParam(definition), fileName_(fileName) {}
    ~CMaterialTextureParam() override { texture_.Release(); }

    void Apply(const CRenderContext* context, CEffect& target, std::int16_t slot) override;
    void ApplyInstance(const CQVObject* object, const CRenderContext* context, CEffect& target,
                       std::int16_t slot) override;
    bool IsInstanceParam() const override { return texture_.GetKind() == texref::ANIMATION; }
    void Reset() override;
    CMaterialParam* CopyTo(void* place, std::ptrdiff_t shift) const override;
    std::uint32_t RecordSize() const override { return Size(); }

    CTextureRef& Texture() { return texture_; }
    const CTextureRef& Texture() const { return texture_; }
    const char* GetFileName() const { return fileName_; }

private:
    CTextureRef texture_;
    const char* fileName_;
};

// The current value is kept right after the record.
class CMaterialValueParam final : public CMaterialParam {
public:
    static constexpr std::uint32_t SizeFor(std::uint32_t valueSize);

    CMaterialValueParam(const std::uint8_t* definition, std::uint32_t valueSize, const void* defaultValue);

    void Apply(const CRenderContext* context, CEffect& target, std::int16_t slot) override;
    void ApplyInstance(const CQVObject*, const CRenderContext*, CEffect&, std::int16_t) override {}
    void Reset() override { std::memcpy(current_, default_, valueSize_); }
    CMaterialParam* CopyTo(void* place, std::ptrdiff_t shift) const override;
    std::uint32_t RecordSize() const override { return SizeFor(valueSize_); }

    std::uint32_t GetValueSize() const { return valueSize_; }
    void* Value() { return current_; }
    const void* Value() const { return current_; }

private:
    std::uint32_t valueSize_;
    const void* default_;
    std::uint8_t* current_;
};

constexpr std::uint32_t CMaterialValueParam::SizeFor(std::uint32_t valueSize) {
    return RoundUpTo(static_cast<std::uint32_t>(sizeof(CMaterialValueParam)) + RoundUpTo(valueSize, 4),
                     kMaterialRecordAlign);
}

inline std::uint32_t CMaterialTextureParam::Size() {
    return RoundUpTo(static_cast<std::uint32_t>(sizeof(CMaterialTextureParam)), kMaterialRecordAlign);
}
