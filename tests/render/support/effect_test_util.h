// Effects from small texts for the effect tests: an include handler over a
// table of named texts that counts what it opened and closed, creation that
// hands back the error text, and the pixel-space matrix the pixel tests
// place vertices with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/gfx_effect.h"

namespace effect_test {

class TableInclude final : public gfx::IInclude {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
    int open = 0;

    gfx::Result Open(gfx::IncludeType, const char* name, const void*, const void** data, std::uint32_t* bytes) override {
        opened.emplace_back(name);
        const auto found = files.find(name);
        if (found == files.end()) return gfx::ERR_FAIL;
        *data = found->second.data();
        *bytes = static_cast<std::uint32_t>(found->second.size());
        ++open;
        return gfx::OK;
    }
    gfx::Result Close(const void*) override {
        --open;
        return gfx::OK;
    }
};

// The effect, or null with the error text.
inline gfx::IEffect* Make(gfx::IDevice* device, const std::string& text, gfx::IEffectPool* pool = nullptr,
                          gfx::IInclude* include = nullptr, std::string* error = nullptr) {
    gfx::IEffect* effect = nullptr;
    gfx::IBuffer* errors = nullptr;
    const gfx::Result result = gfx::CreateEffect(device, text.data(), static_cast<std::uint32_t>(text.size()), include,
                                                 gfx::FX_NOT_CLONEABLE, pool, &effect, &errors);
    if (error) *error = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    if (errors) errors->Release();
    if (gfx::Failed(result)) return nullptr;
    return effect;
}

inline gfx::IEffect* MakeFromBytes(gfx::IDevice* device, const std::vector<std::uint8_t>& bytes, gfx::IEffectPool* pool,
                                   std::string* error) {
    gfx::IEffect* effect = nullptr;
    gfx::IBuffer* errors = nullptr;
    const gfx::Result result = gfx::CreateEffect(device, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr,
                                                 gfx::FX_NOT_CLONEABLE, pool, &effect, &errors);
    if (error) *error = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    if (errors) errors->Release();
    return gfx::Failed(result) ? nullptr : effect;
}

// Pixels of a w x h viewport to clip space, as the engine stores matrices:
// rows, for column vectors, the translation in the last column.
struct Matrix {
    float m[4][4];
};
inline Matrix PixelsToClip(float width, float height, float moveX = 0, float moveY = 0) {
    return Matrix{{{2 / width, 0, 0, -1 + 2 * moveX / width},
                   {0, -2 / height, 0, 1 - 2 * moveY / height},
                   {0, 0, 1, 0},
                   {0, 0, 0, 1}}};
}

inline gfx::Result Set(gfx::IEffect* effect, const char* name, const void* data, std::uint32_t bytes) {
    return effect->SetValue(effect->GetParameterByName(nullptr, name), data, bytes);
}

}  // namespace effect_test
