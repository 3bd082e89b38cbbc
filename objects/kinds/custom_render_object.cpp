/*
 * Answers visibility queries with a box or a sphere, whichever was set last, placed at the
 * object's current position. The shape is kept as offsets, so a move needs no change to it.
 */
#include "objects/kinds/custom_render_object.h"

bool CCustomRenderObject::GetVisBounds(ObjectVisBounds& out) const {
    if (boundsKind == kCustomBoundsBox) {
        const QVVector lo = pos + visBoxMin;
        const QVVector hi = pos + visBoxMax;
        out.values[0] = lo.x;
        out.values[1] = lo.y;
        out.values[2] = lo.z;
        out.values[3] = hi.x;
        out.values[4] = hi.y;
        out.values[5] = hi.z;
        return true;
    }
    const QVVector centre = pos + sphereOffset;
    out.values[0] = centre.x;
    out.values[1] = centre.y;
    out.values[2] = centre.z;
    out.values[3] = sphereRadius;
    return false;
}

void CCustomRenderObject::SetVisBoundingBox(const QVVector& boxMin, const QVVector& boxMax) {
    boundsKind = kCustomBoundsBox;
    visBoxMin = boxMin;
    visBoxMax = boxMax;
    // The owner is told last, so bounds it reads back during the call are already the new ones.
    if (owner) owner->OnBoundsChanged(*this);
}

void CCustomRenderObject::SetVisBoundingSphere(const QVVector& centre, float radius) {
    boundsKind = kCustomBoundsSphere;
    sphereOffset = centre;
    sphereRadius = radius;
    if (owner) owner->OnBoundsChanged(*this);
}
