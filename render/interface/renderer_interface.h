// The renderer interface "IQVRenderer.Default" (version 0): one static
// object, registered at start, through which the game draws its frames.
// Main thread only.
#pragma once

#include <cstdint>

#include "qv_renderer.h"
#include "render/scene/scene_desc.h"

// State kept between calls includes the current target with its face, the nesting level and the
// test sink. Material calls and texture-handle calls use none of it and work only on the pointers
// passed in. Targets, materials and texture handles are reference counted, so a caller pairs a
// create or a counted getter with the matching release call. Most results are QVResult codes with
// values delivered through out parameters; the creators that return a pointer use null for
// failure.
class CQVRenderer final : public IQVRenderer {
public:
    // The target manager is made first so that it outlives this object,
    // whose exit releases the current target.
    CQVRenderer();
    ~CQVRenderer();

    const char* GetClassName() const override { return "CQVRenderer"; }
    // Hands out a linked list made with new, which the caller owns and gives back through
    // FreeRenderModes. Null means that the shell could not be initialised or that no mode was
    // found.
    RenderMode* GetRenderModes() override;
    // The result is null whatever the list, so a caller can write list = FreeRenderModes(list) and
    // keep no stale pointer. A null list is accepted.
    RenderMode* FreeRenderModes(RenderMode* list) override;
    QVResult GetRenderTargetDims(std::uint32_t* width, std::uint32_t* height) override;
    QVResult ClearRenderTarget(std::uint32_t flags, std::uint32_t colour) override;
    bool IsIn3D() override;
    QVResult Start3D() override;
    QVResult End3D() override;
    QVResult StoreRenderTargetFrame(std::uint32_t ignored) override;
    QVResult FlipScreen() override;
    QVResult SetRenderStats(RenderStats* stats) override;
    QVResult GetRenderStats(RenderStats** stats) override;
    QVResult SetDepthBias(std::uint32_t index, float slopeScaleBias, float bias) override;
    QVResult SetObjectDepthBiasIndex(CQVObject* object, std::uint32_t index) override;
    QVResult WorldPosToScreen(CQVObject* camera, const QVVector& world, QVVector* out) override;
    QVResult ScreenPosToWorld(CQVObject* camera, const float* screen, float distance, QVVector* out) override;
    QVResult RenderView(const QVRigidTransform& transform, const QVVector& visibilityPoint, const float* fov,
                        const float* rect, const float* clipPlane, std::uint32_t ignored) override;
    QVResult RenderViewNoStyle(const QVRigidTransform& transform, const QVVector& visibilityPoint, const float* fov,
                               const float* rect, const float* clipPlane) override;
    QVResult RenderCameraDefault(CQVObject* camera) override;
    QVResult RenderViewStyle(const QVRigidTransform& transform, const QVVector& visibilityPoint, const float* fov,
                             bool orthographic, const float* rect, const float* clipPlane, const char* style) override;
    QVResult RenderCameraStyle(CQVObject* camera, const char* style) override;
    QVResult RenderCameraObjects(CQVObject* camera, CQVObject* const* objects, std::uint32_t count) override;
    QVResult RenderCameraObjectsStyle(CQVObject* camera, CQVObject* const* objects, std::uint32_t count,
                                      const char* style) override;
    QVResult MakeCubicEnvMap(const QVVector& position, std::uint32_t size, const char* fileName) override;
    QVResult MakeScreenShot(const char* fileName) override;
    // A target with the screen flag is refused, and the device must already exist. The out pointer
    // is set to null before these checks, so a refused call leaves no old value in it.
    QVResult CreateRenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t flags,
                                CRenderTarget** target) override;
    QVResult AddRefRenderTarget(CRenderTarget* target) override;
    QVResult ReleaseRenderTarget(CRenderTarget* target) override;
    // Works only inside a scene; outside it returns QV_NOTIN3D and changes nothing. A null target
    // or a failed bind makes the default target current and still returns an error, so after such
    // an error the previous target is no longer the current one.
    QVResult SetRenderTarget(CRenderTarget* target, std::uint32_t face) override;
    // Adds a reference that the caller must release. Null means that the default target is
    // current, not that the call failed.
    CRenderTarget* GetRenderTarget() override;
    // Gives up the renderer's reference to the current target and goes back to the default one;
    // this too needs an open scene.
    QVResult SetRenderTargetScreen() override;
    // A null source or destination stands for the default target. Both rectangles are required and
    // are fractions of the surface: {0, 0, 1, 1} is the whole of it, {0.5, 0, 1, 1} its right
    // half.
    QVResult CopyRenderTarget(CRenderTarget* source, const float* sourceRect, CRenderTarget* destination,
                              const float* destinationRect) override;
    // The new handle starts with one reference, owned by the caller, and holds its own reference
    // to the target, so the target stays alive while the handle points at it.
    CRenderTargetTexture* CreateRenderTargetTexture(CRenderTarget* target) override;
    QVResult AddRefRenderTargetTexture(CRenderTargetTexture* handle) override;
    QVResult ReleaseRenderTargetTexture(CRenderTargetTexture* handle) override;
    QVResult GetRenderTargetTextureUsed(CRenderTargetTexture* handle, std::uint8_t* used) override;
    QVResult ClearRenderTargetTextureUsed(CRenderTargetTexture* handle) override;
    // Points an existing handle at another target, so holders of the handle need not be told. Null
    // leaves the handle without a target.
    QVResult SetRenderTargetTextureTarget(CRenderTargetTexture* handle, CRenderTarget* target) override;
    CMaterial* CreateMaterial(const char* fileName) override;
    QVResult ReleaseMaterial(CMaterial* material) override;
    QVResult AddRefMaterial(CMaterial* material) override;
    CMaterial* CloneMaterial(CMaterial* material) override;
    QVResult GetMaterialName(CMaterial* material, char* buffer, std::uint32_t length) override;
    QVResult RefreshDeviceObjects() override;
    QVResult SetMaterialFloat(CMaterial* material, const char* name, float value) override;
    QVResult SetMaterialBool(CMaterial* material, const char* name, std::uint32_t value) override;
    QVResult SetMaterialVector(CMaterial* material, const char* name, const float* value) override;
    QVResult SetMaterialVector4(CMaterial* material, const char* name, const float* value) override;
    QVResult SetMaterialMatrix(CMaterial* material, const char* name, const float* value) override;
    QVResult SetMaterialTexture(CMaterial* material, const char* name, CResource* texture) override;
    QVResult SetMaterialTextureFile(CMaterial* material, const char* name, const char* fileName) override;
    QVResult SetMaterialTextureRenderTarget(CMaterial* material, const char* name, CRenderTarget* target) override;
    QVResult SetMaterialTextureRenderTargetTexture(CMaterial* material, const char* name,
                                                   CRenderTargetTexture* handle) override;
    QVResult SetMaterialTextureVideo(CMaterial* material, const char* name, CVideoTexture* video) override;
    QVResult SetMaterialInt(CMaterial* material, const char* name, std::int32_t value) override;
    QVResult GetMaterialFloat(CMaterial* material, const char* name, float* value) override;
    QVResult GetMaterialBool(CMaterial* material, const char* name, std::uint8_t* value) override;
    QVResult GetMaterialVector(CMaterial* material, const char* name, float* value) override;
    QVResult GetMaterialVector4(CMaterial* material, const char* name, float* value) override;
    QVResult GetMaterialMatrix(CMaterial* material, const char* name, float* value) override;
    // Adds no reference of its own, unlike the handle and video getters below.
    QVResult GetMaterialTexture(CMaterial* material, const char* name, CResource** texture) override;
    QVResult GetMaterialTextureAnimName(CMaterial* material, const char* name, char* buffer,
                                        std::uint32_t length) override;
    QVResult GetMaterialTextureRenderTarget(CMaterial* material, const char* name, CRenderTarget** target) override;
    // A handle that comes back non-null carries a new reference for the caller. QV_OK with a null
    // handle means that the texture parameter exists but holds no handle.
    QVResult GetMaterialTextureRenderTargetTexture(CMaterial* material, const char* name,
                                                   CRenderTargetTexture** handle) override;
    QVResult GetMaterialTextureVideo(CMaterial* material, const char* name, CVideoTexture** video) override;
    QVResult GetMaterialInt(CMaterial* material, const char* name, std::int32_t* value) override;
    QVResult ResetMaterialParam(CMaterial* material, const char* name) override;
    QVResult CreateModelDecal(CQVObject* model, const float* transform, CMaterial* material, bool useColour,
                              std::uint32_t colour, ModelDecal** decal) override;
    QVResult RemoveModelDecal(ModelDecal* decal) override;
    QVResult GetModelDecals(CQVObject* model, ModelDecal** decals, std::uint32_t* count) override;
    QVResult GetModelDecalModel(ModelDecal* decal, CQVObject** model) override;
    QVResult AttachModelDecal(ModelDecal* decal, CQVObject* model) override;
    QVResult GetModelDecalTransform(ModelDecal* decal, float* transform) override;
    QVResult SetModelDecalTransform(ModelDecal* decal, const float* transform) override;
    QVResult GetModelDecalMaterial(ModelDecal* decal, CMaterial** material) override;
    QVResult SetModelDecalMaterial(ModelDecal* decal, CMaterial* material) override;
    QVResult GetModelDecalUseColour(ModelDecal* decal, std::uint8_t* useColour) override;
    QVResult SetModelDecalUseColour(ModelDecal* decal, std::uint8_t useColour) override;
    QVResult GetModelDecalColour(ModelDecal* decal, float* r, float* g, float* b, float* a) override;
    QVResult SetModelDecalColour(ModelDecal* decal, float r, float g, float b, float a) override;
    QVResult SetModelDecalRemoveCallback(ModelDecalRemoveFn function, void* user) override;
    QVResult GetModelDecalRemoveCallback(ModelDecalRemoveFn* function, void** user) override;

    // Tests: what a view hands the scene renderer, instead of it.
    using SceneSink = void (*)(const SceneDesc& desc, void* user);
    // Keeps both pointers as given and takes no ownership, so what user points at must live as
    // long as the sink can be called.
    void SetSceneSink(SceneSink sink, void* user) {
        sceneSink_ = sink;
        sceneUser_ = user;
    }
    // The default target current again, without binding anything: the
    // device is going.
    void ForgetTarget();
    // Tests: the default target current, face 0, no level open.
    void Reset();
    std::int32_t GetNesting() const { return nesting_; }

private:
    QVResult Render(const QVRigidTransform& transform, const QVVector& visibilityPoint, const float* fov,
                    bool orthographic, const float* rect, bool explicitList, const float* clipPlane,
                    CQVObject* const* objects, std::uint32_t count, const char* style);
    QVResult RenderCamera(CQVObject* camera, bool explicitList, CQVObject* const* objects, std::uint32_t count,
                          const char* style);
    // The current target, else the default target; null without either.
    CRenderTarget* TargetOrDefault() const;

    // A counted reference held by the renderer, or null while the default target is current.
    // SetRenderTarget and SetRenderTargetScreen keep the count in step, so code that changes this
    // pointer must add and release references too.
    CRenderTarget* target_ = nullptr;
    // Compared together with the target: the same target with another face is bound again. Goes
    // back to 0 when the default target takes over.
    std::uint32_t face_ = 0;
    std::uint8_t rendering_ = 0;
    std::int32_t nesting_ = 0;
    SceneSink sceneSink_ = nullptr;
    void* sceneUser_ = nullptr;
};

// The registered object.
CQVRenderer& r_GetRendererInterface();

// The client's time for the views: the client interface's clock; 0 without it.
double r_GetClientTime();
