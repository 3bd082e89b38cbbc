// Global shader parameters: values the engine computes (transforms, light
// data, times, screen textures) that reach every effect using them by name
// and type. Each parameter registers itself at the head of one process-wide
// list; an effect's build binds the ones it names. A value set while the
// parameter is not bound in the active effect waits, marked dirty; each
// effect's Begin writes every value it uses and does not hold yet.
#pragma once

#include <cstdint>
#include <string>

#include "render/effects/shader_param_type.h"

class CShaderParam {
public:
    virtual ~CShaderParam();
    CShaderParam(const CShaderParam&) = delete;
    CShaderParam& operator=(const CShaderParam&) = delete;

    const char* GetName() const { return name_.c_str(); }
    ShaderParamType GetType() const { return type_; }
    const void* GetData() const { return data_; }
    std::uint32_t GetSize() const { return size_; }
    bool IsDirty() const { return dirty_; }
    void ClearDirty() { dirty_ = false; }
    // Index in the active effect's global table; -1 when not bound.
    std::int16_t GetEffectIndex() const { return effectIndex_; }
    void SetEffectIndex(std::int16_t index) { effectIndex_ = index; }
    bool IsBound() const { return effectIndex_ != -1; }

    // Writes the value into the active effect when bound, else marks it dirty.
    void Apply();
    // New at every Apply: an effect compares it with the one it last
    // received, since effects that do not share the value each need their own write.
    std::uint64_t GetVersion() const { return version_; }

    CShaderParam* GetNext() const { return next_; }
    static CShaderParam* GetFirst();

protected:
    // The value lives in the derived object (data, size bytes).
    CShaderParam(const char* name, ShaderParamType type, std::uint32_t size, void* data);

private:
    bool dirty_ = true;
    std::uint64_t version_;
    std::string name_;
    ShaderParamType type_;
    std::int16_t effectIndex_ = -1;
    void* data_;
    std::uint32_t size_;
    CShaderParam* next_ = nullptr;
    CShaderParam* prev_ = nullptr;
};

// A parameter holding one value of T inline.
template <typename T, ShaderParamType Type>
class CShaderParamOf final : public CShaderParam {
public:
    explicit CShaderParamOf(const char* name) : CShaderParam(name, Type, sizeof(T), &value_) {}
    CShaderParamOf& operator=(const T& value) {
        value_ = value;
        Apply();
        return *this;
    }
    const T& Get() const { return value_; }

private:
    T value_{};
};

// The most recently registered parameter with exactly this type and name
// (letter case counts); null when none.
CShaderParam* r_FindShaderParam(ShaderParamType type, const char* name);
