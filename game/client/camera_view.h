// The camera that follows the player's own object, drawn every frame while
// the renderer is up.
#pragma once

#include <cstdint>

class CQVObject;
class IQVClient;

class CameraView {
public:
    // Puts the camera at the object's eyes (making it the first time) and,
    // while the renderer is up, draws the frame through it.
    void Follow(IQVClient& client, CQVObject* own);
    void SetRendererUp(bool up) { rendererUp_ = up; }
    // The engine removed it (a world ended): it is made again when needed.
    void Forget(const CQVObject* object);
    bool IsCamera(const CQVObject* object) const { return object && object == camera_; }
    // Frames drawn through the camera so far.
    std::uint32_t FramesDrawn() const { return framesDrawn_; }

private:
    CQVObject* camera_ = nullptr;
    bool rendererUp_ = false;
    std::uint32_t framesDrawn_ = 0;
};
