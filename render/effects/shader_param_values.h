// The typed global shader parameters: each holds its value inline and
// applies it (writes it into the active effect, or marks it dirty) when it
// is assigned. The arrays of lights and of skinning matrices can be written
// element by element inside a batch, so the effect receives them once.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "render/effects/shader_param.h"

using ShaderFloat2 = std::array<float, 2>;
using ShaderFloat3 = std::array<float, 3>;
using ShaderFloat4 = std::array<float, 4>;
// Row-major, as the effects declare them.
using ShaderMatrix4x4 = std::array<float, 16>;
using ShaderMatrix3x4 = std::array<float, 12>;

// A texture pointer; the effect receives the pointer itself, so the value is
// as wide as a pointer.
class CTextureShaderParam final : public CShaderParam {
public:
    explicit CTextureShaderParam(const char* name)
        : CShaderParam(name, SPT_TEXTURE, sizeof(texture_), &texture_) {}
    // Stores the texture (null included) and applies it.
    void Set(gfx::IBaseTexture* texture) {
        texture_ = texture;
        Apply();
    }
    gfx::IBaseTexture* Get() const { return texture_; }

private:
    gfx::IBaseTexture* texture_ = nullptr;
};

// N values of T written to the effect as one block. While a batch is open,
// element writes only store; closing the outermost batch applies once.
template <typename T, std::uint32_t N, ShaderParamType Type>
class CShaderParamArray final : public CShaderParam {
public:
    explicit CShaderParamArray(const char* name) : CShaderParam(name, Type, sizeof(values_), &values_) {}

    CShaderParamArray& operator=(const std::array<T, N>& values) {
        values_ = values;
        Apply();
        return *this;
    }
    // Out-of-range indexes are ignored.
    void SetElement(std::uint32_t index, const T& value) {
        if (index >= N) return;
        values_[index] = value;
        if (batch_ == 0) Apply();
    }
    const T& GetElement(std::uint32_t index) const { return values_[index < N ? index : N - 1]; }
    const std::array<T, N>& Get() const { return values_; }

    void BeginBatch() { ++batch_; }
    // An end without a begin does nothing.
    void EndBatch() {
        if (batch_ == 0) return;
        if (--batch_ == 0) Apply();
    }
    std::uint32_t GetBatchDepth() const { return batch_; }

private:
    std::array<T, N> values_{};
    std::uint32_t batch_ = 0;
};
