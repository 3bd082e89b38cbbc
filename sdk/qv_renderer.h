// What the game shares with the renderer interface "IQVRenderer.Default"
// (version 0). The game module relies on the order of the virtual slots,
// duplicates and ignored arguments included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "qv_registry.h"
#include "qv_render_mode.h"
#include "qv_result.h"

// Sets the contract between the game and the renderer: one abstract class whose calls go through
// numbered virtual slots, plus a plain statistics block and a few flag values. The game gets the
// implementation through the interface registry by name and version, and from then on passes
// opaque pointers (materials, render targets, decals) back into the same interface. Modes, views,
// render targets, materials and model decals follow one another in the slot order. Both sides must
// be built from the same order and the same block layout, because a call is found by its slot
// position and not by its name.
inline constexpr std::uint32_t kRenderStatWordCount = 56;

// A reset count and the statistics words. The game may hand the renderer a
// block of its own; the renderer writes word 5 (available texture memory in
// bytes) and words 8 and 9, and leaves every other word 0 after a reset.
struct RenderStats {
    // Comes before the words and is not one of them, so word numbers start after it.
    std::uint32_t count = 0;
    // Word n lies at byte 4 + 4 * n of the block: word 5 at 24, words 8 and 9 at 36 and 40. The
    // initialiser zeroes a block the game declares itself.
    std::uint32_t words[kRenderStatWordCount] = {};
};
// Comes to 4 + 4 * 56 = 228 bytes. A block made by the game is written by the renderer, so a size
// that differed between the two would let writes run past its end. Standard layout is what makes
// the offsetof check below well defined.
static_assert(sizeof(RenderStats) == 4 + 4 * kRenderStatWordCount && std::is_standard_layout_v<RenderStats>);
static_assert(offsetof(RenderStats, words) == 4);

// Pass this and the version below to QV_HOLDER. The holder keeps the pointer without copying the
// text, which works here because a string literal lives as long as the module.
inline constexpr const char* kQVRendererName = "IQVRenderer.Default";
inline constexpr std::uint32_t kQVRendererVersion = 0;

// ClearRenderTarget flags.
inline constexpr std::uint32_t kClearColour = 0x1;
// The three clear flags are separate bits to be joined with |: colour and depth give 0x3, all
// three give 0x7.
inline constexpr std::uint32_t kClearDepth = 0x2;
inline constexpr std::uint32_t kClearStencil = 0x4;

// CreateRenderTarget refuses this flag: only the renderer wraps the screen.
inline constexpr std::uint32_t kRenderTargetScreenFlag = 0x40;

// Declared but not defined here, so code with just this header can hold pointers to these types
// but cannot read, copy or call them. That is why even reference counting and name lookup go
// through renderer slots.
class CMaterial;
class CQVObject;
class CRenderTarget;
class CResource;
class CVideoTexture;
struct CRenderTargetTexture;
struct ModelDecal;

using ModelDecalRemoveFn = void (*)(ModelDecal* decal, void* user);

// The numbers at the line ends count from GetClassName, inherited as slot 0. Inserting, removing
// or moving a declaration shifts every later slot, and a module built with the old order would
// then call the wrong operation without any error at load. Changing a parameter list breaks such a
// module in the same way.
class IQVRenderer : public IQVInterface {
public:
    // The result is the head of a list linked through RenderMode::next. Keep that head while
    // walking, since the links run one way and slot 2 takes the list back.
    virtual RenderMode* GetRenderModes() = 0;                                                        // 1
    virtual RenderMode* FreeRenderModes(RenderMode* list) = 0;                                       // 2
    virtual QVResult GetRenderTargetDims(std::uint32_t* width, std::uint32_t* height) = 0;           // 3
    virtual QVResult ClearRenderTarget(std::uint32_t flags, std::uint32_t colour) = 0;               // 4
    virtual bool IsIn3D() = 0;                                                                       // 5
    virtual QVResult Start3D() = 0;                                                                  // 6
    virtual QVResult End3D() = 0;                                                                    // 7
    // The argument has no effect but has to stay, since callers built against this signature pass
    // it.
    virtual QVResult StoreRenderTargetFrame(std::uint32_t ignored) = 0;                              // 8
    virtual QVResult FlipScreen() = 0;                                                               // 9
    // Takes the address of a block and not a copy, so a block of the game's own must stay alive
    // for as long as the renderer may write to it.
    virtual QVResult SetRenderStats(RenderStats* stats) = 0;                                         // 10
    // Hands out the address of a block through the output and does not fill in a copy, hence the
    // double pointer.
    virtual QVResult GetRenderStats(RenderStats** stats) = 0;                                        // 11
    // The bias pair is stored under an index, and slot 13 gives an object such an index instead of
    // the values themselves.
    virtual QVResult SetDepthBias(std::uint32_t index, float slopeScaleBias, float bias) = 0;        // 12
    virtual QVResult SetObjectDepthBiasIndex(CQVObject* object, std::uint32_t index) = 0;            // 13
    virtual QVResult WorldPosToScreen(CQVObject* camera, const QVVector& world, QVVector* out) = 0;  // 14
    // A screen position by itself fixes just a line of sight; distance picks the point along it.
    virtual QVResult ScreenPosToWorld(CQVObject* camera, const float* screen, float distance,
                                      QVVector* out) = 0;                                            // 15
    // rect: left, top, right, bottom in 0..1; clipPlane: normal and distance, or null.
    virtual QVResult RenderView(const QVRigidTransform& transform, const QVVector& visibilityPoint, const float* fov,
                                const float* rect, const float* clipPlane, std::uint32_t ignored) = 0;  // 16
    // Takes the arguments of slot 16 without the trailing ignored one. rect is in fractions, not
    // pixels: 0.5, 0, 1, 1 is the right half, which on a 640 x 480 target spans x from 320 to 640.
    virtual QVResult RenderViewNoStyle(const QVRigidTransform& transform, const QVVector& visibilityPoint,
                                       const float* fov, const float* rect, const float* clipPlane) = 0;  // 17
    virtual QVResult RenderCameraDefault(CQVObject* camera) = 0;                                     // 18
    virtual QVResult RenderViewStyle(const QVRigidTransform& transform, const QVVector& visibilityPoint, const float* fov,
                                     bool orthographic, const float* rect, const float* clipPlane,
                                     const char* style) = 0;                                         // 19
    virtual QVResult RenderCameraStyle(CQVObject* camera, const char* style) = 0;                    // 20
    // The array holds count pointers and is read-only to the renderer; the objects it points to
    // are not const.
    virtual QVResult RenderCameraObjects(CQVObject* camera, CQVObject* const* objects, std::uint32_t count) = 0;  // 21
    virtual QVResult RenderCameraObjectsStyle(CQVObject* camera, CQVObject* const* objects, std::uint32_t count,
                                              const char* style) = 0;                                // 22
    virtual QVResult MakeCubicEnvMap(const QVVector& position, std::uint32_t size, const char* fileName) = 0;  // 23
    virtual QVResult MakeScreenShot(const char* fileName) = 0;                                       // 24
    // The new target comes back through the last argument, while the return value carries the
    // result. These flags are a different set from the ClearRenderTarget ones.
    virtual QVResult CreateRenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t flags,
                                        CRenderTarget** target) = 0;                                 // 25
    virtual QVResult AddRefRenderTarget(CRenderTarget* target) = 0;                                  // 26
    virtual QVResult ReleaseRenderTarget(CRenderTarget* target) = 0;                                 // 27
    virtual QVResult SetRenderTarget(CRenderTarget* target, std::uint32_t face) = 0;                 // 28
    // Returns the target but not the face given to slot 28, so code that saves and restores the
    // current target has to remember the face itself.
    virtual CRenderTarget* GetRenderTarget() = 0;                                                    // 29
    virtual QVResult SetRenderTargetScreen() = 0;                                                    // 30
    virtual QVResult CopyRenderTarget(CRenderTarget* source, const float* sourceRect, CRenderTarget* destination,
                                      const float* destinationRect) = 0;                             // 31
    // The handle is an object apart from its target, with its own references (slots 33 and 34).
    // Slot 37 can therefore point it at another target while the handle stays the same.
    virtual CRenderTargetTexture* CreateRenderTargetTexture(CRenderTarget* target) = 0;              // 32
    virtual QVResult AddRefRenderTargetTexture(CRenderTargetTexture* handle) = 0;                    // 33
    virtual QVResult ReleaseRenderTargetTexture(CRenderTargetTexture* handle) = 0;                   // 34
    virtual QVResult GetRenderTargetTextureUsed(CRenderTargetTexture* handle, std::uint8_t* used) = 0;  // 35
    virtual QVResult ClearRenderTargetTextureUsed(CRenderTargetTexture* handle) = 0;                 // 36
    virtual QVResult SetRenderTargetTextureTarget(CRenderTargetTexture* handle, CRenderTarget* target) = 0;  // 37
    virtual CMaterial* CreateMaterial(const char* fileName) = 0;                                     // 38
    virtual QVResult ReleaseMaterial(CMaterial* material) = 0;                                       // 39
    virtual QVResult AddRefMaterial(CMaterial* material) = 0;                                        // 40
    virtual CMaterial* CloneMaterial(CMaterial* material) = 0;                                       // 41
    virtual QVResult GetMaterialName(CMaterial* material, char* buffer, std::uint32_t length) = 0;   // 42
    virtual QVResult RefreshDeviceObjects() = 0;                                                     // 43
    // Slots 44 to 54 set a named parameter and slots 55 to 65 read one, in matching order: the
    // reader of setter n is n + 11, so 44 pairs with 55 and 54 with 65.
    virtual QVResult SetMaterialFloat(CMaterial* material, const char* name, float value) = 0;       // 44
    virtual QVResult SetMaterialBool(CMaterial* material, const char* name, std::uint32_t value) = 0;  // 45
    // This slot and the next two have identical signatures and carry no length, so the compiler
    // cannot notice an array that is too short for the slot chosen.
    virtual QVResult SetMaterialVector(CMaterial* material, const char* name, const float* value) = 0;  // 46
    virtual QVResult SetMaterialVector4(CMaterial* material, const char* name, const float* value) = 0;  // 47
    virtual QVResult SetMaterialMatrix(CMaterial* material, const char* name, const float* value) = 0;  // 48
    virtual QVResult SetMaterialTexture(CMaterial* material, const char* name, CResource* texture) = 0;  // 49
    // Both texts have the same type: the parameter name comes first, then the file. Swapping them
    // still compiles.
    virtual QVResult SetMaterialTextureFile(CMaterial* material, const char* name, const char* fileName) = 0;  // 50
    virtual QVResult SetMaterialTextureRenderTarget(CMaterial* material, const char* name,
                                                    CRenderTarget* target) = 0;                      // 51
    virtual QVResult SetMaterialTextureRenderTargetTexture(CMaterial* material, const char* name,
                                                           CRenderTargetTexture* handle) = 0;        // 52
    virtual QVResult SetMaterialTextureVideo(CMaterial* material, const char* name, CVideoTexture* video) = 0;  // 53
    virtual QVResult SetMaterialInt(CMaterial* material, const char* name, std::int32_t value) = 0;  // 54
    virtual QVResult GetMaterialFloat(CMaterial* material, const char* name, float* value) = 0;      // 55
    // Writes through a one-byte pointer although the setter takes 32 bits. Pass a real
    // std::uint8_t: a 32-bit variable holding 0xFFFFFFFF, passed by cast, would still read as
    // 0xFFFFFF00 on a little-endian machine after a 0 was written.
    virtual QVResult GetMaterialBool(CMaterial* material, const char* name, std::uint8_t* value) = 0;  // 56
    virtual QVResult GetMaterialVector(CMaterial* material, const char* name, float* value) = 0;     // 57
    virtual QVResult GetMaterialVector4(CMaterial* material, const char* name, float* value) = 0;    // 58
    virtual QVResult GetMaterialMatrix(CMaterial* material, const char* name, float* value) = 0;     // 59
    virtual QVResult GetMaterialTexture(CMaterial* material, const char* name, CResource** texture) = 0;  // 60
    virtual QVResult GetMaterialTextureAnimName(CMaterial* material, const char* name, char* buffer,
                                                std::uint32_t length) = 0;                           // 61
    virtual QVResult GetMaterialTextureRenderTarget(CMaterial* material, const char* name,
                                                    CRenderTarget** target) = 0;                     // 62
    virtual QVResult GetMaterialTextureRenderTargetTexture(CMaterial* material, const char* name,
                                                           CRenderTargetTexture** handle) = 0;       // 63
    virtual QVResult GetMaterialTextureVideo(CMaterial* material, const char* name, CVideoTexture** video) = 0;  // 64
    virtual QVResult GetMaterialInt(CMaterial* material, const char* name, std::int32_t* value) = 0;  // 65
    virtual QVResult ResetMaterialParam(CMaterial* material, const char* name) = 0;                 // 66
    // Here colour is a single 32-bit value, whereas slots 78 and 79 use four separate floats, so a
    // value cannot be carried from one to the other without conversion.
    virtual QVResult CreateModelDecal(CQVObject* model, const float* transform, CMaterial* material, bool useColour,
                                      std::uint32_t colour, ModelDecal** decal) = 0;                 // 67
    virtual QVResult RemoveModelDecal(ModelDecal* decal) = 0;                                        // 68
    // The double pointer goes with count and stands for several decals, unlike the same type in
    // slot 67, which receives a single new one.
    virtual QVResult GetModelDecals(CQVObject* model, ModelDecal** decals, std::uint32_t* count) = 0;  // 69
    virtual QVResult GetModelDecalModel(ModelDecal* decal, CQVObject** model) = 0;                   // 70
    virtual QVResult AttachModelDecal(ModelDecal* decal, CQVObject* model) = 0;                      // 71
    virtual QVResult GetModelDecalTransform(ModelDecal* decal, float* transform) = 0;                // 72
    virtual QVResult SetModelDecalTransform(ModelDecal* decal, const float* transform) = 0;          // 73
    virtual QVResult GetModelDecalMaterial(ModelDecal* decal, CMaterial** material) = 0;             // 74
    virtual QVResult SetModelDecalMaterial(ModelDecal* decal, CMaterial* material) = 0;              // 75
    virtual QVResult GetModelDecalUseColour(ModelDecal* decal, std::uint8_t* useColour) = 0;         // 76
    virtual QVResult SetModelDecalUseColour(ModelDecal* decal, std::uint8_t useColour) = 0;          // 77
    virtual QVResult GetModelDecalColour(ModelDecal* decal, float* r, float* g, float* b, float* a) = 0;  // 78
    virtual QVResult SetModelDecalColour(ModelDecal* decal, float r, float g, float b, float a) = 0;  // 79
    // No decal is passed, so the callback belongs to the renderer as a whole and not to one decal.
    // Read the current pair with slot 81 first if it has to be put back later, and replace a
    // function that lives in a module before that module is unloaded.
    virtual QVResult SetModelDecalRemoveCallback(ModelDecalRemoveFn function, void* user) = 0;       // 80
    virtual QVResult GetModelDecalRemoveCallback(ModelDecalRemoveFn* function, void** user) = 0;     // 81

protected:
    // Protected and not virtual: deleting through an IQVRenderer pointer does not compile, and no
    // slot is taken, which keeps the numbering above intact.
    ~IQVRenderer() = default;
};
