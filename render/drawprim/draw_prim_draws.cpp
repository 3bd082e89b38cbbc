// Draw-prim's draws: the plain primitives through the draw-prim effects and
// primitives with a material's own effect.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/console/render_console_vars.h"
#include "render/custom/custom_render_device.h"
#include "render/custom/vertex_decl_mgr.h"
#include "render/device/d3d_device.h"
#include "render/drawprim/draw_prim.h"
#include "render/drawprim/draw_prim_effects.h"
#include "render/effects/effect.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/global_shader_textures.h"
#include "render/effects/technique_table.h"
#include "render/effects/texture_params.h"
#include "render/interface/renderer_interface.h"
#include "render/materials/material.h"
#include "render/targets/render_target.h"
#include "render/targets/target_shader_params.h"
#include "render/textures/render_context.h"

namespace {

// Returned when a draw is blocked by the state it meets, such as the other kind of block being
// open or a device call failing, while QV_INVALIDPARAMS reports arguments or setup the draw cannot
// use.
constexpr QVResult kRefused = 1;
constexpr std::uint32_t kTexturedStride = sizeof(QVDrawPrimTexVertex);
constexpr std::uint32_t kMaterialStride = sizeof(QVDrawPrimMaterialVertex);
constexpr std::uint32_t kMaxDetail = 2;

// Copies each short vertex over the front of a zeroed textured one, so the members it lacks reach
// the ring as zero. This holds only while QVDrawPrimVertex matches the first bytes of
// QVDrawPrimTexVertex; a member moved in one has to move in the other.
void Widen(const std::uint8_t* from, std::uint32_t vertices, std::uint8_t* to) {
    for (std::uint32_t i = 0; i < vertices; ++i, from += sizeof(QVDrawPrimVertex), to += kTexturedStride) {
        QVDrawPrimTexVertex vertex{};
        std::memcpy(&vertex, from, sizeof(QVDrawPrimVertex));
        std::memcpy(to, &vertex, kTexturedStride);
    }
}

// A parameter the effect owns for some other pass type does not count: its mask needs the bit of
// this pass type. The answer decides whether DrawWithMaterial pays for a copy of the target.
bool UsesCurFrame(const CEffect& effect, std::uint32_t passType) {
    for (std::uint32_t i = 0; i < effect.GetGlobalParamCount(); ++i) {
        if (effect.GetGlobalParam(i) == &sp::tCurFrameMap && (effect.GetGlobalParamMask(i) & (1u << passType))) {
            return true;
        }
    }
    return false;
}

// The current target with a reference for the caller, else the default one.
CRenderTarget* HeldTarget() {
    CRenderTarget* target = r_GetRendererInterface().GetRenderTarget();
    if (!target) {
        target = r_GetDevice().GetDefaultTarget();
        // Only the default target needs the extra reference; the one from GetRenderTarget passes
        // its own on. Both lookups can come back empty, so callers have to handle null.
        if (target) target->AddRef();
    }
    return target;
}

}  // namespace

QVResult CD3DDrawPrim::DrawLines(const QVDrawPrimVertex* vertices, std::uint32_t lines) {
    return Draw({reinterpret_cast<const std::uint8_t*>(vertices), lines, sizeof(QVDrawPrimVertex), 2, QVPRIM_LINELIST,
                 false, true});
}

QVResult CD3DDrawPrim::DrawQuads(const QVDrawPrimVertex* vertices, std::uint32_t quads) {
    // Quads travel as a triangle list: four vertices each are copied, and the device's quad
    // indices turn them into two triangles.
    return Draw({reinterpret_cast<const std::uint8_t*>(vertices), quads, sizeof(QVDrawPrimVertex), 4,
                 QVPRIM_TRIANGLELIST, true, true});
}

QVResult CD3DDrawPrim::DrawTexturedQuads(const QVDrawPrimTexVertex* vertices, std::uint32_t quads) {
    return Draw({reinterpret_cast<const std::uint8_t*>(vertices), quads, kTexturedStride, 4, QVPRIM_TRIANGLELIST, true,
                 false});
}

QVResult CD3DDrawPrim::DrawTriangles(const QVDrawPrimVertex* vertices, std::uint32_t triangles) {
    return Draw({reinterpret_cast<const std::uint8_t*>(vertices), triangles, sizeof(QVDrawPrimVertex), 3,
                 QVPRIM_TRIANGLELIST, false, true});
}

QVResult CD3DDrawPrim::DrawTexturedTriangles(const QVDrawPrimTexVertex* vertices, std::uint32_t triangles) {
    return Draw({reinterpret_cast<const std::uint8_t*>(vertices), triangles, kTexturedStride, 3, QVPRIM_TRIANGLELIST,
                 false, false});
}

// Wraps the draw in its own begin and end pair, so it works both outside a block and nested in the
// caller's. EndDrawPrim runs even when the draw fails, which keeps the nesting count balanced.
QVResult CD3DDrawPrim::Draw(const Batches& batches) {
    // Plain and material blocks exclude each other; DrawMaterialPrims makes the opposite check on
    // nesting_.
    if (materialNesting_ > 0) return kRefused;
    if (!batches.vertices || batches.count == 0) return QV_INVALIDPARAMS;
    const QVResult begun = BeginDrawPrim();
    if (begun != QV_OK) return begun;
    const QVResult drawn = DrawInBlock(batches);
    EndDrawPrim();
    return drawn;
}

QVResult CD3DDrawPrim::DrawInBlock(const Batches& batches) {
    if (!effect_) return QV_INVALIDPARAMS;
    if (batches.untextured) {
        // Untextured vertices share the textured declaration and effects, so something must be
        // bound for the shader to sample. The flag tells a later textured draw that the source's
        // own texture has been displaced.
        r_SetTextureParam(CGlobalShaderTextures::Instance().GetWhite(), sp::tDrawPrimTexture);
        whiteBound_ = true;
    } else if (whiteBound_) {
        // An untextured draw earlier in the block left the white texture bound.
        ApplyTexture();
    }
    // The pass is already open here, and an effect passes parameters changed inside a pass to the
    // device only on commit. This has to follow the texture change and precede the draw.
    effect_->CommitChanges();
    CCustomRenderDevice& device = CCustomRenderDevice::Instance();
    if (device.SetVertexDeclaration(CDrawPrimEffects::Instance().GetTexturedDecl()) != QV_OK) return kRefused;
    const QVResult drawn = DrawBatches(batches);
    device.ReleaseBindings();
    return drawn;
}

// Splits the primitives into pieces the vertex ring can take, and for each one locks, copies,
// unlocks and draws. A failure stops the loop at once, but batches already drawn stay drawn.
QVResult CD3DDrawPrim::DrawBatches(const Batches& batches) {
    CCustomRenderDevice& device = CCustomRenderDevice::Instance();
    if (batches.quads && device.UseQuadIndices() != QV_OK) return kRefused;
    // Ring space is measured in the layout written, not the one read: untextured input takes the
    // wider textured stride, while the source pointer still advances by batches.stride.
    const std::uint32_t ringStride = batches.untextured ? kTexturedStride : batches.stride;
    // No batch wants more than one ring holds, so the counts never overflow.
    const std::uint32_t ringPrimitives = std::max(kVertexRingBytes / ringStride / batches.perPrimitive, 1u);
    // Quads are also capped by kDrawPrimQuadsPerBatch. If the ring has room for that many and each
    // lock is granted in full, 10000 quads go out as 4096, 4096 and 1808.
    const std::uint32_t batchLimit = batches.quads ? std::min(kDrawPrimQuadsPerBatch, ringPrimitives) : ringPrimitives;
    const std::uint8_t* from = batches.vertices;
    std::uint32_t remaining = batches.count;
    while (remaining > 0) {
        const std::uint32_t wanted = std::min(remaining, batchLimit);
        QVVertexLock lock;
        if (device.LockVertices(batches.perPrimitive, wanted * batches.perPrimitive, batches.perPrimitive, &lock) !=
            QV_OK) {
            return kRefused;
        }
        // The lock may grant fewer vertices than asked, so the count is rounded down to whole
        // primitives: 10 vertices granted for quads give 10 / 4 = 2 quads, and 8 vertices are
        // written. The rest waits for the next round.
        const std::uint32_t primitives = std::min(lock.count / batches.perPrimitive, wanted);
        const std::uint32_t vertices = primitives * batches.perPrimitive;
        if (batches.untextured) {
            Widen(from, vertices, static_cast<std::uint8_t*>(lock.data));
        } else {
            std::memcpy(lock.data, from, std::size_t{vertices} * batches.stride);
        }
        if (device.UnlockVertices(&lock) != QV_OK) return kRefused;
        // Each quad takes six indices, so 2 quads draw 12 indices over 8 vertices. Both calls pass
        // lock.firstVertex because the batch can land anywhere in the ring.
        const QVResult drawn =
            batches.quads ? device.RenderIndexed(QVPRIM_TRIANGLELIST, 0, primitives * 6, lock.firstVertex, 0, vertices)
                          : device.Render(batches.primitiveType, lock.firstVertex, vertices);
        if (drawn != QV_OK) return kRefused;
        // Both steps use what was really drawn rather than what was wanted, so a short lock skips
        // nothing.
        remaining -= primitives;
        from += std::size_t{vertices} * batches.stride;
    }
    return QV_OK;
}

// --- materials ----------------------------------------------------------------------

QVResult CD3DDrawPrim::DrawMaterialTriangles(const QVDrawPrimMaterialVertex* vertices, std::uint32_t triangles,
                                             CMaterial* material) {
    return DrawMaterialPrims(vertices, triangles, material, 3, false);
}

QVResult CD3DDrawPrim::DrawMaterialQuads(const QVDrawPrimMaterialVertex* vertices, std::uint32_t quads,
                                         CMaterial* material) {
    return DrawMaterialPrims(vertices, quads, material, 4, true);
}

// The material counterpart of Draw: it opens and closes its own material block and supplies the
// material declaration, whose stride DrawWithMaterial compares with kMaterialStride.
QVResult CD3DDrawPrim::DrawMaterialPrims(const void* vertices, std::uint32_t count, CMaterial* material,
                                         std::uint32_t perPrimitive, bool quads) {
    if (nesting_ > 0) return kRefused;
    const QVResult begun = BeginMaterialDrawPrim();
    if (begun != QV_OK) return begun;
    const QVResult drawn = DrawWithMaterial(material, CDrawPrimEffects::Instance().GetMaterialDecl(), vertices, count,
                                            kMaterialStride, perPrimitive, quads);
    EndMaterialDrawPrim();
    return drawn;
}

// Draws with the material's effect for the "Translucent" pass type. The steps depend on their
// order: transforms, declaration, effect begin, material parameters, scene parameters, then the
// passes. Every exit after the declaration is set undoes what was acquired up to that point.
QVResult CD3DDrawPrim::DrawWithMaterial(CMaterial* material, CVertexDecl* declaration, const void* vertices,
                                        std::uint32_t primitives, std::uint32_t stride,
                                        std::uint32_t verticesPerPrimitive, bool quads) {
    if (!material || !declaration || !vertices || primitives == 0) return QV_INVALIDPARAMS;
    // The ring is laid out at the declaration's stride; any other would copy
    // past the lock. A primitive needs vertices, and quads are four.
    if (stride == 0 || stride != declaration->GetStride(0) || verticesPerPrimitive == 0 ||
        (quads && verticesPerPrimitive != 4)) {
        return QV_INVALIDPARAMS;
    }
    CEffect* const own = material->GetEffect();
    if (!own) return QV_INVALIDPARAMS;
    const std::uint32_t passType = r_GetTechniqueId("Translucent");
    // Clamped while still signed, since a negative setting cast first would become a huge level. A
    // setting of -1 gives 0 and 5 gives 2.
    const auto level = static_cast<std::uint32_t>(std::clamp(g_CV_LODMaterials.value, 0, static_cast<int>(kMaxDetail)));
    // The effect drawn with may differ from the material's own, so everything below uses this one.
    CEffect* const effect = own->GetLODEffect(passType, level);
    if (!effect) return QV_INVALIDPARAMS;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    r_GetRendererInterface().GetRenderTargetDims(&width, &height);
    const double time = r_GetClientTime();
    // Vertices are given in pixels of the current target, hence the identity world matrix. On a
    // 1280 x 720 target, pixel (640, 360) lands at clip (0, 0). These are set before Begin, which
    // writes changed global parameters into the effect.
    sp::mObjectToWorld = ShaderMatrix4x4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    sp::mObjectToClip = r_DrawPrimScreenTransform(width, height);
    sp::vObjectSpaceEyePos = ShaderFloat3{0, 0, 0};

    CCustomRenderDevice& device = CCustomRenderDevice::Instance();
    if (device.SetVertexDeclaration(declaration) != QV_OK) return kRefused;
    std::uint32_t passes = 0;
    // Begin refuses while another effect is active or when this pass type and level have no
    // technique. Only the bindings need undoing here.
    if (!effect->Begin(passType, level, &passes)) {
        device.ReleaseBindings();
        return kRefused;
    }
    CRenderTarget* const target = HeldTarget();
    CRenderContext context;
    context.target = target;
    context.frameTimeSeconds = static_cast<float>(time);
    // Without the End call on this path the effect would stay the active one, and every later
    // CEffect::Begin would be refused.
    if (!material->ApplyParams(&context, *effect, passType, level) || !target) {
        if (target) target->Release();
        effect->End();
        device.ReleaseBindings();
        return kRefused;
    }
    material->ApplyInstanceParams(nullptr, &context, *effect, passType, level);
    // Copied before the first pass draws, so the material samples the picture as it was without
    // itself.
    if (UsesCurFrame(*effect, passType)) target->CopyToCurFrameTexture(0);
    CGlobalShaderTextures::Instance().BindParams();
    target->BindShaderParams();
    // Time in minutes, wrapping every 300 seconds: 330 seconds gives 30 / 60 = 0.5. The wrap is
    // done in double, so a long session loses no precision in the float.
    sp::fTime = static_cast<float>(std::fmod(time, 300.0) / 60.0);
    sp::fScene_FarZ = g_CV_FarZ.value;
    sp::fScene_NearZ = g_CV_NearZ.value;
    sp::vScene_ScreenRes = ShaderFloat2{static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight())};
    sp::vObjectLightColor = ShaderFloat4{1, 1, 1, 1};

    const Batches batches{static_cast<const std::uint8_t*>(vertices), primitives, stride, verticesPerPrimitive,
                          QVPRIM_TRIANGLELIST, quads, false};
    QVResult drawn = QV_OK;
    // Every pass copies the vertices into the ring again. A failed BeginPass leaves the loop
    // without EndPass, as no pass was opened.
    for (std::uint32_t pass = 0; pass < passes && drawn == QV_OK; ++pass) {
        if (!effect->BeginPass(pass)) {
            drawn = kRefused;
            break;
        }
        effect->CommitChanges();
        drawn = DrawBatches(batches);
        effect->EndPass();
    }
    // Reached after failed passes too. The frame textures are unbound before the target reference
    // from HeldTarget is given up.
    r_ClearFrameTextureParams();
    CGlobalShaderTextures::Instance().UnbindParams();
    target->Release();
    effect->End();
    device.ReleaseBindings();
    return drawn;
}
