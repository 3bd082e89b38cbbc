// The device state both backends keep: render and sampler states with their
// defaults (read back by Get calls), transforms, clip planes, viewport and
// scissor.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "platform/gfx/gfx_records.h"

namespace gfx {

bool IsValidRenderState(std::uint32_t state);
std::uint32_t DefaultRenderState(std::uint32_t state);
bool IsValidSamplerState(std::uint32_t state);
std::uint32_t DefaultSamplerState(std::uint32_t state);

// Sizes clipPlanes_, so valid plane indices are 0 to 5.
inline constexpr std::uint32_t kMaxClipPlanes = 6;
inline constexpr std::uint32_t kMaxRenderTargets = 1;
inline constexpr std::uint32_t kMaxStreams = 16;
// Counted in registers of four floats, not in single floats.
inline constexpr std::uint32_t kMaxShaderConstants = 256;

// Plain storage with validation; it keeps no record of what changed, so an owner that caches
// derived state must track that itself, as GLDevice does with its dirty flags.
class StateStore {
public:
    StateStore() { ResetToDefaults(); }
    void ResetToDefaults();

    Result SetRenderState(std::uint32_t state, std::uint32_t value);
    Result GetRenderState(std::uint32_t state, std::uint32_t* value) const;
    // Returns 0 for a number past the array, but does not ask whether the state is valid.
    std::uint32_t RenderState(std::uint32_t state) const { return state < renderStates_.size() ? renderStates_[state] : 0; }
    Result SetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t value);
    Result GetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t* value) const;
    // Unlike GetSamplerState this checks neither index, so both must already be in range.
    std::uint32_t SamplerValue(std::uint32_t sampler, std::uint32_t state) const { return samplers_[sampler][state]; }
    Result SetTransform(std::uint32_t state, const Matrix* matrix);
    Result GetTransform(std::uint32_t state, Matrix* matrix) const;
    Result SetClipPlane(std::uint32_t index, const float* plane);
    Result GetClipPlane(std::uint32_t index, float* plane) const;
    // Points at four floats inside the store, so later SetClipPlane calls show through it.
    const float* ClipPlane(std::uint32_t index) const { return clipPlanes_[index].data(); }

    // Public and unchecked: whoever writes it validates first.
    Viewport viewport;
    Rect scissor;

private:
    std::array<std::uint32_t, kRenderStateCount> renderStates_{};
    std::array<std::array<std::uint32_t, kSamplerStateCount>, kSamplerCount> samplers_{};
    // Holds only transforms that were set since the last reset.
    std::map<std::uint32_t, Matrix> transforms_;
    std::array<std::array<float, 4>, kMaxClipPlanes> clipPlanes_{};
};

}  // namespace gfx
