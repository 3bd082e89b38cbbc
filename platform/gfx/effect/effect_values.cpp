/*
 * Stores parameter values as raw bytes and keeps the reference counts of those that hold a texture
 * pointer. EffectPool hands out one ParameterValue per name through shared pointers, so a Set
 * through one holder is seen by the others. After a device loss, ReleaseDefaultPoolTexture drops
 * just the textures InDefaultPool finds.
 */
#include "platform/gfx/effect/effect_values.h"

#include <cstring>

namespace gfx::fx {

namespace {

bool InDefaultPool(IBaseTexture* texture) {
    SurfaceDesc surface;
    VolumeDesc volume;
    switch (texture->GetType()) {
        case RTYPE_TEXTURE:
            // Level 0 speaks for the whole texture, and a failed query counts as not being in the
            // default pool.
            return Succeeded(static_cast<ITexture*>(texture)->GetLevelDesc(0, &surface)) && surface.pool == POOL_DEFAULT;
        case RTYPE_CUBETEXTURE:
            return Succeeded(static_cast<ICubeTexture*>(texture)->GetLevelDesc(0, &surface)) && surface.pool == POOL_DEFAULT;
        case RTYPE_VOLUMETEXTURE:
            return Succeeded(static_cast<IVolumeTexture*>(texture)->GetLevelDesc(0, &volume)) && volume.pool == POOL_DEFAULT;
        default:
            return false;
    }
}

}  // namespace

ParameterValue::ParameterValue(const Parameter& parameter)
    : texture_(parameter.parameterClass == PC_OBJECT && IsTextureType(parameter.type)), bytes_(parameter.initial) {
    bytes_.resize(ValueBytes(parameter), 0);
    // Initial bytes are no live pointer; uncleared, Texture() would hand them out and the
    // destructor would call Release on them.
    if (texture_) std::memset(bytes_.data(), 0, bytes_.size());
}

ParameterValue::~ParameterValue() {
    if (IBaseTexture* const texture = Texture()) texture->Release();
}

IBaseTexture* ParameterValue::Texture() const {
    if (!texture_) return nullptr;
    IBaseTexture* texture = nullptr;
    // Copied out because the bytes are no pointer object; the caller gets no reference of its own.
    std::memcpy(&texture, bytes_.data(), sizeof(texture));
    return texture;
}

bool ParameterValue::Set(const void* data, std::uint32_t bytes) {
    // A shorter write keeps the remaining bytes: 4 bytes into a 16-byte value change only its
    // first quarter.
    if (!data || bytes == 0 || bytes > bytes_.size()) return false;
    if (!texture_) {
        std::memcpy(bytes_.data(), data, bytes);
        return true;
    }
    if (bytes != sizeof(IBaseTexture*)) return false;
    IBaseTexture* texture = nullptr;
    std::memcpy(&texture, data, sizeof(texture));
    IBaseTexture* const old = Texture();
    // AddRef comes before Release so that setting the texture already held cannot drop its last
    // reference in between.
    if (texture) texture->AddRef();
    if (old) old->Release();
    std::memcpy(bytes_.data(), &texture, sizeof(texture));
    return true;
}

void ParameterValue::ReleaseDefaultPoolTexture() {
    IBaseTexture* const texture = Texture();
    if (!texture || !InDefaultPool(texture)) return;
    texture->Release();
    // Cleared so that the destructor or a later Set does not release the texture a second time.
    std::memset(bytes_.data(), 0, bytes_.size());
}

bool SameDescription(const Parameter& a, const Parameter& b) {
    return a.parameterClass == b.parameterClass && a.type == b.type && a.rows == b.rows && a.columns == b.columns &&
           a.elements == b.elements;
}

std::shared_ptr<ParameterValue> EffectPool::Share(const Parameter& parameter) {
    const auto found = entries_.find(parameter.name);
    if (found != entries_.end()) {
        // A later effect gets the value as it now stands; its own initial value is not applied.
        return SameDescription(found->second.description, parameter) ? found->second.value : nullptr;
    }
    Entry entry;
    entry.description.name = parameter.name;
    entry.description.parameterClass = parameter.parameterClass;
    entry.description.type = parameter.type;
    entry.description.rows = parameter.rows;
    entry.description.columns = parameter.columns;
    entry.description.elements = parameter.elements;
    entry.value = std::make_shared<ParameterValue>(parameter);
    std::shared_ptr<ParameterValue> value = entry.value;
    entries_.emplace(parameter.name, std::move(entry));
    return value;
}

void EffectPool::ReleaseDefaultPoolTextures() {
    for (auto& entry : entries_) entry.second.value->ReleaseDefaultPoolTexture();
}

}  // namespace gfx::fx
