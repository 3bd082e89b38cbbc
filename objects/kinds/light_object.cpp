/*
 * Keeps a light's visibility bounds in step with its placement, type and size. A directional light
 * caches a world-space box that is recomputed when one of its inputs is set; other lights report
 * position and radius straight from their fields. Setters refresh the box before passing the
 * change on, so bounds asked for in response are the new ones.
 */
#include "objects/kinds/light_object.h"

#include <cmath>

#include "core/base/strings.h"

namespace {

// An equal name returns early and keeps the stored pointer valid. Otherwise the copy is made
// before reset drops the old text, so name may point into it.
void ReplaceName(QVOwned<char>& stored, const char* name) {
    if (name && stored && SafeStrEqualNoCase(stored.get(), name)) return;
    stored.reset(name && name[0] ? DuplicateString(name) : nullptr);
}

}  // namespace

void CLightObject::UpdateDirectionalBox(const QVVector& at, const QVRotation& rot) {
    if (!IsDirectional()) return;
    QVVector right, up, forward;
    RotationToAxes(rot, right, up, forward);
    // The box starts at the light and reaches z along forward, while x and y count in full to both
    // sides. Unrotated, with forward as +z, dims (10, 20, 100) span -10..10, -20..20 and 0..100
    // around the light.
    const float halfDepth = directionalDims.z * 0.5f;
    const QVVector centre = at + forward * halfDepth;
    // Adding the absolute reach of the three turned half-sizes on each world axis gives the
    // smallest axis-aligned box around the turned one.
    const QVVector extent{
        std::fabs(right.x) * directionalDims.x + std::fabs(up.x) * directionalDims.y + std::fabs(forward.x) * halfDepth,
        std::fabs(right.y) * directionalDims.x + std::fabs(up.y) * directionalDims.y + std::fabs(forward.y) * halfDepth,
        std::fabs(right.z) * directionalDims.x + std::fabs(up.z) * directionalDims.y + std::fabs(forward.z) * halfDepth,
    };
    directionalBoxMin = centre - extent;
    directionalBoxMax = centre + extent;
}

void CLightObject::BoundsChanged() {
    if (owner) owner->OnBoundsChanged(*this);
}

bool CLightObject::GetVisBounds(ObjectVisBounds& out) const {
    if (IsDirectional()) {
        out.values[0] = directionalBoxMin.x;
        out.values[1] = directionalBoxMin.y;
        out.values[2] = directionalBoxMin.z;
        out.values[3] = directionalBoxMax.x;
        out.values[4] = directionalBoxMax.y;
        out.values[5] = directionalBoxMax.z;
        return true;
    }
    out.values[0] = pos.x;
    out.values[1] = pos.y;
    out.values[2] = pos.z;
    out.values[3] = lightRadius;
    return false;
}

void CLightObject::SetPos(const QVVector& newPos) {
    // The pos field still holds the old position here, so the new one is passed in.
    UpdateDirectionalBox(newPos, rotation);
    CQVObject::SetPos(newPos);
}

void CLightObject::SetRotation(const QVRotation& newRotation) {
    UpdateDirectionalBox(pos, newRotation);
    CQVObject::SetRotation(newRotation);
    if (IsDirectional()) BoundsChanged();
}

void CLightObject::SetRotationNoNotify(const QVRotation& newRotation) {
    UpdateDirectionalBox(pos, newRotation);
    CQVObject::SetRotationNoNotify(newRotation);
    if (IsDirectional()) BoundsChanged();
}

void CLightObject::SetPosRot(const QVRigidTransform& transform) {
    UpdateDirectionalBox(transform.pos, transform.rot);
    CQVObject::SetPosRot(transform);
}

void CLightObject::SetLightRadius(float radius) {
    lightRadius = radius;
    if (!IsDirectional()) BoundsChanged();
}

void CLightObject::SetLightType(std::uint8_t type) {
    if (type == lightType) return;
    lightType = type;
    UpdateDirectionalBox(pos, rotation);
    BoundsChanged();
}

void CLightObject::SetDirectionalDims(const QVVector& dims) {
    directionalDims = dims;
    UpdateDirectionalBox(pos, rotation);
    if (IsDirectional()) BoundsChanged();
}

void CLightObject::SetLightTexture(const char* name) { ReplaceName(lightTextureName, name); }

void CLightObject::SetAttenuationTexture(const char* name) { ReplaceName(attenuationTextureName, name); }
