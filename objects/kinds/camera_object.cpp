/*
 * Sets a camera's screen rectangle from sides given in either order, starting with the full range
 * from 0 to 1.
 */
#include "objects/kinds/camera_object.h"

#include <algorithm>
#include <cmath>

CCameraObject::CCameraObject() : CQVObject(OBJTYPE_CAMERA) { SetRect(0.0f, 0.0f, 1.0f, 1.0f); }

bool CCameraObject::SetRect(float newLeft, float newTop, float newRight, float newBottom) {
    // The clamp below would keep a NaN, and the renderer sizes its viewport
    // from these.
    for (const float side : {newLeft, newTop, newRight, newBottom}) {
        if (!std::isfinite(side)) return false;
    }
    newLeft = std::clamp(newLeft, 0.0f, 1.0f);
    newTop = std::clamp(newTop, 0.0f, 1.0f);
    newRight = std::clamp(newRight, 0.0f, 1.0f);
    newBottom = std::clamp(newBottom, 0.0f, 1.0f);
    // Swapped sides are put right: left 0.8 and right 0.2 are stored as 0.2 and 0.8, while equal
    // sides leave zero width.
    left = std::min(newLeft, newRight);
    right = std::max(newLeft, newRight);
    top = std::min(newTop, newBottom);
    bottom = std::max(newTop, newBottom);
    return true;
}
