// Records passed across the device layer.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_codes.h"

namespace gfx {

// Plain records that carry descriptions, lock results and settings between the renderer and the
// device layer. They own nothing: the pointers in the lock records lead to memory that belongs to
// the locked object. Members have default values, so a record declared without an initializer
// starts out defined, and calls such as GetDesc then fill it in.
struct Rect {
    // Right and bottom lie just outside the area, so width is right - left: 10 to 30 is 20 pixels
    // wide, and equal edges mean an empty rect.
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Box {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0, front = 0, back = 0;
};

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::uint8_t data4[8] = {};
};

struct AdapterIdentifier {
    char driver[512] = {};
    char description[512] = {};
    char deviceName[32] = {};
    std::uint64_t driverVersion = 0;
    std::uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
    Guid deviceIdentifier;
    std::uint32_t whqlLevel = 0;
};

struct DisplayMode {
    std::uint32_t width = 0, height = 0, refreshRate = 0;
    Format format = FMT_UNKNOWN;
};

// The capabilities the renderer reads.
struct Caps {
    DeviceType deviceType = DEVTYPE_HAL;
    std::uint32_t adapterOrdinal = 0;
    std::uint32_t caps2 = 0;
    std::uint32_t devCaps = 0;
    std::uint32_t rasterCaps = 0;
    std::uint32_t textureCaps = 0;
    std::uint32_t stretchRectFilterCaps = 0;
    std::uint32_t maxTextureWidth = 0, maxTextureHeight = 0, maxVolumeExtent = 0;
    std::uint32_t maxAnisotropy = 0;
    std::uint32_t maxUserClipPlanes = 0;
    std::uint32_t maxStreams = 0;
    std::uint32_t maxPrimitiveCount = 0, maxVertexIndex = 0;
    std::uint32_t vertexShaderVersion = 0, pixelShaderVersion = 0;
    std::uint32_t maxVertexShaderConst = 0;
    std::uint32_t numSimultaneousRTs = 0;
};

struct PresentParameters {
    std::uint32_t backBufferWidth = 0, backBufferHeight = 0;
    Format backBufferFormat = FMT_UNKNOWN;
    std::uint32_t backBufferCount = 0;
    MultisampleType multiSampleType = MULTISAMPLE_NONE;
    std::uint32_t multiSampleQuality = 0;
    SwapEffect swapEffect = SWAPEFFECT_DISCARD;
    // Windows are passed as integers wide enough for a pointer, which keeps platform headers out
    // of this one.
    std::uintptr_t deviceWindow = 0;
    bool windowed = false;
    bool enableAutoDepthStencil = false;
    Format autoDepthStencilFormat = FMT_UNKNOWN;
    std::uint32_t flags = 0;
    std::uint32_t fullScreenRefreshRate = 0;
    std::uint32_t presentationInterval = 0;
};

struct DeviceCreationParameters {
    std::uint32_t adapterOrdinal = 0;
    DeviceType deviceType = DEVTYPE_HAL;
    std::uintptr_t focusWindow = 0;
    std::uint32_t behaviorFlags = 0;
};

struct Viewport {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
};

struct LockedRect {
    // Bytes from the start of one row to the next, signed and possibly larger than the row's
    // pixels. Widen it before multiplying by a row number.
    std::int32_t pitch = 0;
    void* bits = nullptr;
};

struct LockedBox {
    // Row y of slice z starts at bits + z * slicePitch + y * rowPitch.
    std::int32_t rowPitch = 0, slicePitch = 0;
    void* bits = nullptr;
};

struct SurfaceDesc {
    Format format = FMT_UNKNOWN;
    ResourceType type = RTYPE_SURFACE;
    std::uint32_t usage = 0;
    Pool pool = POOL_DEFAULT;
    MultisampleType multiSampleType = MULTISAMPLE_NONE;
    std::uint32_t multiSampleQuality = 0;
    std::uint32_t width = 0, height = 0;
};

struct VolumeDesc {
    Format format = FMT_UNKNOWN;
    ResourceType type = RTYPE_VOLUME;
    std::uint32_t usage = 0;
    Pool pool = POOL_DEFAULT;
    std::uint32_t width = 0, height = 0, depth = 0;
};

struct BufferDesc {
    Format format = FMT_UNKNOWN;  // index buffers: INDEX16 or INDEX32
    ResourceType type = RTYPE_VERTEXBUFFER;
    std::uint32_t usage = 0;
    Pool pool = POOL_DEFAULT;
    std::uint32_t size = 0;
    std::uint32_t fvf = 0;
};

// Eight bytes per element as in mesh files; a list ends with DeclEnd().
struct VertexElement {
    // The field widths, 2 + 2 + 1 + 1 + 1 + 1, make up the eight bytes of the file layout;
    // reordering or widening a field breaks reading elements straight from mesh data.
    std::uint16_t stream = 0;
    std::uint16_t offset = 0;
    std::uint8_t type = DECLTYPE_UNUSED;
    std::uint8_t method = DECLMETHOD_DEFAULT;
    std::uint8_t usage = DECLUSAGE_POSITION;
    std::uint8_t usageIndex = 0;
};
constexpr VertexElement DeclEnd() { return VertexElement{0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0}; }
// Looks at the stream alone, so 0xFF cannot serve as a real stream number.
constexpr bool IsDeclEnd(const VertexElement& element) { return element.stream == 0xFF; }
inline constexpr std::uint32_t kMaxVertexElements = 64;

// Row-major, for row vectors (the device's fixed transforms).
struct Matrix {
    // With row vectors the translation sits in the last row, m[3][0] to m[3][2], and in a product
    // A * B the transform A applies first.
    float m[4][4] = {};
};

struct Plane {
    float a = 0, b = 0, c = 0, d = 0;
};

struct GammaRamp {
    // One 16-bit output level for each of the 256 input levels of a channel.
    std::uint16_t red[256] = {}, green[256] = {}, blue[256] = {};
};

}  // namespace gfx
