/*
 * Keeps one engine camera object on the player's object and draws the world through it. Each call
 * reads the followed object's place and facing, makes the camera if there is none, moves it, and
 * then draws if the renderer is up. The camera pointer is kept between calls, so removal by the
 * engine must be reported through Forget before the next Follow.
 */
#include "game/client/camera_view.h"

#include <cmath>

#include "qv_client.h"
#include "qv_object_create_info.h"
#include "qv_renderer.h"

namespace {

constexpr std::uint16_t kObjectTypeCamera = 4;
// Above the centre of the player's box, near its top.
constexpr float kEyeHeight = 20.0f;
constexpr float kFovX = 1.5707964f;  // 90 degrees

CQVObject* MakeCamera(IQVClient& client, const QVVector& at) {
    if (!client.CreateObject) return nullptr;
    ObjectCreateInfo info;
    info.objectType = kObjectTypeCamera;
    info.pos = at;
    return client.CreateObject(&info);
}

// The whole screen, its height seen through the field of view its width
// leaves.
void FitToScreen(IQVClient& client, CQVObject* camera) {
    RenderMode mode{};
    // Either side being zero would spoil the division below, so the camera then keeps the rect and
    // angles it was created with.
    if (!client.GetRenderMode || client.GetRenderMode(&mode) != QV_OK || !mode.ScreenWidth || !mode.ScreenHeight) {
        return;
    }
    if (client.SetCameraRect) {
        const float rect[4] = {0.0f, 0.0f, static_cast<float>(mode.ScreenWidth), static_cast<float>(mode.ScreenHeight)};
        client.SetCameraRect(camera, rect);
    }
    if (client.SetCameraFOV) {
        // On a 1920 x 1080 screen the ratio is 0.5625 and tan(45 degrees) is 1, so the height
        // angle is 2 * atan(0.5625), about 58.7 degrees.
        const float aspect = static_cast<float>(mode.ScreenHeight) / static_cast<float>(mode.ScreenWidth);
        client.SetCameraFOV(camera, kFovX, 2.0f * std::atan(std::tan(kFovX * 0.5f) * aspect));
    }
}

}  // namespace

void CameraView::Follow(IQVClient& client, CQVObject* own) {
    QVVector at;
    QVRotation facing;
    if (!own || client.GetObjectPos(own, &at) != QV_OK || client.GetObjectRotation(own, &facing) != QV_OK) return;
    at.y += kEyeHeight;
    if (!camera_) {
        camera_ = MakeCamera(client, at);
        if (!camera_) return;
        FitToScreen(client, camera_);
    }
    client.SetObjectPos(camera_, &at);
    client.SetObjectRotation(camera_, &facing);
    IQVRenderer* const renderer = rendererUp_ ? client.GetRenderer() : nullptr;
    if (!renderer || renderer->Start3D() != QV_OK) return;
    const bool drawn = renderer->RenderCameraDefault(camera_) == QV_OK;
    // Closes the Start3D above even when the camera failed to render; such a frame is still
    // flipped but not counted.
    renderer->End3D();
    if (renderer->FlipScreen() == QV_OK && drawn) ++framesDrawn_;
}

void CameraView::Forget(const CQVObject* object) {
    if (object && object == camera_) camera_ = nullptr;
}
