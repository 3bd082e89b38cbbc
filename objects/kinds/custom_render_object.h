// The custom-render object: the game draws it through its own callbacks; the
// engine keeps the bounds its visibility is tested with.
#pragma once

#include <cstdint>

#include "objects/base/qv_object.h"
#include "qv_custom_render.h"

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

    // Set by the custom-render interface.
    QVCustomRenderVisibleFn visibleTestCallback = nullptr;
    QVCustomRenderFn renderCallback = nullptr;
    void* callbackUser = nullptr;
    CMaterial* material = nullptr;  // one use held
    std::int32_t renderingSpace = 0;
    std::uint8_t boundsKind = kCustomBoundsSphere;
    QVVector sphereOffset;
    float sphereRadius = 0.0f;
    QVVector visBoxMin;
    QVVector visBoxMax;
};
