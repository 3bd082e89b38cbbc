// The frame: 3D levels, present, the views and the coordinate conversions.
#include <algorithm>
#include <cmath>

#include "core/errors/error_report.h"
#include "objects/kinds/camera_object.h"
#include "qv_client.h"
#include "render/console/render_console_vars.h"
#include "render/device/clear_target.h"
#include "render/device/d3d_device.h"
#include "render/effects/technique_table.h"
#include "render/interface/renderer_interface.h"
#include "render/interface/view_coords.h"
#include "render/render_bridge.h"
#include "render/scene/depth_bias.h"
#include "render/scene/gamma.h"
#include "render/scene/render_scene.h"
#include "render/scene/render_stats.h"
#include "render/startup/render_entries.h"
#include "render/startup/render_steps.h"
#include "render/targets/render_target.h"

QV_HOLDER(IQVClient, g_pClient, kQVClientName, kQVClientVersion);

namespace {

CQVRenderer g_renderer;
QV_REGISTER_IMPL(g_renderer, kQVRendererName, kQVRendererVersion);

// The bridge pointer is tested before its flag. Render relies on this check when it later uses
// g_pRenderBridge without another null test.
bool IsUp() { return g_pRenderBridge && g_pRenderBridge->RendererUp; }

QVResult Report(QVResult code, const char* operation, std::int32_t level = kReportFailure) {
    return sys_ReportError(level, code, operation, " ");
}

// NaN needs its own case because std::clamp would return it unchanged.
float Clamp01(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

// A normalised edge in pixels, kept inside the target.
std::int32_t ToPixels(float edge, std::uint32_t size) {
    // Rounds to the nearest pixel: 0.5 of 1025 gives 513. Two views that share an edge value get
    // the same pixel for it, so they meet without gap or overlap.
    return static_cast<std::int32_t>(Clamp01(edge) * static_cast<float>(size) + 0.5f);
}

// The type is checked before the cast, so null and other kinds of object both come out as null.
const CCameraObject* AsCamera(const CQVObject* object) {
    return object && object->GetType() == OBJTYPE_CAMERA ? static_cast<const CCameraObject*>(object) : nullptr;
}

CameraView ViewOf(const CCameraObject& camera) {
    return CameraView{camera.pos, camera.rotation, camera.fovX, camera.fovY};
}

}  // namespace

CQVRenderer& r_GetRendererInterface() { return g_renderer; }

// Reads 0 as long as no client is there.
double r_GetClientTime() { return g_pClient ? g_pClient->GetTime() : 0.0; }

// Asks for the target manager while this object is still being built. A static created during that
// call is destroyed after this one, so the Release in the destructor comes before its end.
CQVRenderer::CQVRenderer() { CRenderTargetMgr::Get(); }

CQVRenderer::~CQVRenderer() { ForgetTarget(); }

// Gives back the reference held on target_. The face goes with the target, so it returns to 0, and
// a second call does nothing.
void CQVRenderer::ForgetTarget() {
    if (target_) target_->Release();
    target_ = nullptr;
    face_ = 0;
}

// Resets only the state kept here. A scene open on the device stays open.
void CQVRenderer::Reset() {
    ForgetTarget();
    rendering_ = 0;
    nesting_ = 0;
    sceneSink_ = nullptr;
    sceneUser_ = nullptr;
}

// Adds no reference, and the result can be null when there is no default target either, so callers
// test it.
CRenderTarget* CQVRenderer::TargetOrDefault() const { return target_ ? target_ : r_GetDevice().GetDefaultTarget(); }

// Without a target both sizes are written as 0 and the result is QV_ERROR.
QVResult CQVRenderer::GetRenderTargetDims(std::uint32_t* width, std::uint32_t* height) {
    const CRenderTarget* const target = TargetOrDefault();
    const std::uint32_t w = target ? target->GetWidth() : 0;
    const std::uint32_t h = target ? target->GetHeight() : 0;
    if (width) *width = w;
    if (height) *height = h;
    return target ? QV_OK : QV_ERROR;
}

QVResult CQVRenderer::ClearRenderTarget(std::uint32_t flags, std::uint32_t colour) {
    if (!IsUp()) return Report(QV_NOTINITIALIZED, "ClearRenderTarget");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GetRenderTargetDims(&width, &height);
    gfx::Rect rect;
    rect.right = static_cast<std::int32_t>(width);
    rect.bottom = static_cast<std::int32_t>(height);
    ClearRenderTargetRect(&rect, flags, colour);
    return QV_OK;
}

bool CQVRenderer::IsIn3D() { return r_GetDevice().IsInScene(); }

// Calls nest, and only the outermost one begins the scene and does the setup. After two Start3D
// calls the first End3D lowers the count to 1 and the second ends the scene.
QVResult CQVRenderer::Start3D() {
    if (!IsUp()) return Report(QV_NOTINITIALIZED, "Start3D");
    CD3DDevice& device = r_GetDevice();
    if (!device.IsInScene()) {
        // No scene is open, so a count left from an earlier one is stale and would keep End3D from
        // ending the new scene.
        nesting_ = 0;
        if (!device.BeginScene()) return QV_ERROR;
        // Start as null so that the Release tests below skip a surface the device did not deliver.
        // A surface it does return carries a reference for the caller, which those calls give
        // back.
        gfx::ISurface* colour = nullptr;
        gfx::ISurface* depth = nullptr;
        device.GetDevice()->GetRenderTarget(0, &colour);
        device.GetDevice()->GetDepthStencilSurface(&depth);
        if (CRenderTarget* const screen = device.GetDefaultTarget()) screen->SetScreenSurfaces(colour, depth);
        if (colour) colour->Release();
        if (depth) depth->Release();
        // Runs before the three values are read, so that they are up to date for this scene.
        // Nested calls skip it, and the values are applied once per scene.
        r_UpdateConsoleVars();
        SetBrightness(g_CV_Brightness.value);
        SetContrast(g_CV_Contrast.value);
        SetGamma(g_CV_Gamma.value);
    }
    ++nesting_;
    return QV_OK;
}

QVResult CQVRenderer::End3D() {
    if (!IsUp()) return Report(QV_NOTINITIALIZED, "End3D");
    CD3DDevice& device = r_GetDevice();
    if (!device.IsInScene()) {
        // The scene is already closed, so the screen surfaces noted by Start3D are dropped and the
        // count is cleared before the error is reported.
        if (CRenderTarget* const screen = device.GetDefaultTarget()) screen->ClearScreenSurfaces();
        nesting_ = 0;
        return Report(QV_NOTIN3D, "End3D");
    }
    // Also true for 0, which occurs when Reset cleared the count during an open scene. The scene
    // then still gets closed.
    if (nesting_ <= 1) {
        SetRenderTargetScreen();
        if (!device.EndScene()) {
            nesting_ = 0;
            return QV_ERROR;
        }
    }
    // The test keeps the count from going below 0 in that same case.
    if (nesting_ > 0) --nesting_;
    return QV_OK;
}

QVResult CQVRenderer::StoreRenderTargetFrame(std::uint32_t) {
    // The outcome is the target's business; the game is told nothing.
    if (CRenderTarget* const target = TargetOrDefault()) target->CopyToLastFrameTexture(face_);
    return QV_OK;
}

QVResult CQVRenderer::FlipScreen() {
    if (!IsUp()) return Report(QV_NOTINITIALIZED, "FlipScreen");
    CD3DDevice& device = r_GetDevice();
    // Closes every level still open: a count of 3 takes three End3D calls. Leaving on an error
    // keeps a scene that will not end from looping forever. Present follows only once the scene is
    // closed.
    while (device.IsInScene()) {
        if (End3D() != QV_OK) return QV_ERROR;
    }
    device.Present();
    device.WaitForGPU();
    r_NewCustomRenderFrame();
    return QV_OK;
}

QVResult CQVRenderer::SetRenderStats(RenderStats* stats) {
    GetRenderStatsHolder().SetTarget(stats);
    return QV_OK;
}

QVResult CQVRenderer::GetRenderStats(RenderStats** stats) {
    if (!stats) return QV_INVALIDPARAMS;
    *stats = GetRenderStatsHolder().GetTarget();
    return QV_OK;
}

QVResult CQVRenderer::SetDepthBias(std::uint32_t index, float slopeScaleBias, float bias) {
    return GetDepthBiasTable().Set(index, slopeScaleBias, bias) ? QV_OK : QV_ERROR;
}

QVResult CQVRenderer::SetObjectDepthBiasIndex(CQVObject* object, std::uint32_t index) {
    // The range is checked before the index is narrowed to a byte below.
    if (!object || index >= kDepthBiasEntryCount) return QV_INVALIDPARAMS;
    object->renderExtras.depthBiasIndex = static_cast<std::uint8_t>(index);
    return QV_OK;
}

// With a bad camera, out is still set to zero if given, so the caller does not go on with an old
// position.
QVResult CQVRenderer::WorldPosToScreen(CQVObject* camera, const QVVector& world, QVVector* out) {
    const CCameraObject* const cam = AsCamera(camera);
    if (!cam) {
        if (out) *out = QVVector(0.0f, 0.0f, 0.0f);
        return QV_INVALIDPARAMS;
    }
    if (!out) return QV_INVALIDPARAMS;
    *out = r_WorldToScreen(ViewOf(*cam), world);
    return QV_OK;
}

// screen must hold two floats, x and y.
QVResult CQVRenderer::ScreenPosToWorld(CQVObject* camera, const float* screen, float distance, QVVector* out) {
    const CCameraObject* const cam = AsCamera(camera);
    if (!cam || !screen) {
        if (out) *out = QVVector(0.0f, 0.0f, 0.0f);
        return QV_INVALIDPARAMS;
    }
    if (!out) return QV_INVALIDPARAMS;
    *out = r_ScreenToWorld(ViewOf(*cam), screen[0], screen[1], distance);
    return QV_OK;
}

// The other Render calls here all end in this one. It checks its state, fills a scene description
// from the arguments, the current target and the console variables, and hands that over. The order
// of the checks decides which error a caller sees: outside a scene, a null fov still gives
// QV_NOTIN3D.
QVResult CQVRenderer::Render(const QVRigidTransform& transform, const QVVector& visibilityPoint, const float* fov,
                             bool orthographic, const float* rect, bool explicitList, const float* clipPlane,
                             CQVObject* const* objects, std::uint32_t count, const char* style) {
    if (!IsUp()) return Report(QV_NOTINITIALIZED, "Render");
    // Set while a scene is being drawn, so a call made from within the sink or the scene itself is
    // turned away.
    if (rendering_) return QV_ERROR;
    if (!r_GetDevice().IsInScene()) return QV_NOTIN3D;
    if (!fov || !rect) return QV_INVALIDPARAMS;

    // Lives on the stack and borrows the object list, the clip plane and the target, so a receiver
    // must not keep it after the call.
    SceneDesc desc;
    desc.explicitList = explicitList ? 1 : 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (GetRenderTargetDims(&width, &height) != QV_OK) return QV_ERROR;

    desc.cameraPos = transform.pos;
    desc.cameraRotation = transform.rot;
    desc.visibilityPoint = visibilityPoint;
    desc.fov[0] = fov[0];
    desc.fov[1] = fov[1];
    desc.orthographic = orthographic ? 1 : 0;
    desc.clipPlane = clipPlane;
    // The order is left, top, right, bottom, as edges and not as sizes. On an 800 x 600 target, 0,
    // 0.5, 1, 1 becomes 0, 300, 800, 600, the lower half.
    desc.viewport[0] = ToPixels(rect[0], width);
    desc.viewport[1] = ToPixels(rect[1], height);
    desc.viewport[2] = ToPixels(rect[2], width);
    desc.viewport[3] = ToPixels(rect[3], height);
    desc.time = r_GetClientTime();
    desc.explicitObjects = objects;
    // Limited before the cast, as a larger count would turn negative.
    desc.explicitObjectCount = static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX));
    desc.renderTarget = TargetOrDefault();
    desc.targetFace = static_cast<std::uint8_t>(face_);
    desc.ambient[0] = Clamp01(g_CV_Light_AmbientR.value);
    desc.ambient[1] = Clamp01(g_CV_Light_AmbientG.value);
    desc.ambient[2] = Clamp01(g_CV_Light_AmbientB.value);
    desc.renderStyle = style ? static_cast<std::uint8_t>(r_GetTechniqueId(style)) : kRenderStyleFullLighting;
    if (!desc.renderTarget) return Report(QV_NOTINITIALIZED, "Render");

    if (g_pRenderBridge->GetSkyDef) {
        CQVObject** skyObjects = nullptr;
        std::int32_t skyCount = 0;
        // Words 0 to 2 are the position and 3 to 6 the rotation. The preset values stand if the
        // callback leaves the array alone.
        float sky[kSkyTransformWords] = {0, 0, 0, 0, 0, 0, 1};
        g_pRenderBridge->GetSkyDef(&skyObjects, &skyCount, sky);
        desc.skyObjects = skyObjects;
        // A missing list or a negative count both become 0, so the count never promises objects
        // that are not there.
        desc.skyObjectCount = skyObjects ? std::max(skyCount, 0) : 0;
        desc.skyPos = QVVector(sky[0], sky[1], sky[2]);
        desc.skyRotation = QVRotation(sky[3], sky[4], sky[5], sky[6]);
    }

    // An early return added between here and the reset below would make every later Render call
    // fail with QV_ERROR.
    rendering_ = 1;
    // A sink, when set, takes the place of RenderScene.
    if (sceneSink_) {
        sceneSink_(desc, sceneUser_);
    } else {
        RenderScene(&desc);
    }
    rendering_ = 0;
    return QV_OK;
}

// The camera's position doubles as the visibility point, and the view is in perspective with no
// clip plane. The remaining checks, such as being in a scene, are left to Render.
QVResult CQVRenderer::RenderCamera(CQVObject* camera, bool explicitList, CQVObject* const* objects,
                                   std::uint32_t count, const char* style) {
    const CCameraObject* const cam = AsCamera(camera);
    if (!cam) return Report(QV_INVALIDPARAMS, "RenderCamera", kReportRenderCheck);
    const float fov[2] = {cam->fovX, cam->fovY};
    const float rect[4] = {cam->left, cam->top, cam->right, cam->bottom};
    return Render(QVRigidTransform(cam->pos, cam->rotation), cam->pos, fov, false, rect, explicitList, nullptr,
                  objects, count, style);
}

// The last argument is ignored, which makes this the same as RenderViewNoStyle. A null style
// selects full lighting.
QVResult CQVRenderer::RenderView(const QVRigidTransform& transform, const QVVector& visibilityPoint, const float* fov,
                                 const float* rect, const float* clipPlane, std::uint32_t) {
    return Render(transform, visibilityPoint, fov, false, rect, false, clipPlane, nullptr, 0, nullptr);
}

QVResult CQVRenderer::RenderViewNoStyle(const QVRigidTransform& transform, const QVVector& visibilityPoint,
                                        const float* fov, const float* rect, const float* clipPlane) {
    return Render(transform, visibilityPoint, fov, false, rect, false, clipPlane, nullptr, 0, nullptr);
}

QVResult CQVRenderer::RenderCameraDefault(CQVObject* camera) { return RenderCamera(camera, false, nullptr, 0, nullptr); }

// The one view wrapper here that lets the caller choose an orthographic view.
QVResult CQVRenderer::RenderViewStyle(const QVRigidTransform& transform, const QVVector& visibilityPoint,
                                      const float* fov, bool orthographic, const float* rect, const float* clipPlane,
                                      const char* style) {
    return Render(transform, visibilityPoint, fov, orthographic, rect, false, clipPlane, nullptr, 0, style);
}

QVResult CQVRenderer::RenderCameraStyle(CQVObject* camera, const char* style) {
    return RenderCamera(camera, false, nullptr, 0, style);
}

QVResult CQVRenderer::RenderCameraObjects(CQVObject* camera, CQVObject* const* objects, std::uint32_t count) {
    return RenderCameraObjectsStyle(camera, objects, count, nullptr);
}

QVResult CQVRenderer::RenderCameraObjectsStyle(CQVObject* camera, CQVObject* const* objects, std::uint32_t count,
                                               const char* style) {
    // Nothing to draw counts as success, and this comes before all other checks: an empty list
    // gives QV_OK even with a bad camera or outside a scene.
    if (!objects || count == 0) return QV_OK;
    return RenderCamera(camera, true, objects, count, style);
}

QVResult CQVRenderer::MakeCubicEnvMap(const QVVector& position, std::uint32_t size, const char* fileName) {
    if (!IsUp()) return Report(QV_NOTINITIALIZED, "MakeCubicEnvMap");
    // Unlike Render, this must be called outside Start3D and End3D.
    if (r_GetDevice().IsInScene()) return Report(QV_ALREADYIN3D, "MakeCubicEnvMap", kReportRenderCheck);
    // Whatever the maker did, it says so on the console itself.
    r_MakeCubicEnvMap(position.x, position.y, position.z, size, fileName);
    return QV_OK;
}

// Allowed inside or outside a scene. QV_OK says only that the request was passed on, not that a
// file was written.
QVResult CQVRenderer::MakeScreenShot(const char* fileName) {
    if (!IsUp()) return Report(QV_NOTINITIALIZED, "MakeScreenShot");
    r_ScreenShot(fileName);
    return QV_OK;
}

QVResult CQVRenderer::RefreshDeviceObjects() {
    r_GetDevice().RestoreDeviceObjects();
    return QV_OK;
}
