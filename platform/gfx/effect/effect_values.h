// Where the values of effect parameters live: each effect keeps its own, and
// a pool keeps one value per shared parameter (by name and description) for
// every effect made with it. A texture value is an IBaseTexture pointer that
// holds a reference while it is stored.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/compiler/fx_model.h"
#include "platform/gfx/gfx_owned.h"

namespace gfx::fx {

class ParameterValue {
public:
    explicit ParameterValue(const Parameter& parameter);
    ~ParameterValue();
    ParameterValue(const ParameterValue&) = delete;
    ParameterValue& operator=(const ParameterValue&) = delete;

    // The first `bytes` bytes of the value; a texture takes exactly one pointer.
    bool Set(const void* data, std::uint32_t bytes);
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    IBaseTexture* Texture() const;
    // A lost device takes its default-pool objects; the value lets go of one.
    void ReleaseDefaultPoolTexture();

private:
    bool texture_;
    std::vector<std::uint8_t> bytes_;
};

// Same class, type, rows, columns and elements.
bool SameDescription(const Parameter& a, const Parameter& b);

class EffectPool final : public CountedObject<IEffectPool> {
public:
    // The shared value of the parameter, made from its initial value when the
    // name is new; null when the name is held with another description.
    std::shared_ptr<ParameterValue> Share(const Parameter& parameter);
    void ReleaseDefaultPoolTextures();

private:
    struct Entry {
        Parameter description;
        std::shared_ptr<ParameterValue> value;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace gfx::fx
