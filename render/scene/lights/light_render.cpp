/*
 * Draws a light, or a small group of fill lights, over the geometry it reaches in a view. The path
 * is to collect blocks and objects, add the light to translucent objects as bytes, submit the
 * opaque geometry, and render it sorted, with scissor and shadow volumes around that for all but
 * fill lights. A parameter record on the stack travels as an untyped pointer to a per-object
 * callback, which moves the light into the drawing space and writes the shader values. All lights
 * share one set of lists, so one light must finish before the next starts.
 */
#include "render/scene/lights/light_render.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/errors/error_report.h"
#include "objects/base/client_obj_data.h"
#include "objects/kinds/light_object.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/texture_params.h"
#include "render/scene/batches/object_batch_list.h"
#include "render/scene/batches/object_submission.h"
#include "render/scene/lights/light_scissor.h"
#include "render/scene/lights/light_transforms.h"
#include "render/scene/passes/pass_params.h"
#include "render/scene/portal_walk.h"
#include "render/scene/scene_math.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/shadows/shadow_caster_test.h"
#include "render/scene/shadows/shadow_casters.h"
#include "render/scene/shadows/shadow_volume_pass.h"
#include "render/scene/view_params.h"
#include "render/textures/texture_ref.h"
#include "world/sectors/sector_links.h"
#include "world/sectors/world_sectors.h"

namespace {

// What the per-object callbacks of one light read.
struct LightParams {
    const ViewParams* view = nullptr;
    LightColour colour{};
    QVVector position;
    float invRadius = 1.0f;
    // Filled for spot and black lights; the cube light uses cubeTransform instead.
    QVMatrix transform;
    QVMatrix34 cubeTransform;
    // Points at the box on RenderDirectionalLight's stack and stays null for the other kinds, so
    // SetDirectionalParams must not be paired with their records.
    const DirectionalBox* directional = nullptr;
    QVVector forward;
    // Not read by the callbacks: DrawSphereLight takes it for the translucent colour.
    float brightness = 0.0f;
};

// The fill callback's record for a whole group; only the first count slots of the arrays hold
// lights.
struct FillParams {
    const ViewParams* view = nullptr;
    std::size_t count = 0;
    LightColour colour[kFillGroupSize]{};
    QVVector position[kFillGroupSize];
    float invRadius[kFillGroupSize] = {1.0f, 1.0f, 1.0f};
};

// The light's lists, shared by every light of a view.
VisibleSets& LightSets() {
    static VisibleSets sets;
    return sets;
}

ShaderFloat3 ToShader(const QVVector& v) { return {v.x, v.y, v.z}; }

ShaderMatrix4x4 ToShader(const QVMatrix& m) {
    ShaderMatrix4x4 out;
    std::copy(std::begin(m.m), std::end(m.m), out.begin());
    return out;
}

// Copies twelve floats without testing the pointer, so callers must have a real matrix whenever
// they get here.
QVMatrix34 Rows34(const float* m) {
    QVMatrix34 rows;
    std::copy(m, m + 12, rows.m);
    return rows;
}

QVMatrix From3x4(const float* m) { return r_Matrix4x4From3x4(Rows34(m)); }

QVMatrix ViewToWorld(const ViewParams& view) {
    QVMatrix m = r_Matrix4x4From3x4(view.worldToView);
    // A view matrix that cannot be inverted gives identity, so the callbacks still get a usable
    // matrix.
    if (!r_InvertMatrix4x4(m)) return QVMatrix::Identity();
    return m;
}

// The light's position in the space the object is drawn in.
QVVector PositionIn(std::uint32_t space, const ViewParams& view, const float* worldToObject, const QVVector& p) {
    // The object matrix is read in object space alone; any space other than object and camera
    // takes the world position as it is.
    if (space == kSpaceObject) return Rows34(worldToObject).Apply(p);
    if (space == kSpaceCamera) return view.worldToView.Apply(p);
    return p;
}

float InvRadiusIn(std::uint32_t space, const CQVObject* object, float invRadius) {
    // Object-space distances are world distances divided by the scale, so the inverse radius grows
    // by it. Radius 200 is 0.005; at scale 2 it becomes 0.01, a radius of 100 object units.
    // Without an object there is no scale to apply.
    return space == kSpaceObject && object ? invRadius * object->scale : invRadius;
}

// Light transform after the object's way into world space.
QVMatrix TransformIn(std::uint32_t space, const ViewParams& view, const float* objectToWorld, const QVMatrix& light) {
    if (space == kSpaceObject) return r_MultiplyMatrix4x4(light, From3x4(objectToWorld));
    // Camera-space points go back to world space first, since the light's matrix expects world
    // positions. The inverse is worked out again on each call.
    if (space == kSpaceCamera) return r_MultiplyMatrix4x4(light, ViewToWorld(view));
    return light;
}

// Also the first step of the spot and cube callbacks, which add their projector matrix to it. The
// data pointer must be a LightParams, as the cast is unchecked.
void SetPointParams(std::uint32_t space, CQVObject* object, const float*, const float* worldToObject, void* data) {
    const auto& p = *static_cast<const LightParams*>(data);
    r_SetObjectLightColour(p.colour.data(), object);
    sp::vObjectSpaceLightPos = ToShader(PositionIn(space, *p.view, worldToObject, p.position));
    sp::fInvLightRadius = InvRadiusIn(space, object, p.invRadius);
}

void SetSpotParams(std::uint32_t space, CQVObject* object, const float* objectToWorld, const float* worldToObject,
                   void* data) {
    SetPointParams(space, object, objectToWorld, worldToObject, data);
    const auto& p = *static_cast<const LightParams*>(data);
    const QVMatrix m = TransformIn(space, *p.view, objectToWorld, p.transform);
    sp::mSpotProjector_LightTransform = ToShader(m);
    // The clip plane is the third row of the same matrix, so it is in the same space as the
    // positions the projector transforms.
    sp::vSpotProjector_ClipNear = ShaderFloat4{m.At(2, 0), m.At(2, 1), m.At(2, 2), m.At(2, 3)};
}

void SetCubeParams(std::uint32_t space, CQVObject* object, const float* objectToWorld, const float* worldToObject,
                   void* data) {
    SetPointParams(space, object, objectToWorld, worldToObject, data);
    const auto& p = *static_cast<const LightParams*>(data);
    const QVMatrix m = TransformIn(space, *p.view, objectToWorld, r_Matrix4x4From3x4(p.cubeTransform));
    ShaderMatrix3x4 rows;
    // The shader value has room for three rows, so the last four of the sixteen numbers are left
    // out.
    std::copy(m.m, m.m + 12, rows.begin());
    sp::mCubeProjector_LightTransform = rows;
}

void SetDirectionalParams(std::uint32_t space, CQVObject* object, const float* objectToWorld,
                          const float* worldToObject, void* data) {
    // Does not go through SetPointParams, because this light has a direction and a far plane but
    // no position or radius to send.
    const auto& p = *static_cast<const LightParams*>(data);
    r_SetObjectLightColour(p.colour.data(), object);
    const QVMatrix toTex = TransformIn(space, *p.view, objectToWorld, p.directional->worldToTexture);
    sp::mDirectional_ObjectToTex = ToShader(toTex);
    QVVector dir = p.forward;
    float farPlane = p.directional->farPlane;
    if (space == kSpaceObject) {
        const QVMatrix34 toObject = Rows34(worldToObject);
        // Only the 3x3 part applies to a direction; the object's scale changes its length, hence
        // the normalising.
        dir = toObject.Apply3x3(p.forward);
        dir.Normalize();
        // The far distance is measured again from the object's own origin and scale by moving a
        // point on the far plane into object space. With forward along x and a far plane of 100,
        // an unrotated object at x = 20 with scale 2 gets (100 - 20) / 2 = 40.
        farPlane = toObject.Apply(p.forward * p.directional->farPlane).Dot(dir);
    } else if (space == kSpaceCamera) {
        dir = p.view->worldToView.Apply3x3(p.forward);
        dir.Normalize();
    }
    sp::vDirectional_Dir = ToShader(dir);
    // The shadow volumes extrude along the light's travel in the same space.
    sp::vObjectSpaceLightDir = ToShader(dir);
    sp::fDirectional_FarPlane = farPlane;
}

void SetPointFillParams(std::uint32_t space, CQVObject* object, const float*, const float* worldToObject,
                        void* data) {
    const auto& p = *static_cast<const FillParams*>(data);
    // All slots are written on every call, the ones past count with zero colour, so a group of two
    // does not keep a third light from the group before.
    std::array<ShaderFloat3, kFillLightCount> positions{};
    std::array<float, kFillLightCount> invRadii{1.0f, 1.0f, 1.0f};
    std::array<ShaderFloat4, kFillLightCount> colours{};
    constexpr float kByte = 1.0f / 255.0f;
    for (std::size_t i = 0; i < p.count; ++i) {
        positions[i] = ToShader(PositionIn(space, *p.view, worldToObject, p.position[i]));
        invRadii[i] = InvRadiusIn(space, object, p.invRadius[i]);
        const LightColour& c = p.colour[i];
        // The object's colour is in bytes, so a light channel of 0.8 on an object channel of 128
        // gives about 0.4. The fourth component is the object's alpha alone, or 1 without an
        // object.
        colours[i] = object ? ShaderFloat4{c[0] * object->colour[0] * kByte, c[1] * object->colour[1] * kByte,
                                           c[2] * object->colour[2] * kByte, object->colour[3] * kByte}
                            : ShaderFloat4{c[0], c[1], c[2], 1.0f};
    }
    sp::vObjectSpaceFillLightPos = positions;
    sp::fInvFillLightRadius = invRadii;
    sp::vObjectFillLightColor = colours;
}

gfx::IBaseTexture* LightTexture(void* handle, const CLightObject& light) {
    // A light without a texture handle yields null, which the callers pass on as the texture
    // parameter.
    return handle ? static_cast<CTextureRef*>(handle)->GetTexture(nullptr, &light) : nullptr;
}

// Holds pointers into the sets, so the result must not outlive them.
VisLists ListsOf(VisibleSets& sets) { return VisLists{&sets.sectors, &sets.blocks, &sets.objects}; }

// The explicit list, or the walk from the light; false when the light
// reaches nothing the view saw.
bool FindLightReach(const ViewParams& view, CLightObject& light, const VisVolume& volume, std::uint32_t planeCount,
                    const ClipPlane* planes, bool shadows, bool clearMarks, VisibleSets& sets) {
    if (view.desc.explicitList) {
        // This way fills the objects only: no blocks, no sectors and no relinking. A negative
        // count is raised to 0 first, as -1 turned into an unsigned number would be 4294967295.
        return AddVisibleObjectsFromList(volume, planeCount, planes,
                                         static_cast<std::uint32_t>(std::max(view.desc.explicitObjectCount, 0)),
                                         view.desc.explicitObjects, sets.objects, clearMarks);
    }
    // The lights of a fill group append to the same lists, so the start is remembered. With 3
    // sectors before the walk and 5 after it, only the last two are passed on for relinking.
    const std::size_t firstSector = sets.sectors.size();
    std::uint32_t seen = 0;
    const std::uint32_t mode = shadows ? kVisModeShadowBlocks : kVisModeSectorsOnly;
    // A failed walk leaves before the relinking, so the light keeps the sector links it had.
    if (!FindVisibleFromPoint(volume, planeCount, planes, ListsOf(sets), clearMarks, mode, &seen)) return false;
    // A view of the walk's sectors, not a copy: a frame allocates nothing.
    RelinkLightSectors(light, std::span<WorldSector* const>(sets.sectors).subspan(firstSector));
    // The links are already up to date here, even when the view saw none of what was reached and
    // the light is not drawn.
    return seen != 0;
}

std::array<float, 6> LitBox(const LitGeometryBox& lit) {
    return {lit.boxMin[0], lit.boxMin[1], lit.boxMin[2], lit.boxMax[0], lit.boxMax[1], lit.boxMax[2]};
}

ScissorBox SpotScissor(const ViewParams& view, const CLightObject& light) {
    // A non-finite near distance is replaced before the maximum is taken, so the projection always
    // starts at 0.01 or beyond. The angles are clamped before their tangents for a like reason: a
    // tangent grows without bound near a quarter turn.
    const float nearDistance = std::isfinite(light.spotThird) ? std::max(light.spotThird, 0.01f) : 0.01f;
    return ScissorFromSpot(view, light.pos, light.rotation, std::tan(r_ClampConeAngle(light.spotAngleX)),
                           std::tan(r_ClampConeAngle(light.spotAngleY)), nearDistance, light.lightRadius);
}

// The lit list with the scissor set to the volume's rectangle cut to the
// lit geometry; null, with the lists emptied and no scissor, when nothing
// is lit.
CObjectBatchList* SubmitLitGeometry(const ViewParams& view, VisibleSets& sets, const ScissorBox& volume) {
    CObjectBatchList& list = GetSceneRenderer().GetPassBatches();
    LitGeometryBox lit;
    // Opaque pieces only, since translucent objects get this light through the bytes the
    // Accumulate functions add to. The box is gathered for the scissor below.
    SubmitLitObjects(view, sets.blocks, sets.objects, true, false, list, &lit);
    if (list.IsEmpty()) {
        sets.Clear();
        return nullptr;
    }
    ScissorBox scissor = volume;
    // Both rectangles bound what can be lit, so their overlap is enough: a large light that
    // touches one small object is cut to that object's area.
    scissor.Intersect(ScissorFromBox(view, LitBox(lit).data()));
    LightScissor::Apply(scissor, view);
    // From here the caller owes a Release of the list and a LightScissor::Reset once it has drawn.
    return &list;
}

// The light's casters into the two volume lists and, when any went in,
// their volumes into the stencil buffer; whether volumes were drawn.
bool DrawShadowVolumes(const ViewParams& view, const CLightObject& light, const VisibleSets& sets, std::uint32_t lod,
                       BatchObjectCallback callback, void* data, const QVVector* direction) {
    CSceneRenderer& renderer = GetSceneRenderer();
    // The lists belong to the renderer and are only borrowed, so they are released below on both
    // paths, volumes or not.
    const ShadowCasterLists lists{renderer.GetShadowZPassBatches(), renderer.GetShadowZFailBatches()};
    const std::uint32_t detailA = light.detailSettings[1];
    const std::uint32_t detailB = light.detailSettings[2];
    // A direction selects the directional test and stencil passes; null means the volumes spread
    // from the light's position.
    if (direction) {
        DirectionalShadowCasterTest test(view, *direction);
        SubmitDirectionalShadowCasters(view, sets.blocks, sets.objects, detailA, detailB, lists, test);
    } else {
        PointShadowCasterTest test(view, light.pos);
        SubmitShadowCasters(view, light.pos, sets.blocks, sets.objects, detailA, detailB, lists, test);
    }
    // Kept in a variable because the lists are released before the return. True tells the caller
    // to call EndShadowVolumes after its lit pass.
    const bool any = !lists.fast.IsEmpty() || !lists.robust.IsEmpty();
    if (any) {
        // The volumes are drawn with the lit pass's own callback and data, so both work from the
        // same light values.
        SortedShadowDraw draw{&view, lod, callback, data};
        RenderShadowVolumes(view, lists.fast, lists.robust, MakeSortedShadowDrawer(draw),
                            direction ? kShadowPassDirectionalDepthPass : kShadowPassDepthPass,
                            direction ? kShadowPassDirectionalDepthFail : kShadowPassDepthFail);
    }
    lists.fast.Release();
    lists.robust.Release();
    return any;
}

// What differs between the lights that share DrawSphereLight: the pass, whether four cone planes
// cut the sphere, and the callback. The callback must match the fields its light filled in
// LightParams.
struct LightKind {
    std::uint32_t pass;
    bool spotPlanes;
    BatchObjectCallback callback;
};

// The common steps of a point, spot, cube or black light.
bool DrawSphereLight(const ViewParams& view, CLightObject& light, bool shadows, std::uint32_t lod, LightParams& params,
                     const LightKind& kind) {
    VisibleSets& sets = LightSets();
    sets.Clear();
    VisVolume volume;
    volume.InitSphere(light.pos, light.lightRadius);
    ClipPlane planes[4];
    // Without cone planes the array stays unfilled, which is fine because planeCount is then 0.
    if (kind.spotPlanes) GetSpotPlanes(light.pos, light.rotation, light.spotAngleX, light.spotAngleY, planes);
    const std::uint32_t planeCount = kind.spotPlanes ? 4u : 0u;
    // Marks are cleared at once, as the walk serves a single light; compare the fill group, which
    // keeps them across several.
    const bool reached = FindLightReach(view, light, volume, planeCount, planes, shadows, true, sets);
    if (!reached) {
        sets.Clear();
        return false;
    }
    // A black light adds nothing to translucent objects. For the others this comes before the
    // submission, so translucent objects are lit even when no opaque geometry is and the function
    // leaves early.
    if (kind.pass != kPassBlackLight) {
        AccumulatePointLight(sets.objects, light.pos, light.lightRadius,
                             GetLightTranslucentColor(light, params.brightness));
    }
    const ScissorBox volumeScissor =
        kind.spotPlanes ? SpotScissor(view, light) : ScissorFromSphere(view, light.pos, light.lightRadius);
    CObjectBatchList* const lit = SubmitLitGeometry(view, sets, volumeScissor);
    // Still true: the light reached something the view saw, although no opaque batch came of it.
    // SubmitLitGeometry has already emptied the lists.
    if (!lit) return true;
    CObjectBatchList& list = *lit;
    // A point light has no texture, and DrawSpotLight has already set the black light's.
    if (kind.pass == kPassSpotProjector) {
        r_SetTextureParam(LightTexture(light.lightTextureHandle, light), sp::tSpotProjector_LightMap);
    } else if (kind.pass == kPassCubeProjector) {
        r_SetTextureParam(LightTexture(light.lightTextureHandle, light), sp::tCubeProjector_LightMap);
    }
    // The volumes must be in the stencil buffer before the lit batches are drawn, and
    // EndShadowVolumes has to wait until after them. It is called only when volumes were really
    // drawn.
    const bool volumes = shadows && DrawShadowVolumes(view, light, sets, lod, kind.callback, &params, nullptr);
    list.RenderSorted(view, kind.pass, lod, kind.callback, &params);
    list.Release();
    LightScissor::Reset();
    if (volumes) CSceneRenderer::EndShadowVolumes();
    sets.Clear();
    return true;
}

// Call only after IsSoundRadius has passed, because the radius is divided by here. The projector
// matrices are left for the caller to fill.
LightParams SphereParams(const ViewParams& view, const CLightObject& light, float brightness) {
    LightParams params;
    params.view = &view;
    params.colour = GetLightColor(light, brightness);
    params.position = light.pos;
    params.invRadius = 1.0f / light.lightRadius;
    params.brightness = brightness;
    return params;
}

void SetSpecular(const LightColour& specular) { sp::vSpecularColor = ShaderFloat3{specular[0], specular[1], specular[2]}; }

// NaN and infinity fail the first test; the lower bound keeps the inverse radius from growing
// without limit.
bool IsSoundRadius(float radius) { return std::isfinite(radius) && radius >= kMinLightRadius; }

// Spot projector and black light: the black light's texture is set before its walk.
bool DrawSpotLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness,
                   std::uint32_t pass) {
    if (!IsSoundRadius(light.lightRadius)) return false;
    LightParams params = SphereParams(view, light, brightness);
    // A cone that ends before its near distance lights nothing.
    if (!r_GetSpotLightTransform(light.pos, light.rotation, light.spotAngleX, light.spotAngleY, light.spotThird,
                                 light.lightRadius, params.transform)) {
        return false;
    }
    SetSpecular(GetLightSpecularColor(light, brightness));
    if (pass == kPassBlackLight) {
        r_SetTextureParam(LightTexture(light.lightTextureHandle, light), sp::tSpotProjector_LightMap);
    }
    // The cone planes narrow the search for both kinds, and SetSpotParams reads the transform
    // filled above.
    return DrawSphereLight(view, light, LightHasShadows(light), lod, params, {pass, true, &SetSpotParams});
}

}  // namespace

void RelinkLightSectors(CLightObject& light, std::span<WorldSector* const> reached) {
    const auto* const data = static_cast<const CClientObjData*>(light.clientData);
    if (!data) return;
    // Compares before touching anything, so a light that reaches the same sectors keeps its links.
    // Linked to A and B but now reaching A and C, the counts agree at 2, yet C fails the test and
    // all links are rebuilt.
    bool same = data->sectorLinkCount == reached.size();
    for (std::size_t i = 0; same && i < reached.size(); ++i) same = IsObjectLinkedToSector(light, *reached[i]);
    if (same) return;
    UnlinkObjectFromSectors(light);
    for (WorldSector* sector : reached) {
        // A failed link does not stop the loop: the remaining sectors are still tried, and the
        // message needs detail reporting.
        if (!LinkObjectToSector(light, *sector) && sys_ShouldReport(kReportDetail)) {
            sys_DebugPrint("Light could not be linked to sector %s\n", sector->name ? sector->name : "");
        }
    }
}

void AccumulatePointLight(const std::vector<CQVObject*>& objects, const QVVector& position, float radius,
                          const LightColour& translucent) {
    const float radiusSqr = radius * radius;
    // Written as a negated comparison so that NaN is refused along with zero. A finite radius can
    // still overflow when squared, which the second test catches.
    if (!(radiusSqr > 0.0f) || !std::isfinite(radiusSqr)) return;
    for (CQVObject* object : objects) {
        // Objects without the mark are left alone, as the lit pass draws the opaque geometry
        // itself.
        if ((object->renderExtras.renderMarks & kMarkTranslucent) == 0) continue;
        const QVVector offset = object->pos - position;
        // Falls from 1 at the light to 0 at the radius and is clamped beyond it. At distance 50 of
        // radius 100 it is 1 - 2500 / 10000 = 0.75.
        const float d = std::clamp(1.0f - offset.Dot(offset) / radiusSqr, 0.0f, 1.0f);
        std::uint8_t* const bytes[3] = {&object->renderExtras.lightRed, &object->renderExtras.lightGreen,
                                        &object->renderExtras.lightBlue};
        for (int c = 0; c < 3; ++c) {
            // Adds to what earlier lights left and stops at 255. With d = 0.75, a channel of 0.4
            // adds 255 * 0.5625 * 0.4 = 57.375, so a byte of 10 becomes 67. Negative sums become 0
            // below, since the byte cannot hold them.
            const float value = std::min(255.0f, *bytes[c] + 255.0f * d * d * translucent[c]);
            *bytes[c] = static_cast<std::uint8_t>(value > 0.0f ? value : 0.0f);
        }
    }
}

void AccumulateDirectionalLight(const std::vector<CQVObject*>& objects, const LightColour& translucent) {
    for (CQVObject* object : objects) {
        if ((object->renderExtras.renderMarks & kMarkTranslucent) == 0) continue;
        std::uint8_t* const bytes[3] = {&object->renderExtras.lightRed, &object->renderExtras.lightGreen,
                                        &object->renderExtras.lightBlue};
        for (int c = 0; c < 3; ++c) {
            // No distance enters, so each marked object gets the same amount: a channel of 0.5
            // adds 127.5, and a byte of 200 stops at 255.
            const float value = std::min(255.0f, *bytes[c] + 255.0f * translucent[c]);
            *bytes[c] = static_cast<std::uint8_t>(value > 0.0f ? value : 0.0f);
        }
    }
}

bool RenderPointLight(const ViewParams& view, CLightObject& light, bool castsShadows, const LightColour& specular,
                      std::uint32_t lod, float brightness) {
    // Shadows and specular come from the caller here, while the spot, black and cube lights work
    // theirs out from the light itself.
    if (!IsSoundRadius(light.lightRadius)) return false;
    LightParams params = SphereParams(view, light, brightness);
    SetSpecular(specular);
    return DrawSphereLight(view, light, castsShadows, lod, params, {kPassPoint, false, &SetPointParams});
}

bool RenderSpotProjectorLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness) {
    return DrawSpotLight(view, light, lod, brightness, kPassSpotProjector);
}

bool RenderBlackLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness) {
    return DrawSpotLight(view, light, lod, brightness, kPassBlackLight);
}

bool RenderCubeProjectorLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness) {
    if (!IsSoundRadius(light.lightRadius)) return false;
    LightParams params = SphereParams(view, light, brightness);
    // Leaves before any shader value is written if the light's rotation and scale give no usable
    // transform.
    if (!GetCubeLightTransform(light.pos, light.rotation, light.scale, params.cubeTransform)) return false;
    SetSpecular(GetLightSpecularColor(light, brightness));
    return DrawSphereLight(view, light, LightHasShadows(light), lod, params,
                           {kPassCubeProjector, false, &SetCubeParams});
}

bool RenderDirectionalLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness) {
    DirectionalBox box;
    GetDirectionalBoxPlanes(light.pos, light.rotation, light.directionalDims, box);
    // The six planes and the scissor box both come from this box, so an unsound one ends the light
    // before the shared lists are touched.
    if (!r_IsDirectionalBoxSound(box)) return false;
    VisibleSets& sets = LightSets();
    sets.Clear();
    const bool shadows = LightHasShadows(light);
    // Left at its default, so the reach is bounded by the six planes passed with it.
    const VisVolume anything;
    bool reached = false;
    if (view.desc.explicitList) {
        reached = AddVisibleObjectsFromList(anything, 6, box.planes,
                                            static_cast<std::uint32_t>(std::max(view.desc.explicitObjectCount, 0)),
                                            view.desc.explicitObjects, sets.objects, true);
    } else {
        const float lightBox[6] = {light.directionalBoxMin.x, light.directionalBoxMin.y, light.directionalBoxMin.z,
                                   light.directionalBoxMax.x, light.directionalBoxMax.y, light.directionalBoxMax.z};
        std::uint32_t seen = 0;
        // Both must hold: the search succeeded and the view saw part of what it found.
        reached = FindVisibleInBox(anything, lightBox, 6, box.planes, ListsOf(sets), true,
                                   shadows ? kVisModeShadowBlocks : kVisModeSectorsOnly, &seen) &&
                  seen != 0;
    }
    if (!reached) {
        sets.Clear();
        return false;
    }
    // Comes before the submission for the same reason as in DrawSphereLight: the early return
    // below must not cost translucent objects their light.
    AccumulateDirectionalLight(sets.objects, GetLightTranslucentColor(light, brightness));
    CObjectBatchList* const lit = SubmitLitGeometry(view, sets, ScissorFromBox(view, box.box));
    if (!lit) return true;
    CObjectBatchList& list = *lit;
    // Position and radius keep their defaults, as SetDirectionalParams reads neither. The record
    // points at box, which lives until this function returns.
    LightParams params;
    params.view = &view;
    params.colour = GetLightColor(light, brightness);
    params.directional = &box;
    params.forward = r_GetLightAxes(light.rotation).forward;
    const bool volumes =
        shadows && DrawShadowVolumes(view, light, sets, lod, &SetDirectionalParams, &params, &params.forward);
    // Set after the shadow volumes, right before the pass that uses them, and cleared once it is
    // drawn so the textures do not stay bound to the parameters.
    r_SetTextureParam(LightTexture(light.lightTextureHandle, light), sp::tDirectional_Projection);
    r_SetTextureParam(LightTexture(light.attenuationTextureHandle, light), sp::tDirectional_Attenuation);
    list.RenderSorted(view, kPassDirectional, lod, &SetDirectionalParams, &params);
    list.Release();
    r_ClearTextureParam(sp::tDirectional_Projection);
    r_ClearTextureParam(sp::tDirectional_Attenuation);
    LightScissor::Reset();
    if (volumes) CSceneRenderer::EndShadowVolumes();
    sets.Clear();
    return true;
}

bool RenderPointFillLight(const ViewParams& view, CLightObject* const* lights, std::size_t count, std::uint32_t lod) {
    VisibleSets& sets = LightSets();
    sets.Clear();
    FillParams params;
    params.view = &view;
    // Lights past the group size are ignored, so a caller with more must split them into groups.
    for (std::size_t i = 0; i < count && i < kFillGroupSize; ++i) {
        CLightObject& light = *lights[i];
        // A skipped light leaves no gap, because slots are counted by params.count rather than i:
        // with the second of three unsound, the others take slots 0 and 1.
        if (!IsSoundRadius(light.lightRadius)) continue;
        VisVolume volume;
        volume.InitSphere(light.pos, light.lightRadius);
        // The marks stay until the group is done, so what two lights reach
        // is listed once.
        if (!FindLightReach(view, light, volume, 0, nullptr, false, false, sets)) continue;
        const float brightness = GetLightBrightness(light, view.position);
        // Goes over the whole list, not just this light's additions, because an object an earlier
        // light listed is not listed again. Those out of this light's radius get a falloff of 0
        // and gain nothing.
        AccumulatePointLight(sets.objects, light.pos, light.lightRadius, GetLightTranslucentColor(light, brightness));
        params.colour[params.count] = GetLightColor(light, brightness);
        params.position[params.count] = light.pos;
        params.invRadius[params.count] = 1.0f / light.lightRadius;
        ++params.count;
    }
    // Every way out clears the marks, or the objects would drop out of the
    // next collections.
    ClearVisibleMarks(ListsOf(sets), true);
    if (params.count == 0) {
        sets.Clear();
        return false;
    }
    CObjectBatchList& list = GetSceneRenderer().GetPassBatches();
    // No box is asked for and no scissor is set: the group is drawn in one pass and its lights may
    // lie far apart.
    SubmitLitObjects(view, sets.blocks, sets.objects, true, false, list, nullptr);
    if (!list.IsEmpty()) list.RenderSorted(view, kPassPointFill, lod, &SetPointFillParams, &params);
    list.Release();
    sets.Clear();
    // True means at least one light reached something seen, even if the list held nothing to draw.
    return true;
}
