// The sample world drawn by the whole renderer on the headless GL device:
// the renderer started on llvmpipe, a 160 x 100 target with a depth-stencil
// surface and a depth texture, the content archive mounted,
// "worlds\sample.WorldClient00p" loaded through the client world part, the
// sample model posed with its hat, a fog box, and the world's light as a
// shadow-casting point light. Views go through the renderer interface and
// the target is read back. Plain C++ so benchmarks can use it too; the
// gtest fixture over it is `sample_scene::SampleSceneTest`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qv_math_vector.h"
#include "qv_math_rotation.h"
#include "platform/window/fake_window.h"
#include "render/device/shell_factory.h"

class CCameraObject;
class CLightObject;
class CMaterial;
class CModelInstance;
class CQVObject;
class CRenderTarget;
class ObjectMgr;
struct CClientObjData;
namespace gfx {
class IDevice;
}

namespace sample_scene {

inline constexpr std::uint32_t kWidth = 160, kHeight = 100;
// Colour, depth-stencil surface and depth texture (the fog depth pass).
inline constexpr std::uint32_t kTargetFlags = 0x4 | 0x20;
inline constexpr std::uint32_t kBackground = 0xFF102030u;

// The world's light: "light -400 140 -470 1000 1 0.9 0.8", low over the
// steps so they, the ledge and the model throw long shadows on the floor,
// and reaching far enough to light the doorway.
inline const QVVector kLightPos{-400, 140, -470};
inline constexpr float kLightRadius = 1000;
// Where the model stands, in the south room under the light, and the fog box
// in the north room.
inline const QVVector kModelPos{-120, 0, -120};
inline const QVVector kFogPos{300, 0, 380};
// The fixed pose: this far into the model's "idle" animation.
inline constexpr std::uint32_t kPoseMilliseconds = 500;

struct Camera {
    QVVector pos;
    // Yaw about +y in radians (0 looks along +z), then pitch (positive down).
    float yaw = 0;
    float pitch = 0;
    float fov = 1.5707963f;
};

// Rows from the top, 0xAARRGGBB.
struct Pixels {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

class SampleScene {
public:
    SampleScene();
    ~SampleScene();
    SampleScene(const SampleScene&) = delete;
    SampleScene& operator=(const SampleScene&) = delete;

    // Everything above; false with the first step that failed in `error`.
    // Stop undoes whatever part of it was done.
    bool Start(std::string& error);
    void Stop();
    // Where Start gets the renderer's shell (the headless GL shell unless
    // set); for a recorder or another backend underneath.
    void SetShellFactory(GfxShellFactory factory) { shellFactory_ = factory; }

    // Start3D, the target cleared, RenderCamera, End3D. `style` null is
    // full lighting; `toScreen` draws into the top-left 160 x 100 pixels of
    // the default target instead (its back buffer is the device's smallest
    // mode, 640 x 480 on the headless device).
    bool Render(const Camera& camera, const char* style = nullptr, bool toScreen = false);
    // The target (or the back buffer) read back with GetRenderTargetData.
    Pixels ReadBack(bool fromScreen = false) const;
    // The target's depth texture as the fog depth pass left it.
    Pixels ReadDepthTexture() const;
    // Where a world point lands in the target, in pixels, for the camera.
    QVVector Project(const Camera& camera, const QVVector& world);

    gfx::IDevice* Device() const;
    CRenderTarget* Target() const { return target_; }
    CModelInstance* Model() const { return model_; }
    CModelInstance* FogBox() const { return fog_; }
    CLightObject* Light() const { return light_; }
    // Objects whose links follow a move: call after changing a position.
    void Relink(CQVObject& object);
    void Console(const char* line);

private:
    void Place(const Camera& camera);
    bool StartRenderer(std::string& error);
    bool LoadWorld(std::string& error);
    bool MakeObjects(std::string& error);
    CQVObject* Create(std::uint32_t type, const char* fileName, const QVVector& pos, std::string& error);
    bool BindModel(CModelInstance& instance, const char* fileName, std::string& error);
    bool SetMaterial(CModelInstance& instance, std::uint32_t slot, const char* name, std::string& error);

    FakeWindowBackend window_;
    GfxShellFactory shellFactory_ = nullptr;
    bool console_ = false, renderer_ = false, physics_ = false, world_ = false, archive_ = false;
    CRenderTarget* target_ = nullptr;
    std::unique_ptr<ObjectMgr> objects_;
    std::vector<std::unique_ptr<CClientObjData>> records_;
    std::vector<CQVObject*> made_;
    std::vector<CMaterial*> materials_;
    CModelInstance* model_ = nullptr;
    CModelInstance* fog_ = nullptr;
    CLightObject* light_ = nullptr;
    std::unique_ptr<CCameraObject> camera_;
    void* savedReader_ = nullptr;
    void* savedMaker_ = nullptr;
};

}  // namespace sample_scene

#include <gtest/gtest.h>

namespace sample_scene {

// The scene started for each test and stopped after it.
class SampleSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(scene_.Start(error)) << error;
    }
    void TearDown() override { scene_.Stop(); }

    SampleScene scene_;
};

}  // namespace sample_scene
