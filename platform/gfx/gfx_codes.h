// The device layer's numeric codes. They keep the values of the Direct3D 9
// API the renderer was designed for (formats, states, pools, usages, lock
// flags, declaration types and usages), so numbers found in content files
// and in the renderer's rules mean the same thing here.
#pragma once

#include <cstdint>

namespace gfx {

using Result = std::int32_t;

// The codes are written as unsigned hex with the top bit set, and the cast makes them negative:
// 0x80004005 becomes -2147467259. Failed tests nothing but that sign, so a new error code must
// keep its top bit.
constexpr Result MakeResult(std::uint32_t code) { return static_cast<Result>(code); }

inline constexpr Result OK = 0;
// Positive, so Succeeded accepts it. A caller that needs the query's answer has to compare with OK
// instead.
inline constexpr Result S_NOTDONE = 1;  // a query without its answer yet
inline constexpr Result ERR_FAIL = MakeResult(0x80004005u);
inline constexpr Result ERR_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr Result ERR_NOTFOUND = MakeResult(0x88760866u);
inline constexpr Result ERR_DEVICELOST = MakeResult(0x88760868u);
inline constexpr Result ERR_DEVICENOTRESET = MakeResult(0x88760869u);
inline constexpr Result ERR_NOTAVAILABLE = MakeResult(0x8876086Au);
inline constexpr Result ERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017Cu);
inline constexpr Result ERR_INVALIDCALL = MakeResult(0x8876086Cu);
inline constexpr Result ERR_WASSTILLDRAWING = MakeResult(0x8876021Cu);

constexpr bool Succeeded(Result result) { return result >= 0; }
constexpr bool Failed(Result result) { return result < 0; }

// The first character lands in the lowest byte, so the code reads in order in a little-endian
// file: 'D','X','T','1' gives 0x31545844. Each char passes through unsigned char first, otherwise
// one above 0x7F would sign-extend and overwrite the bytes above it.
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// Channel names run from the highest bits down, so A8R8G8B8 is 0xAARRGGBB as a number and B, G, R,
// A as bytes in little-endian memory. The fixed 32-bit base lets a variable hold a number read
// from content even if it is not listed here; FormatBytes answers 0 for such a value.
enum Format : std::uint32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_R3G3B2 = 27,
    FMT_A8 = 28,
    FMT_A8R3G3B2 = 29,
    FMT_X4R4G4B4 = 30,
    FMT_A2B10G10R10 = 31,
    FMT_A8B8G8R8 = 32,
    FMT_X8B8G8R8 = 33,
    FMT_G16R16 = 34,
    FMT_A2R10G10B10 = 35,
    FMT_A16B16G16R16 = 36,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_L16 = 81,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_D16 = 80,
    FMT_D32F_LOCKABLE = 82,
    FMT_D24FS8 = 83,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    FMT_R16F = 111,
    FMT_G16R16F = 112,
    FMT_A16B16G16R16F = 113,
    FMT_R32F = 114,
    FMT_G32R32F = 115,
    FMT_A32B32G32R32F = 116,
    // Four-character codes are far larger than the numbered formats above, so the two ranges
    // cannot collide in a switch.
    FMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    FMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    FMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
    // FormatBytes has no size for this code and returns 0, so LoadSurfaceFromMemory will not copy
    // it.
    FMT_NVDB = MakeFourCC('N', 'V', 'D', 'B'),
};

enum DeviceType : std::uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2, DEVTYPE_SW = 3 };

enum ResourceType : std::uint32_t {
    RTYPE_SURFACE = 1,
    RTYPE_VOLUME = 2,
    RTYPE_TEXTURE = 3,
    RTYPE_VOLUMETEXTURE = 4,
    RTYPE_CUBETEXTURE = 5,
    RTYPE_VERTEXBUFFER = 6,
    RTYPE_INDEXBUFFER = 7,
};

enum Pool : std::uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

namespace usage {
inline constexpr std::uint32_t RENDERTARGET = 0x1;
inline constexpr std::uint32_t DEPTHSTENCIL = 0x2;
inline constexpr std::uint32_t WRITEONLY = 0x8;
inline constexpr std::uint32_t SOFTWAREPROCESSING = 0x10;
inline constexpr std::uint32_t DYNAMIC = 0x200;
inline constexpr std::uint32_t AUTOGENMIPMAP = 0x400;
inline constexpr std::uint32_t QUERY_FILTER = 0x20000;
inline constexpr std::uint32_t QUERY_POSTPIXELSHADER_BLENDING = 0x80000;
}  // namespace usage

namespace lock {
// Bits to be joined with OR; 0 asks for a plain lock, as LoadSurfaceFromMemory does. In Direct3D 9
// terms DISCARD gives up the old contents, while NOOVERWRITE promises to leave alone data that
// earlier draws still use.
inline constexpr std::uint32_t READONLY = 0x10;
inline constexpr std::uint32_t NOSYSLOCK = 0x800;
inline constexpr std::uint32_t NOOVERWRITE = 0x1000;
inline constexpr std::uint32_t DISCARD = 0x2000;
inline constexpr std::uint32_t DONOTWAIT = 0x4000;
}  // namespace lock

namespace clear {
inline constexpr std::uint32_t TARGET = 0x1;
inline constexpr std::uint32_t ZBUFFER = 0x2;
inline constexpr std::uint32_t STENCIL = 0x4;
}  // namespace clear

namespace create {
inline constexpr std::uint32_t FPU_PRESERVE = 0x2;
inline constexpr std::uint32_t MULTITHREADED = 0x4;
inline constexpr std::uint32_t SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr std::uint32_t HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr std::uint32_t MIXED_VERTEXPROCESSING = 0x80;
}  // namespace create

// A sample count such as 4 has no enumerator and is made with a cast, which the fixed base type
// keeps valid.
enum MultisampleType : std::uint32_t { MULTISAMPLE_NONE = 0, MULTISAMPLE_NONMASKABLE = 1 };  // 2..16: that many samples

enum SwapEffect : std::uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };

namespace present {
inline constexpr std::uint32_t FLAG_LOCKABLE_BACKBUFFER = 0x1;
inline constexpr std::uint32_t FLAG_DISCARD_DEPTHSTENCIL = 0x2;
inline constexpr std::uint32_t INTERVAL_DEFAULT = 0;
inline constexpr std::uint32_t INTERVAL_ONE = 1;
// A flag in the top bit, not a count of refreshes, so it must be tested for before the interval is
// used as a number.
inline constexpr std::uint32_t INTERVAL_IMMEDIATE = 0x80000000u;
}  // namespace present

enum BackBufferType : std::uint32_t { BACKBUFFER_TYPE_MONO = 0 };

// Each axis takes two values, positive first, so a face is axis * 2 + sign: negative Y is 1 * 2 +
// 1 = 3. OpenGL's cube face targets follow the same order, and a face can be added to the positive
// X target.
enum CubeFace : std::uint32_t {
    CUBEMAP_FACE_POSITIVE_X = 0,
    CUBEMAP_FACE_NEGATIVE_X = 1,
    CUBEMAP_FACE_POSITIVE_Y = 2,
    CUBEMAP_FACE_NEGATIVE_Y = 3,
    CUBEMAP_FACE_POSITIVE_Z = 4,
    CUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Draws are counted in primitives, and VertexCountOf turns that into vertices for each of these
// types. There is no type 0, so a zeroed value yields no vertices.
enum PrimitiveType : std::uint32_t {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

enum TextureFilterType : std::uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3 };

// The ids are sparse: in Direct3D 9 further texture stages follow 16 and further world matrices
// follow 256. An array indexed by them directly would need room beyond 256.
enum TransformState : std::uint32_t { TS_VIEW = 2, TS_PROJECTION = 3, TS_TEXTURE0 = 16, TS_WORLD = 256 };

enum QueryType : std::uint32_t { QUERYTYPE_EVENT = 8, QUERYTYPE_OCCLUSION = 9 };
namespace issue {
// END is the lower bit although BEGIN comes first in use. In Direct3D 9 an occlusion query is
// bracketed by both, while an event query is issued with END alone.
inline constexpr std::uint32_t END = 0x1;
inline constexpr std::uint32_t BEGIN = 0x2;
}  // namespace issue
// Asks for queued commands to be submitted. Without it, a loop polling for the answer may wait on
// work that was never sent.
inline constexpr std::uint32_t GETDATA_FLUSH = 0x1;

// Render state ids (0-255 are stored; the backends map what they can).
enum RenderState : std::uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    // State values travel as 32-bit integers. By Direct3D 9 convention the fog start, end and
    // density, and both depth biases, carry the bits of a float, so 1.0f is passed as 0x3F800000
    // and must not be converted numerically.
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_NORMALIZENORMALS = 143,
    RS_VERTEXBLEND = 151,
    RS_CLIPPLANEENABLE = 152,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_INDEXEDVERTEXBLENDENABLE = 167,
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174,
    RS_SLOPESCALEDEPTHBIAS = 175,
    RS_ADAPTIVETESS_X = 180,
    RS_ADAPTIVETESS_Y = 181,
    RS_ADAPTIVETESS_Z = 182,
    RS_ADAPTIVETESS_W = 183,
    // When on, the CCW_ states below govern counter-clockwise faces and the plain stencil states
    // govern clockwise ones. The reference value and both masks have no second set and serve both
    // sides.
    RS_TWOSIDEDSTENCILMODE = 185,
    RS_CCW_STENCILFAIL = 186,
    RS_CCW_STENCILZFAIL = 187,
    RS_CCW_STENCILPASS = 188,
    RS_CCW_STENCILFUNC = 189,
    RS_BLENDFACTOR = 193,
    RS_DEPTHBIAS = 195,
    // When off, the colour blend states also apply to alpha, and the three states below have no
    // effect.
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    RS_BLENDOPALPHA = 209,
};
// One slot for each id from 0 to 255, so an id can index an array directly. The highest id named
// above is 209; an id of 256 or more must be rejected before indexing.
inline constexpr std::uint32_t kRenderStateCount = 256;

// Names the winding that is thrown away, not the one that is kept: CULL_CCW leaves clockwise
// triangles visible.
enum CullMode : std::uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum FillMode : std::uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum ShadeMode : std::uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum FogMode : std::uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
// Value minus one is a mask of less (1), equal (2) and greater (4): CMP_LESSEQUAL gives 4 - 1 = 3,
// less or equal. OpenGL's comparison constants run in the same order from GL_NEVER, so a backend
// can map by offset.
enum CompareFunc : std::uint32_t {
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};
enum Blend : std::uint32_t {
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
    // The values jump from 11 to 14, so a table indexed by blend factor needs to allow for the
    // gap.
    BLEND_BLENDFACTOR = 14,
    BLEND_INVBLENDFACTOR = 15,
};
// SUBTRACT is source minus destination and REVSUBTRACT is destination minus source. MIN and MAX
// compare the colours without applying the blend factors.
enum BlendOp : std::uint32_t { BLENDOP_ADD = 1, BLENDOP_SUBTRACT = 2, BLENDOP_REVSUBTRACT = 3, BLENDOP_MIN = 4, BLENDOP_MAX = 5 };
enum StencilOp : std::uint32_t {
    STENCILOP_KEEP = 1,
    STENCILOP_ZERO = 2,
    STENCILOP_REPLACE = 3,
    STENCILOP_INCRSAT = 4,
    STENCILOP_DECRSAT = 5,
    STENCILOP_INVERT = 6,
    // INCR and DECR wrap round, whereas the SAT forms above stop at the limit: with 8 stencil
    // bits, 255 becomes 0 here and stays 255 with INCRSAT.
    STENCILOP_INCR = 7,
    STENCILOP_DECR = 8,
};

// Sampler state ids and values.
enum SamplerState : std::uint32_t {
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_ADDRESSW = 3,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MIPMAPLODBIAS = 8,
    // The index of the most detailed level that may be sampled, with 0 the full-size image.
    // Raising it drops detail; it is not a limit on the small end of the chain.
    SAMP_MAXMIPLEVEL = 9,
    SAMP_MAXANISOTROPY = 10,
    SAMP_SRGBTEXTURE = 11,
};
// Ids start at 1, so an array of this size indexed by id leaves slot 0 idle.
inline constexpr std::uint32_t kSamplerStateCount = 14;
inline constexpr std::uint32_t kSamplerCount = 16;
enum TextureAddress : std::uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4 };

// Vertex declarations.
enum DeclType : std::uint8_t {
    // Zero is a real type, and also the POSITION usage, so a zero-filled element describes a
    // one-float position rather than nothing. DECLTYPE_UNUSED marks an element without data.
    DECLTYPE_FLOAT1 = 0,
    DECLTYPE_FLOAT2 = 1,
    DECLTYPE_FLOAT3 = 2,
    DECLTYPE_FLOAT4 = 3,
    // Four bytes like UBYTE4, but packed as 0xAARRGGBB and delivered to the shader as RGBA from 0
    // to 1. UBYTE4 arrives as whole numbers from 0 to 255, which suits bone indices.
    DECLTYPE_D3DCOLOR = 4,
    DECLTYPE_UBYTE4 = 5,
    DECLTYPE_SHORT2 = 6,
    DECLTYPE_SHORT4 = 7,
    DECLTYPE_UBYTE4N = 8,
    DECLTYPE_SHORT2N = 9,
    DECLTYPE_SHORT4N = 10,
    DECLTYPE_USHORT2N = 11,
    DECLTYPE_USHORT4N = 12,
    DECLTYPE_FLOAT16_2 = 15,
    DECLTYPE_FLOAT16_4 = 16,
    DECLTYPE_UNUSED = 17,
};
enum DeclUsage : std::uint8_t {
    DECLUSAGE_POSITION = 0,
    DECLUSAGE_BLENDWEIGHT = 1,
    DECLUSAGE_BLENDINDICES = 2,
    DECLUSAGE_NORMAL = 3,
    DECLUSAGE_PSIZE = 4,
    DECLUSAGE_TEXCOORD = 5,
    DECLUSAGE_TANGENT = 6,
    DECLUSAGE_BINORMAL = 7,
    // AttributeLocation gives this the same location as POSITION, so one declaration cannot feed
    // both to a shader.
    DECLUSAGE_POSITIONT = 9,
    DECLUSAGE_COLOR = 10,
    DECLUSAGE_FOG = 11,
};
enum DeclMethod : std::uint8_t { DECLMETHOD_DEFAULT = 0 };

// Capability bits read by the renderer.
namespace caps {
// These bits belong to different capability words, so equal values do not clash: this one and
// PTEXTURE_MIPCUBEMAP are both 0x10000. Test each only against the word its prefix names.
inline constexpr std::uint32_t DEV_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr std::uint32_t CAPS2_CANAUTOGENMIPMAP = 0x40000000;
inline constexpr std::uint32_t PTEXTURE_MIPCUBEMAP = 0x10000;
inline constexpr std::uint32_t PRASTER_SCISSORTEST = 0x1000000;
inline constexpr std::uint32_t PTFILTER_MINFPOINT = 0x100;
inline constexpr std::uint32_t PTFILTER_MINFLINEAR = 0x200;
inline constexpr std::uint32_t PTFILTER_MAGFPOINT = 0x1000000;
inline constexpr std::uint32_t PTFILTER_MAGFLINEAR = 0x2000000;
}  // namespace caps

// Version 3.0 gives 0xFFFE0300. Later versions compare greater within one shader kind, but every
// pixel version exceeds every vertex version, so the kinds must not be compared with each other.
// The minor number must stay below 256 or it spills into the major.
constexpr std::uint32_t VertexShaderVersion(std::uint32_t major, std::uint32_t minor) {
    return 0xFFFE0000u | major << 8 | minor;
}
constexpr std::uint32_t PixelShaderVersion(std::uint32_t major, std::uint32_t minor) {
    return 0xFFFF0000u | major << 8 | minor;
}

// Colours as the device takes them: 0xAARRGGBB.
using Color = std::uint32_t;

}  // namespace gfx
