// The draw-prim interface "IQVDrawPrim.Default" (version 0): one static
// object that copies the game's vertices into the custom-render device's
// rings and draws them through the draw-prim effects or a material's
// effect. Main thread only.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "qv_draw_prim.h"
#include "render/drawprim/draw_prim_source.h"
#include "render/effects/shader_param_values.h"

class CEffect;

inline constexpr std::uint32_t kDrawPrimQuadsPerBatch = 4096;

// Maps pixel (x, y, z) of a w x h target to clip (2x/w - 1, 1 - 2y/h, z, 1).
ShaderMatrix4x4 r_DrawPrimScreenTransform(std::uint32_t width, std::uint32_t height);

class CD3DDrawPrim final : public IQVDrawPrim {
public:
    ~CD3DDrawPrim();

    const char* GetClassName() const override { return "CD3DDrawPrim"; }
    QVResult BeginDrawPrim() override;
    QVResult EndDrawPrim() override;
    QVResult SetCamera(CQVObject* camera) override;
    CQVObject* GetCamera() override { return camera_; }
    QVResult SetZBufferMode(std::int32_t mode) override;
    std::int32_t GetZBufferMode() override { return depthMode_; }
    QVResult SetTextureResource(CResource* texture) override;
    QVResult SetTextureHandle(CTextureHandle* texture) override;
    QVResult SetTextureVideo(CVideoTexture* video) override;
    QVResult SetTextureRenderTarget(CRenderTarget* target) override;
    QVResult SetBlendMode(std::int32_t mode) override;
    std::int32_t GetBlendMode() override { return blendMode_; }
    QVResult SetTransformType(std::int32_t type) override;
    std::int32_t GetTransformType() override { return transformType_; }
    QVResult DrawLines(const QVDrawPrimVertex* vertices, std::uint32_t lines) override;
    QVResult DrawQuads(const QVDrawPrimVertex* vertices, std::uint32_t quads) override;
    QVResult DrawTexturedQuads(const QVDrawPrimTexVertex* vertices, std::uint32_t quads) override;
    QVResult DrawTriangles(const QVDrawPrimVertex* vertices, std::uint32_t triangles) override;
    QVResult DrawTexturedTriangles(const QVDrawPrimTexVertex* vertices, std::uint32_t triangles) override;
    QVResult BeginMaterialDrawPrim() override;
    QVResult EndMaterialDrawPrim() override;
    QVResult DrawMaterialTriangles(const QVDrawPrimMaterialVertex* vertices, std::uint32_t triangles,
                                   CMaterial* material) override;
    QVResult DrawMaterialQuads(const QVDrawPrimMaterialVertex* vertices, std::uint32_t quads,
                               CMaterial* material) override;
    QVResult DrawWithMaterial(CMaterial* material, CVertexDecl* declaration, const void* vertices,
                              std::uint32_t primitives, std::uint32_t stride, std::uint32_t verticesPerPrimitive,
                              bool quads) override;

    // Renderer start and shutdown.
    bool LoadEffects();
    void ReleaseEffects();
    // Tests: both blocks closed, every setting back to its default, the
    // texture source released.
    void Reset();
    std::int32_t GetNesting() const { return nesting_; }
    std::int32_t GetMaterialNesting() const { return materialNesting_; }
    CEffect* GetActiveEffect() const { return effect_; }

private:
    // Whole primitives copied into the vertex rings and drawn, batch by
    // batch; untextured vertices are widened to the textured layout.
    struct Batches {
        const std::uint8_t* vertices;
        std::uint32_t count;
        std::uint32_t stride;
        std::uint32_t perPrimitive;
        std::uint32_t primitiveType;
        bool quads;
        bool untextured;
    };
    QVResult Draw(const Batches& batches);
    QVResult DrawInBlock(const Batches& batches);
    static QVResult DrawBatches(const Batches& batches);
    bool InBlock() const { return nesting_ > 0 || materialNesting_ > 0; }
    QVResult DrawMaterialPrims(const void* vertices, std::uint32_t count, CMaterial* material,
                               std::uint32_t perPrimitive, bool quads);

    // The source set, and applied at once inside a draw block.
    template <typename Source>
    QVResult SetSource(void (CDrawPrimTextureSource::*set)(Source*), Source* source);

    void SaveStates();
    void RestoreStates();
    void ApplyTransform();
    void ApplyTexture();
    void ApplyCamera();
    void ApplyDepthMode();
    void BeginEffect();
    void EndEffect();

    std::int32_t nesting_ = 0;
    CEffect* effect_ = nullptr;
    ShaderMatrix4x4 savedToClip_{};
    CDrawPrimTextureSource texture_;
    std::int32_t blendMode_ = 0;
    std::int32_t transformType_ = 0;
    std::int32_t materialNesting_ = 0;
    CQVObject* camera_ = nullptr;
    std::int32_t depthMode_ = 0;
    struct SavedStates {
        std::uint32_t zEnable = 0, zWrite = 0, cull = 0, fill = 0, alphaBlend = 0;
        gfx::Viewport viewport;
        bool viewportChanged = false;
    } saved_;
    // An untextured draw bound the white texture over the source's.
    bool whiteBound_ = false;
};

// The registered object.
CD3DDrawPrim& r_DrawPrim();
