// The light: colours, textures by name and, for a directional light, the box
// its reach fills.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "objects/base/qv_object.h"

inline constexpr std::uint8_t kLightTypeDirectional = 3;
inline constexpr float kLightDefaultSpotAngle = 1.5707963705062866f;  // pi / 2

class CLightObject final : public CQVObject {
public:
    CLightObject() : CQVObject(OBJTYPE_LIGHT) {}

    // Directional: the box, true; otherwise the position and radius, false.
    bool GetVisBounds(ObjectVisBounds& out) const override;
    void SetPos(const QVVector& pos) override;
    void SetRotation(const QVRotation& rotation) override;
    void SetRotationNoNotify(const QVRotation& rotation) override;
    void SetPosRot(const QVRigidTransform& transform) override;

    void SetLightRadius(float radius);
    void SetLightType(std::uint8_t type);
    void SetDirectionalDims(const QVVector& dims);
    // The same name in any letter case keeps the stored copy; null or ""
    // drops it.
    void SetLightTexture(const char* name);
    void SetAttenuationTexture(const char* name);
    // "" when no name is set.
    const char* GetLightTexture() const { return lightTextureName ? lightTextureName.get() : ""; }
    const char* GetAttenuationTexture() const { return attenuationTextureName ? attenuationTextureName.get() : ""; }
    void SetSpotThirdValue(float value) { spotThird = value < 0.0f ? 0.0f : value; }

    bool IsDirectional() const { return lightType == kLightTypeDirectional; }

    float intensityScale = 1.0f;
    void* lightTextureHandle = nullptr;        // the renderer's
    void* attenuationTextureHandle = nullptr;  // the renderer's
    float spotAngleX = kLightDefaultSpotAngle;
    float spotAngleY = kLightDefaultSpotAngle;
    float fadeDistances[2] = {};
    float spotThird = 0.0f;
    std::uint8_t translucentColour[3] = {255, 255, 255};
    std::uint8_t specularColour[3] = {255, 255, 255};
    std::uint8_t detailSettings[3] = {};
    std::uint8_t lightType = 0;
    QVVector directionalDims;
    QVVector directionalBoxMin;
    QVVector directionalBoxMax;
    float lightRadius = 0.0f;
    QVOwned<char> lightTextureName;
    QVOwned<char> attenuationTextureName;

private:
    // For a directional light, from the given placement.
    void UpdateDirectionalBox(const QVVector& at, const QVRotation& rotation);
    void BoundsChanged();
};
