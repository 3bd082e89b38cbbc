// The effect runtime over any device: an effect made from the effect model,
// its values in the packed layout (shared ones in the pool), each pass's
// shaders made from their GLSL, and Begin/BeginPass/CommitChanges/EndPass/
// End as the framework the renderer was written for does them: a pass sets
// its render and sampler states, binds the textures its samplers name, sets
// its shaders and fills their constant blocks; Begin with flags 0 saves what
// any pass of the technique sets and End puts it back.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/compiler/fx_model.h"

namespace gfx::fx {

struct EffectOptions {
    // Each call of the effect with its result (the recording backend logs
    // them); may be empty.
    std::function<Result(Result, const std::string&)> trace;
    // A pass draws only with both shaders made (no fixed function).
    bool shadersRequired = false;
};

// An effect on the device; ERR_FAIL with the reason in *errors when a shared
// parameter differs from the pool's or a constant block cannot be filled.
// A shader the device refuses leaves its pass invalid, not the effect.
Result CreateEffectObject(IDevice* device, std::shared_ptr<const EffectModel> model, IEffectPool* pool,
                          const EffectOptions& options, IEffect** effect, IBuffer** errors);

// Error text into a buffer of the caller's (with a terminator).
void SetErrors(IBuffer** errors, const std::string& text);

}  // namespace gfx::fx
