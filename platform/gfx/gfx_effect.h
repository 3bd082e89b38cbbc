// The effect object: techniques of passes with their states and shaders, and
// parameters shared through a pool. Shaped like the effect framework the
// renderer was written for.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"

namespace gfx {

// A parameter, annotation, technique or pass; null is none.
using EffectHandle = const void*;

enum ParameterClass : std::uint32_t {
    PC_SCALAR = 0,
    PC_VECTOR = 1,
    PC_MATRIX_ROWS = 2,
    PC_MATRIX_COLUMNS = 3,
    PC_OBJECT = 4,
    PC_STRUCT = 5,
};

enum ParameterType : std::uint32_t {
    PT_VOID = 0,
    PT_BOOL = 1,
    PT_INT = 2,
    PT_FLOAT = 3,
    PT_STRING = 4,
    PT_TEXTURE = 5,
    PT_TEXTURE1D = 6,
    PT_TEXTURE2D = 7,
    PT_TEXTURE3D = 8,
    PT_TEXTURECUBE = 9,
    PT_SAMPLER = 10,
    PT_SAMPLER1D = 11,
    PT_SAMPLER2D = 12,
    PT_SAMPLER3D = 13,
    PT_SAMPLERCUBE = 14,
    PT_PIXELSHADER = 15,
    PT_VERTEXSHADER = 16,
};

inline constexpr std::uint32_t PARAMETER_SHARED = 0x1;
inline constexpr std::uint32_t PARAMETER_LITERAL = 0x2;
inline constexpr std::uint32_t FX_NOT_CLONEABLE = 0x800;
// Begin flags: what Begin leaves unsaved (and End then leaves as the passes set it).
inline constexpr std::uint32_t FX_DONOTSAVESTATE = 0x1;
inline constexpr std::uint32_t FX_DONOTSAVESHADERSTATE = 0x2;
inline constexpr std::uint32_t FX_DONOTSAVESAMPLERSTATE = 0x4;

struct ParameterDesc {
    const char* name = nullptr;
    const char* semantic = nullptr;
    ParameterClass parameterClass = PC_SCALAR;
    ParameterType type = PT_VOID;
    std::uint32_t rows = 0, columns = 0, elements = 0;
    std::uint32_t annotations = 0, structMembers = 0;
    std::uint32_t flags = 0;
    std::uint32_t bytes = 0;
};

struct TechniqueDesc {
    const char* name = nullptr;
    std::uint32_t passes = 0;
    std::uint32_t annotations = 0;
};

struct PassDesc {
    const char* name = nullptr;
    std::uint32_t annotations = 0;
};

// Bytes handed out by the layer (error texts).
class IBuffer : public ICounted {
public:
    virtual void* GetBufferPointer() = 0;
    virtual std::uint32_t GetBufferSize() = 0;

protected:
    ~IBuffer() = default;
};

enum IncludeType : std::uint32_t { INCLUDE_LOCAL = 0, INCLUDE_SYSTEM = 1 };

// Serves #include "name" to the effect compiler. Open returns the whole file;
// ERR_FAIL when it is missing.
class IInclude {
public:
    virtual Result Open(IncludeType type, const char* name, const void* parent, const void** data,
                        std::uint32_t* bytes) = 0;
    virtual Result Close(const void* data) = 0;

protected:
    ~IInclude() = default;
};

// Storage of shared parameters, by name and type, across the effects made with it.
class IEffectPool : public ICounted {
protected:
    ~IEffectPool() = default;
};

class IEffect : public ICounted {
public:
    virtual Result GetDevice(IDevice** device) = 0;
    // Top level (parent null) by index; null past the last.
    virtual EffectHandle GetParameter(EffectHandle parent, std::uint32_t index) = 0;
    virtual EffectHandle GetParameterByName(EffectHandle parent, const char* name) = 0;
    virtual Result GetParameterDesc(EffectHandle parameter, ParameterDesc* desc) = 0;
    // On a parameter, technique or pass.
    virtual EffectHandle GetAnnotationByName(EffectHandle object, const char* name) = 0;
    virtual Result GetString(EffectHandle parameter, const char** text) = 0;
    virtual Result GetBool(EffectHandle parameter, bool* value) = 0;
    virtual Result GetValue(EffectHandle parameter, void* data, std::uint32_t bytes) = 0;
    // The only write: tightly packed values; a texture is an IBaseTexture pointer.
    virtual Result SetValue(EffectHandle parameter, const void* data, std::uint32_t bytes) = 0;

    virtual EffectHandle GetTechnique(std::uint32_t index) = 0;
    virtual EffectHandle GetTechniqueByName(const char* name) = 0;
    virtual Result GetTechniqueDesc(EffectHandle technique, TechniqueDesc* desc) = 0;
    virtual EffectHandle GetPass(EffectHandle technique, std::uint32_t index) = 0;
    virtual Result GetPassDesc(EffectHandle pass, PassDesc* desc) = 0;
    virtual Result ValidateTechnique(EffectHandle technique) = 0;
    virtual bool IsParameterUsed(EffectHandle parameter, EffectHandle technique) = 0;
    virtual Result SetTechnique(EffectHandle technique) = 0;
    virtual EffectHandle GetCurrentTechnique() = 0;

    // Flags 0 saves the states the technique sets, and End restores them.
    virtual Result Begin(std::uint32_t* passes, std::uint32_t flags) = 0;
    virtual Result BeginPass(std::uint32_t pass) = 0;
    virtual Result CommitChanges() = 0;
    virtual Result EndPass() = 0;
    virtual Result End() = 0;

    virtual Result OnLostDevice() = 0;
    virtual Result OnResetDevice() = 0;

protected:
    ~IEffect() = default;
};

// Free helpers in the shape the renderer calls them.
Result CreateEffectPool(IEffectPool** pool);
Result CreateEffect(IDevice* device, const void* data, std::uint32_t size, IInclude* include, std::uint32_t flags,
                    IEffectPool* pool, IEffect** effect, IBuffer** errors);
// A buffer holding a copy of the bytes (error texts end in a terminator).
Result CreateBuffer(const void* data, std::uint32_t size, IBuffer** buffer);

enum ImageFileFormat : std::uint32_t { IFF_BMP = 0, IFF_JPG = 1, IFF_TGA = 2, IFF_PNG = 3, IFF_DDS = 4 };
inline constexpr std::uint32_t FILTER_NONE = 1;

// Copies source pixels (format, pitch, rect) into the surface: any format
// into the same format (block formats by whole blocks), and between
// A8R8G8B8 and X8R8G8B8 (alpha 255); NOTAVAILABLE for other conversions.
// Every texture the renderer makes is filled through this; converting
// between formats is the renderer's pixel converter's job, above this layer.
Result LoadSurfaceFromMemory(ISurface* destination, const Rect* destinationRect, const void* source,
                             Format sourceFormat, std::uint32_t sourcePitch, const Rect* sourceRect,
                             std::uint32_t filter, Color colorKey);
// Writes the rect of the surface (all when null) to the disk path as DDS, BMP,
// TGA, PNG or JPEG; A8R8G8B8 and X8R8G8B8 surfaces only (NOTAVAILABLE
// otherwise). The palette is ignored. INVALIDCALL for bad arguments,
// a surface that cannot be locked or a file that cannot be written.
Result SaveSurfaceToFile(const char* name, ImageFileFormat format, ISurface* surface, const void* palette,
                         const Rect* rect);
// Writes a 2D or cube texture with all its levels as DDS, on the same terms.
Result SaveTextureToFile(const char* name, ImageFileFormat format, IBaseTexture* texture, const void* palette);
// out_j = sum_i plane_i M[i][j]: the plane as a row vector times the stored matrix.
Plane* PlaneTransform(Plane* out, const Plane* plane, const Matrix* matrix);

}  // namespace gfx
