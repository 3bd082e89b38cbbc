/*
 * Writes parameter records into an effect, restores their defaults and rebuilds them in another
 * block. A texture record answers to exactly one of Apply and ApplyInstance, depending on whether
 * its reference is an animation, while a value record is written by Apply alone. Copies come out
 * without a value of their own, so Reset must follow CopyTo.
 */
#include "render/materials/material_params.h"

#include <new>

#include "render/effects/effect.h"
#include "render/effects/global_shader_textures.h"

static_assert(alignof(CMaterialTextureParam) <= kMaterialRecordAlign && alignof(CMaterialValueParam) <= kMaterialRecordAlign,
              "records must keep the block's alignment");

// A parameter with no texture now writes the black default.
void CMaterialTextureParam::Apply(const CRenderContext* context, CEffect& target, std::int16_t slot) {
    // An animation's texture depends on the object drawn, which is not known here; ApplyInstance
    // writes it.
    if (texture_.GetKind() == texref::ANIMATION) return;
    gfx::IBaseTexture* texture = texture_.GetTexture(context, nullptr);
    if (!texture) texture = CGlobalShaderTextures::Instance().GetBlack();
    // The value handed over is the texture pointer itself, hence its address and the size of a
    // pointer.
    target.SetMaterialParamValue(static_cast<std::uint32_t>(slot), &texture, sizeof(texture));
}

void CMaterialTextureParam::ApplyInstance(const CQVObject* object, const CRenderContext* context, CEffect& target,
                                          std::int16_t slot) {
    if (texture_.GetKind() != texref::ANIMATION) return;
    gfx::IBaseTexture* texture = texture_.GetTexture(context, object);
    if (!texture) texture = CGlobalShaderTextures::Instance().GetBlack();
    target.SetMaterialParamValue(static_cast<std::uint32_t>(slot), &texture, sizeof(texture));
}

// Also undoes a texture or render target set by name. With no file name the reference is left
// empty, and Apply then writes the black texture.
void CMaterialTextureParam::Reset() {
    if (fileName_ && *fileName_) {
        texture_.Load(fileName_);
    } else {
        texture_.Release();
    }
}

CMaterialParam* CMaterialTextureParam::CopyTo(void* place, std::ptrdiff_t shift) const {
    auto* const copy = ::new (place) CMaterialTextureParam(Definition() + shift, fileName_ + shift);
    // A new record starts at slot -1, and binding the effect the copy already has would not look
    // it up again, so the slot must be carried over.
    copy->SetSlot(GetSlot());
    return copy;
}

CMaterialValueParam::CMaterialValueParam(const std::uint8_t* definition, std::uint32_t valueSize, const void* defaultValue)
    : CMaterialParam(definition), valueSize_(valueSize), default_(defaultValue),
      current_(reinterpret_cast<std::uint8_t*>(this) + sizeof(CMaterialValueParam)) {}

void CMaterialValueParam::Apply(const CRenderContext*, CEffect& target, std::int16_t slot) {
    target.SetMaterialParamValue(static_cast<std::uint32_t>(slot), current_, valueSize_);
}

CMaterialParam* CMaterialValueParam::CopyTo(void* place, std::ptrdiff_t shift) const {
    // Only the definition and the default need the shift; the constructor derives the current
    // value's address from the new place.
    auto* const copy = ::new (place) CMaterialValueParam(Definition() + shift, valueSize_,
                                                         static_cast<const std::uint8_t*>(default_) + shift);
    copy->SetSlot(GetSlot());
    return copy;
}
