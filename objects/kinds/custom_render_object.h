// The custom-render object: the game draws it through its own callbacks; the
// engine keeps the bounds its visibility is tested with.
#pragma once

#include <cstdint>

#include "objects/base/qv_object.h"

class CMaterial;

// Asked before a custom-render object is listed for a view; false hides it.
using CustomRenderVisibleFn = bool (*)(const QVVector* cameraPos, const QVVector* skyCameraPos, void* user);

inline constexpr std::uint8_t kCustomBoundsSphere = 0;
inline constexpr std::uint8_t kCustomBoundsBox = 1;

class CCustomRenderObject final : public CQVObject {
public:
    CCustomRenderObject() : CQVObject(OBJTYPE_CUSTOMRENDER) {}

    // Box: position + min .. position + max, true; sphere: centre and radius, false.
    bool GetVisBounds(ObjectVisBounds& out) const override;

    // Both tell the owner the bounds changed. Relative to the position.
    void SetVisBoundingBox(const QVVector& boxMin, const QVVector& boxMax);
    void SetVisBoundingSphere(const QVVector& centre, float radius);

    // Set by the custom-render interface; their signatures are the renderer's.
    void* visibleTestCallback = nullptr;
    void* renderCallback = nullptr;
    void* callbackUser = nullptr;
    CMaterial* material = nullptr;
    std::uint8_t renderingSpace = 0;
    std::uint8_t boundsKind = kCustomBoundsSphere;
    QVVector sphereOffset;
    float sphereRadius = 0.0f;
    QVVector visBoxMin;
    QVVector visBoxMax;
};
