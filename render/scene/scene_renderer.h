// The one scene renderer: what a view collected, the batch lists the passes
// share, and the order in which a view's passes run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_device.h"
#include "qv_math_vector.h"
#include "render/scene/batches/object_batch_list.h"
#include "render/scene/scene_desc.h"

class CLightObject;
class CQVObject;
class CRenderTarget;
class ViewParams;
struct WorldBlockEntry;
struct WorldSector;

// The object's render-mark word.
inline constexpr std::uint16_t kMarkTranslucent = 0x0400;
inline constexpr std::uint16_t kMarkVisible = 0x0800;
inline constexpr std::uint16_t kMarkInList = 0x1000;
// Flags2 bits of the objects the sky views draw, left out of the main view.
inline constexpr std::uint16_t kFlags2SkyObject = 0x0002;
inline constexpr std::uint16_t kFlags2SkyOnly = 0x0100;
inline constexpr std::uint16_t kFlags2ForceTranslucent = 0x0004;
inline constexpr std::uint32_t kFlagVisible = 0x0001;
inline constexpr std::uint32_t kFlagNoLight = 0x0004;
inline constexpr std::uint32_t kMaxUserClipPlane = 5;

struct VisibleSets {
    std::vector<WorldSector*> sectors;
    std::vector<WorldBlockEntry*> blocks;
    std::vector<CQVObject*> objects;

    // The storage stays for the next view.
    void Clear() {
        sectors.clear();
        blocks.clear();
        objects.clear();
    }
};

class CSceneRenderer {
public:
    void RenderView(const ViewParams& view, std::uint32_t lod);
    void SetFrameConstants(const ViewParams& view);
    // The passes over one view's lists, marked while they run.
    void RenderPasses(const ViewParams& view, VisibleSets& sets, std::uint32_t lod);
    // The plane (normal, distance) in clip space as user plane index, and its
    // enable bit. False, with neither set, for an index above 5, no device or
    // a world-to-clip matrix that cannot be inverted.
    bool SetUserClipPlane(std::uint32_t index, const ViewParams& view, const float plane[4]);
    void MarkVisibleSets(const ViewParams& view, const VisibleSets& sets);
    void UnmarkVisibleSets(const VisibleSets& sets);

    // The opaque list with Z write and test on, the fog depth pass first
    // when the target asks for it; the fog flag.
    bool RenderAmbientPass(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                           const std::vector<CQVObject*>& objects, std::uint32_t lod);
    // One additive pass per visible light, Z equal, blending source alpha
    // onto the target; every state put back after.
    void RenderLightPasses(const ViewParams& view, const std::vector<CQVObject*>& objects, std::uint32_t lod);
    // Back to front with blending, Z write off.
    void RenderTranslucentPass(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                               const std::vector<CQVObject*>& objects, std::uint32_t lod);
    void RenderBlackLightPass(const ViewParams& view, const std::vector<CQVObject*>& objects, std::uint32_t lod);
    // A render style other than full lighting: one pass type over the opaque list.
    void RenderTechniquePass(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                             const std::vector<CQVObject*>& objects, std::uint32_t lod, std::uint32_t style);
    // The lit list, for the light passes.
    CObjectBatchList& GetPassBatches() { return passBatches_; }
    // A light's shadow volumes: list A drawn depth-pass, list B depth-fail.
    CObjectBatchList& GetShadowZPassBatches() { return shadowZPassBatches_; }
    CObjectBatchList& GetShadowZFailBatches() { return shadowZFailBatches_; }
    // After a shadowed light's lit draw: stencil off, source blend back.
    static void EndShadowVolumes();
    // The sky objects (flags2 0x2) through the screen area of the visible
    // sectors' sky polygons, depth and stencil cleared after; false when
    // there is no sky or it covers less than a pixel either way.
    bool RenderSkyPreView(const ViewParams& view, std::uint32_t lod);
    // The sky objects drawn over the scene (flags2 0x100), through the whole view.
    void RenderSkyPostView(const ViewParams& view, std::uint32_t lod);

    // One float3 position, through the declaration cache; null without a device.
    gfx::IVertexDeclaration* GetPositionDecl();

    const VisibleSets& GetVisible() const { return visible_; }
    const VisibleSets& GetSkyVisible() const { return sky_; }
    // Tests: called once per view as its passes start, with the lists
    // collected and marked.
    using PassObserver = void (*)(const VisibleSets& visible, void* user);
    void SetPassObserver(PassObserver observer, void* user) {
        observer_ = observer;
        observerUser_ = user;
    }

private:
    VisibleSets visible_;
    VisibleSets sky_;
    CObjectBatchList passBatches_;
    CObjectBatchList shadowZPassBatches_;
    CObjectBatchList shadowZFailBatches_;
    std::vector<CQVObject*> lights_;
    std::vector<CQVObject*> shadowLights_;
    // The point-fill lights of one view, drawn after the others.
    std::vector<CLightObject*> fillLights_;
    PassObserver observer_ = nullptr;
    void* observerUser_ = nullptr;
};

// Made on first use.
CSceneRenderer& GetSceneRenderer();
// The description's target, or the device's default one.
CRenderTarget* r_GetViewTarget(const ViewParams& view);

bool IsObjectTranslucent(const CQVObject& object, const ViewParams& view);
// The main view's filter: objects of the sky views stay out.
bool IsMainViewObject(const CQVObject& object);
struct VisLists;
using VisibleObjectFilter = bool (*)(const CQVObject& object);
// The explicit list, or what the portal walk from the visibility point sees
// (the box search for orthographic views and failed walks); objects kept
// only when they pass the filter and a custom-render visible test. Each
// entry once, every in-list mark cleared again.
void CollectVisibleObjects(const QVVector& cameraPos, const QVVector& skyCameraPos, const ViewParams& view,
                           const VisLists& lists, VisibleObjectFilter filter);
// The screen rectangle (left, top, right, bottom) of the sky polygons seen
// through the sectors; left and top stay +3.4e38 when there are none.
void GetSkyScreenRect(const ViewParams& view, const std::vector<WorldSector*>& sectors, float rect[4]);
// A sky view's description: the camera at the sky's position, turned by the
// sky's rotation, with the sky objects as its explicit list.
SceneDesc BuildSkyDesc(const SceneDesc& main, CQVObject* const* objects, std::int32_t objectCount);
// The main view's collection into its lists.
void CollectVisibleSets(const ViewParams& view, VisibleSets& out);
