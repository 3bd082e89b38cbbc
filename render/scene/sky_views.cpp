// The sky: drawn from the sky camera through the screen area of the sky
// polygons the view can see, before the scene, and a second group of sky
// objects over it afterwards.
#include <algorithm>

#include "objects/base/qv_object.h"
#include "render/console/render_console_vars.h"
#include "render/device/clear_target.h"
#include "render/device/d3d_device.h"
#include "render/scene/portal_walk.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/scene/view_transforms.h"
#include "render/world/render_sector_node.h"
#include "render/world/render_world_data.h"
#include "world/sectors/world_sectors.h"

namespace {

// Near distance of the pre-view sky frustum only; the post-view pass keeps the near distance of
// the main view.
constexpr float kSkyNearZ = 0.01f;
// The largest finite float, used to start a rectangle inside out so that the first real bound
// replaces it.
constexpr float kNoBound = 3.4028235e38f;

// Clamps to 0..1: 1.5 gives 1 and -0.2 gives 0. A NaN fails the first comparison and also gives 0.
float Unit(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

bool IsSkyObject(const CQVObject& object) { return (object.flags2 & kFlags2SkyObject) != 0; }
bool IsSkyOnlyObject(const CQVObject& object) { return (object.flags2 & kFlags2SkyOnly) != 0; }

// Sets the device viewport, and puts the old one back at the end.
class ViewportScope {
public:
    // The rectangle holds edges (left, top, right, bottom) while the device wants an origin and a
    // size. Negative edges become 0 and crossed edges give size 0: {-5, 10, 300, 200} becomes x 0,
    // y 10, width 300, height 190. Starting from the kept viewport leaves its other fields as they
    // were.
    explicit ViewportScope(const std::int32_t rect[4]) : device_(r_GetDevice().GetDevice()) {
        if (!device_) return;
        device_->GetViewport(&kept_);
        const auto side = [](std::int32_t v) { return v > 0 ? static_cast<std::uint32_t>(v) : 0u; };
        gfx::Viewport sky = kept_;
        sky.x = side(rect[0]);
        sky.y = side(rect[1]);
        sky.width = side(rect[2]) > sky.x ? side(rect[2]) - sky.x : 0;
        sky.height = side(rect[3]) > sky.y ? side(rect[3]) - sky.y : 0;
        device_->SetViewport(&sky);
    }
    ~ViewportScope() {
        if (device_) device_->SetViewport(&kept_);
    }
    ViewportScope(const ViewportScope&) = delete;
    ViewportScope& operator=(const ViewportScope&) = delete;

private:
    gfx::IDevice* device_;
    gfx::Viewport kept_;
};

}  // namespace

// Grows one rectangle over the sky polygons of the given sectors. With no main BSP, or when no
// node adds a bound, it stays inside out, so its width and height are negative and the caller's
// size test fails.
void GetSkyScreenRect(const ViewParams& view, const std::vector<WorldSector*>& sectors, float rect[4]) {
    rect[0] = rect[1] = kNoBound;
    rect[2] = rect[3] = -kNoBound;
    const RenderBsp* const bsp = r_GetRenderWorldData().GetMainBsp();
    if (!bsp) return;
    const ViewPlane& near = view.planes[kPlaneNear];
    const float nearPlane[4] = {near.normal.x, near.normal.y, near.normal.z, near.dist};
    for (const WorldSector* sector : sectors) {
        if (sector->renderNodeIndex >= bsp->nodeCount) continue;
        bsp->nodes[sector->renderNodeIndex].AddSkyScreenBounds(nearPlane, view.worldToScreen, view.rect, rect);
    }
}

// Copies the main description, then moves the camera to the sky position and drops the sky fields,
// so the result describes a plain view without a sky of its own. An explicitList of 1 makes
// CollectVisibleObjects read the given array instead of walking the world. The array is kept by
// pointer and must outlive the sky view.
SceneDesc BuildSkyDesc(const SceneDesc& main, CQVObject* const* objects, std::int32_t objectCount) {
    SceneDesc sky = main;
    sky.clipPlane = nullptr;
    sky.skyPos = QVVector();
    sky.skyRotation = QVRotation::Identity();
    sky.skyObjects = nullptr;
    sky.skyObjectCount = 0;
    sky.explicitList = 1;
    sky.cameraPos = main.skyPos;
    sky.visibilityPoint = main.skyPos;
    sky.cameraRotation = QVRotation::Multiply(main.skyRotation, main.cameraRotation);
    sky.explicitObjects = objects;
    sky.explicitObjectCount = objectCount;
    sky.ambient[0] = Unit(g_CV_Light_SkyAmbientR.value);
    sky.ambient[1] = Unit(g_CV_Light_SkyAmbientG.value);
    sky.ambient[2] = Unit(g_CV_Light_SkyAmbientB.value);
    return sky;
}

// Returns true only if the sky was drawn. The visible sectors must be collected beforehand, since
// the screen area is found from them.
bool CSceneRenderer::RenderSkyPreView(const ViewParams& view, std::uint32_t lod) {
    if (!view.desc.skyObjects || view.desc.skyObjectCount <= 0) return false;
    float rect[4];
    GetSkyScreenRect(view, visible_.sectors, rect);
    // Written as negated comparisons so that a NaN size is rejected along with areas narrower or
    // lower than one pixel.
    if (!(rect[2] - rect[0] >= 1.0f) || !(rect[3] - rect[1] >= 1.0f)) return false;

    const ViewFrustum frustum = view.GetSubRectFrustum(kSkyNearZ, g_CV_SkyFarZ.value, rect);
    ViewParams sky;
    sky.Build(BuildSkyDesc(view.desc, view.desc.skyObjects, view.desc.skyObjectCount), frustum, rect);
    SetViewTransforms(sky);
    {
        const ViewportScope viewport(sky.intRect);
        sky_.Clear();
        CollectVisibleObjects(view.desc.cameraPos, view.desc.skyPos, sky,
                              VisLists{&sky_.sectors, &sky_.blocks, &sky_.objects}, IsSkyObject);
        RenderPasses(sky, sky_, lod);
        // The scene draws over the sky.
        ClearRenderTargetRect(nullptr, gfx::clear::ZBUFFER | gfx::clear::STENCIL, 0);
    }
    // The scene is drawn next and needs the matrices of its own view; the viewport is already
    // back, as its scope has closed.
    SetViewTransforms(view);
    sky_.Clear();
    return true;
}

// Draws over the finished scene with the full rectangle and frustum of the main view, changing
// only the far distance. It reads the same object array as the first pass, but keeps the objects
// flagged sky-only.
void CSceneRenderer::RenderSkyPostView(const ViewParams& view, std::uint32_t lod) {
    if (!view.desc.skyObjects || view.desc.skyObjectCount <= 0) return;
    ViewFrustum frustum = view.frustum;
    frustum.farZ = g_CV_SkyFarZ.value;
    ViewParams sky;
    sky.Build(BuildSkyDesc(view.desc, view.desc.skyObjects, view.desc.skyObjectCount), frustum, view.rect);
    SetViewTransforms(sky);
    // Both sky passes share sky_, and the explicit-list branch appends without emptying, so the
    // set is cleared before use and again afterwards.
    sky_.Clear();
    CollectVisibleObjects(view.desc.cameraPos, view.desc.skyPos, sky,
                          VisLists{&sky_.sectors, &sky_.blocks, &sky_.objects}, IsSkyOnlyObject);
    RenderPasses(sky, sky_, lod);
    SetViewTransforms(view);
    sky_.Clear();
}
