// Drawing lines, triangles and quads straight from vertex arrays, in screen
// pixels or in the world of the last view, with one texture, a blend mode
// and a depth mode; and triangles or quads with any material's effect.
// Results: QV_OK, 1 for a refused or failed call, QV_INVALIDPARAMS.
#pragma once

#include <cstdint>
#include <type_traits>

#include "qv_registry.h"
#include "qv_result.h"

class CMaterial;
class CQVObject;
class CRenderTarget;
class CResource;
class CTextureHandle;
class CVertexDecl;
class CVideoTexture;

// Colours are ARGB; positions are pixels (transform type 0) or world units.
struct QVDrawPrimVertex {
    float x, y, z;
    std::uint32_t colour;
};
struct QVDrawPrimTexVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
struct QVDrawPrimMaterialVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
    float normal[3];
    float tangent[3];
    float binormal[3];
};
static_assert(sizeof(QVDrawPrimVertex) == 16 && std::is_standard_layout_v<QVDrawPrimVertex>);
static_assert(sizeof(QVDrawPrimTexVertex) == 24 && std::is_standard_layout_v<QVDrawPrimTexVertex>);
static_assert(sizeof(QVDrawPrimMaterialVertex) == 60 && std::is_standard_layout_v<QVDrawPrimMaterialVertex>);

inline constexpr std::int32_t QVDRAWPRIM_BLEND_NONE = 0;
inline constexpr std::int32_t QVDRAWPRIM_BLEND_ADD = 1;
inline constexpr std::int32_t QVDRAWPRIM_BLEND_TRANSLUCENT = 2;

inline constexpr std::int32_t QVDRAWPRIM_TRANSFORM_SCREEN = 0;
inline constexpr std::int32_t QVDRAWPRIM_TRANSFORM_WORLD = 1;

// Bit 0 writes depth, bit 1 tests it.
inline constexpr std::int32_t QVDRAWPRIM_Z_OFF = 0;
inline constexpr std::int32_t QVDRAWPRIM_Z_WRITE = 1;
inline constexpr std::int32_t QVDRAWPRIM_Z_TEST = 2;
inline constexpr std::int32_t QVDRAWPRIM_Z_TEST_WRITE = 3;

inline constexpr const char* kQVDrawPrimName = "IQVDrawPrim.Default";
inline constexpr std::uint32_t kQVDrawPrimVersion = 0;

// Draws outside a Begin/EndDrawPrim block set up and tear down around each
// call; a game drawing many batches brackets them itself. The texture
// source is released at the end of every outermost block.
class IQVDrawPrim : public IQVInterface {
public:
    virtual QVResult BeginDrawPrim() = 0;                                                          // 1
    virtual QVResult EndDrawPrim() = 0;                                                            // 2
    // A camera object, whose screen rectangle becomes the viewport, or null.
    virtual QVResult SetCamera(CQVObject* camera) = 0;                                             // 3
    virtual CQVObject* GetCamera() = 0;                                                            // 4
    virtual QVResult SetZBufferMode(std::int32_t mode) = 0;                                        // 5
    virtual std::int32_t GetZBufferMode() = 0;                                                     // 6
    // Each texture setter replaces whatever source was set, holding one reference.
    virtual QVResult SetTextureResource(CResource* texture) = 0;                                   // 7
    virtual QVResult SetTextureHandle(CTextureHandle* texture) = 0;                                // 8
    virtual QVResult SetTextureVideo(CVideoTexture* video) = 0;                                    // 9
    virtual QVResult SetTextureRenderTarget(CRenderTarget* target) = 0;                            // 10
    virtual QVResult SetBlendMode(std::int32_t mode) = 0;                                          // 11
    virtual std::int32_t GetBlendMode() = 0;                                                       // 12
    virtual QVResult SetTransformType(std::int32_t type) = 0;                                      // 13
    virtual std::int32_t GetTransformType() = 0;                                                   // 14
    virtual QVResult DrawLines(const QVDrawPrimVertex* vertices, std::uint32_t lines) = 0;        // 15
    virtual QVResult DrawQuads(const QVDrawPrimVertex* vertices, std::uint32_t quads) = 0;        // 16
    virtual QVResult DrawTexturedQuads(const QVDrawPrimTexVertex* vertices, std::uint32_t quads) = 0;  // 17
    virtual QVResult DrawTriangles(const QVDrawPrimVertex* vertices, std::uint32_t triangles) = 0;    // 18
    virtual QVResult DrawTexturedTriangles(const QVDrawPrimTexVertex* vertices,
                                           std::uint32_t triangles) = 0;                          // 19
    virtual QVResult BeginMaterialDrawPrim() = 0;                                                  // 20
    virtual QVResult EndMaterialDrawPrim() = 0;                                                    // 21
    virtual QVResult DrawMaterialTriangles(const QVDrawPrimMaterialVertex* vertices, std::uint32_t triangles,
                                           CMaterial* material) = 0;                              // 22
    virtual QVResult DrawMaterialQuads(const QVDrawPrimMaterialVertex* vertices, std::uint32_t quads,
                                       CMaterial* material) = 0;                                  // 23
    // Vertices of any declaration: primitives of verticesPerPrimitive
    // vertices each, stride bytes apart; quads are four vertices drawn as two
    // triangles.
    virtual QVResult DrawWithMaterial(CMaterial* material, CVertexDecl* declaration, const void* vertices,
                                      std::uint32_t primitives, std::uint32_t stride,
                                      std::uint32_t verticesPerPrimitive, bool quads) = 0;        // 24

protected:
    ~IQVDrawPrim() = default;
};
