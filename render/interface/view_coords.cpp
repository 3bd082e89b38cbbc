/*
 * Projects world points to the screen and back, with fovX and fovY as full angles in radians.
 * ScreenToWorld reverses WorldToScreen when its distance is the returned z.
 */
#include "render/interface/view_coords.h"

#include <cmath>

QVVector r_WorldToScreen(const CameraView& camera, const QVVector& world) {
    const QVVector local = camera.rotation.Conjugate().RotateVector(world - camera.pos);
    if (local.z == 0.0f) return QVVector(0.5f, 0.5f, 0.0f);
    // With a 90 degree fovX the tangent is 1, so local x 1 at depth 2 gives 0.5 and a screen x of
    // 0.75.
    const float x = local.x / local.z / std::tan(camera.fovX * 0.5f);
    const float y = local.y / local.z / std::tan(camera.fovY * 0.5f);
    return QVVector((x + 1.0f) * 0.5f, 0.5f - y * 0.5f, local.z);
}

QVVector r_ScreenToWorld(const CameraView& camera, float sx, float sy, float distance) {
    const QVVector right = quat_GetRight(camera.rotation);
    const QVVector up = quat_GetUp(camera.rotation);
    const QVVector forward = quat_GetForward(camera.rotation);
    const float across = distance * std::tan(camera.fovX * 0.5f) * (2.0f * sx - 1.0f);
    const float down = distance * std::tan(camera.fovY * 0.5f) * (1.0f - 2.0f * sy);
    return camera.pos + forward * distance + right * across + up * down;
}
