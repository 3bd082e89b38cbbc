/*
 * Supplies what the device layer needs whatever the backend: ownership of held objects, size
 * arithmetic for surfaces and vertices, creation entry points, a surface upload and a plane
 * transform. HoldObject moves an object into a process-wide registry and hands back a raw pointer,
 * which stays valid until DropObject removes it. That registry, guarded by one mutex, is the only
 * state kept here. FormatBytes underlies the pitch and surface size functions, and
 * LoadSurfaceFromMemory uses them to check and place its copy.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gfx/effect/effect_values.h"
#include "platform/gfx/gfx_effect.h"
#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/gfx_owned.h"

namespace gfx {

namespace {

// The key repeats the address the unique_ptr owns, so an object can be found again from the raw
// pointer its user holds.
struct Registry {
    std::mutex lock;
    std::map<HeldObject*, std::unique_ptr<HeldObject>> objects;
};

Registry& GetRegistry() {
    // Built on first use, and thread-safely by the language's rules, so objects may be held even
    // while other static objects are being initialised.
    static Registry registry;
    return registry;
}

class Buffer final : public CountedObject<IBuffer> {
public:
    // Copies the bytes, so the caller may free its data afterwards. Null data with size 0 makes an
    // empty buffer.
    Buffer(const void* data, std::uint32_t size) : bytes_(static_cast<const std::uint8_t*>(data),
                                                          static_cast<const std::uint8_t*>(data) + size) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    std::uint32_t GetBufferSize() override { return static_cast<std::uint32_t>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

HeldObject* HoldObject(std::unique_ptr<HeldObject> object) {
    Registry& registry = GetRegistry();
    const std::lock_guard<std::mutex> guard(registry.lock);
    // Read before the move, which leaves object empty.
    HeldObject* const raw = object.get();
    registry.objects.emplace(raw, std::move(object));
    return raw;
}

// A pointer that is not in the registry, including one already dropped, is ignored.
void DropObject(HeldObject* object) {
    // Declared outside the inner block so that it outlives the guard. The mutex is not recursive,
    // and a nested DropObject from a destructor would otherwise block on the lock its own thread
    // holds.
    std::unique_ptr<HeldObject> dropped;
    {
        Registry& registry = GetRegistry();
        const std::lock_guard<std::mutex> guard(registry.lock);
        const auto found = registry.objects.find(object);
        if (found == registry.objects.end()) return;
        // Taken out before the erase, which would otherwise destroy the object while the lock is
        // held.
        dropped = std::move(found->second);
        registry.objects.erase(found);
    }
    // Destroyed outside the lock: a destructor may drop objects of its own.
}

std::size_t HeldObjectCount() {
    Registry& registry = GetRegistry();
    const std::lock_guard<std::mutex> guard(registry.lock);
    return registry.objects.size();
}

bool IsBlockFormat(Format format) { return format == FMT_DXT1 || format == FMT_DXT3 || format == FMT_DXT5; }

bool IsDepthFormat(Format format) {
    switch (format) {
        case FMT_D16_LOCKABLE: case FMT_D32: case FMT_D15S1: case FMT_D24S8: case FMT_D24X8: case FMT_D24X4S4:
        case FMT_D16: case FMT_D32F_LOCKABLE: case FMT_D24FS8:
            return true;
        default: return false;
    }
}

// The X bits in a format name are padding, so D24X8 has no stencil although it is as large as
// D24S8.
bool HasStencil(Format format) {
    return format == FMT_D15S1 || format == FMT_D24S8 || format == FMT_D24X4S4 || format == FMT_D24FS8;
}

// Bytes per texel, or per 4x4 block for the DXT formats. Zero means no known size, and
// LoadSurfaceFromMemory relies on that to refuse a format.
std::uint32_t FormatBytes(Format format) {
    switch (format) {
        case FMT_DXT1: return 8;
        case FMT_DXT3: case FMT_DXT5: return 16;
        case FMT_A32B32G32R32F: return 16;
        case FMT_A16B16G16R16: case FMT_A16B16G16R16F: case FMT_G32R32F: return 8;
        case FMT_A8R8G8B8: case FMT_X8R8G8B8: case FMT_A2B10G10R10: case FMT_A8B8G8R8: case FMT_X8B8G8R8:
        case FMT_G16R16: case FMT_A2R10G10B10: case FMT_D32: case FMT_D24S8: case FMT_D24X8: case FMT_D24X4S4:
        case FMT_D32F_LOCKABLE: case FMT_D24FS8: case FMT_INDEX32: case FMT_G16R16F: case FMT_R32F:
            return 4;
        case FMT_R8G8B8: return 3;
        case FMT_R5G6B5: case FMT_X1R5G5B5: case FMT_A1R5G5B5: case FMT_A4R4G4B4: case FMT_A8R3G3B2:
        case FMT_X4R4G4B4: case FMT_A8L8: case FMT_L16: case FMT_D16_LOCKABLE: case FMT_D15S1: case FMT_D16:
        case FMT_INDEX16: case FMT_R16F:
            return 2;
        case FMT_R3G3B2: case FMT_A8: case FMT_L8: return 1;
        default: return 0;
    }
}

// Bytes in one tightly packed row, or one row of blocks. Partial blocks count as whole: a DXT1
// width of 5 gives (5 + 3) / 4 = 2 blocks, 16 bytes.
std::uint32_t SurfacePitch(Format format, std::uint32_t width) {
    if (IsBlockFormat(format)) return (width + 3) / 4 * FormatBytes(format);
    return width * FormatBytes(format);
}

std::uint32_t SurfaceRows(Format format, std::uint32_t height) {
    return IsBlockFormat(format) ? (height + 3) / 4 : height;
}

std::uint64_t SurfaceBytes(Format format, std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying, since a large surface passes 32 bits: 32768 x 32768 at 16 bytes
    // per texel is 2^34 bytes.
    return std::uint64_t{SurfacePitch(format, width)} * SurfaceRows(format, height);
}

// Halves the largest side, rounding down, until it reaches 1: 256 x 64 x 1 gives 9 levels. Sizes
// of 0 still give one level.
std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height, std::uint32_t depth) {
    std::uint32_t largest = std::max({width, height, depth});
    std::uint32_t levels = 1;
    while (largest > 1) {
        largest /= 2;
        ++levels;
    }
    return levels;
}

std::uint32_t VertexCountOf(PrimitiveType type, std::uint32_t primitives) {
    switch (type) {
        case PT_POINTLIST: return primitives;
        case PT_LINELIST: return primitives * 2;
        // Strips and fans share vertices, so four triangles take 6 vertices here against 12 in a
        // list. Zero primitives must give 0, not the one or two lead-in vertices.
        case PT_LINESTRIP: return primitives ? primitives + 1 : 0;
        case PT_TRIANGLELIST: return primitives * 3;
        case PT_TRIANGLESTRIP: case PT_TRIANGLEFAN: return primitives ? primitives + 2 : 0;
    }
    return 0;
}

// Takes the raw byte of a vertex element, so values outside DeclType can arrive; they give 0, as
// DECLTYPE_UNUSED does.
std::uint32_t DeclTypeSize(std::uint8_t type) {
    switch (type) {
        case DECLTYPE_FLOAT1: return 4;
        case DECLTYPE_FLOAT2: return 8;
        case DECLTYPE_FLOAT3: return 12;
        case DECLTYPE_FLOAT4: return 16;
        case DECLTYPE_D3DCOLOR: case DECLTYPE_UBYTE4: case DECLTYPE_UBYTE4N: case DECLTYPE_SHORT2:
        case DECLTYPE_SHORT2N: case DECLTYPE_USHORT2N: case DECLTYPE_FLOAT16_2:
            return 4;
        case DECLTYPE_SHORT4: case DECLTYPE_SHORT4N: case DECLTYPE_USHORT4N: case DECLTYPE_FLOAT16_4: return 8;
        default: return 0;
    }
}

Result CreateBuffer(const void* data, std::uint32_t size, IBuffer** buffer) {
    if (!buffer || (!data && size)) return ERR_INVALIDCALL;
    *buffer = MakeHeld<Buffer>(data, size);
    return OK;
}

Result CreateEffectPool(IEffectPool** pool) {
    if (!pool) return ERR_INVALIDCALL;
    *pool = MakeHeld<fx::EffectPool>();
    return OK;
}

Result CreateEffect(IDevice* device, const void* data, std::uint32_t size, IInclude* include, std::uint32_t flags,
                    IEffectPool* pool, IEffect** effect, IBuffer** errors) {
    // Cleared before the checks, so the caller can test it even when the call is refused at once.
    if (errors) *errors = nullptr;
    if (!device || !data || !effect) return ERR_INVALIDCALL;
    return device->CreateEffect(data, size, include, flags, pool, effect, errors);
}

// Copies a rectangle one to one, without scaling; the last two arguments are ignored. The source's
// full size is not passed in, so the caller must make sure it holds every row and column of
// sourceRect at the given pitch.
Result LoadSurfaceFromMemory(ISurface* destination, const Rect* destinationRect, const void* source,
                             Format sourceFormat, std::uint32_t sourcePitch, const Rect* sourceRect, std::uint32_t,
                             Color) {
    if (!destination || !source || !sourceRect) return ERR_INVALIDCALL;
    SurfaceDesc desc;
    if (Failed(destination->GetDesc(&desc))) return ERR_INVALIDCALL;
    const bool sourceArgb = sourceFormat == FMT_A8R8G8B8 || sourceFormat == FMT_X8R8G8B8;
    const bool destinationArgb = desc.format == FMT_A8R8G8B8 || desc.format == FMT_X8R8G8B8;
    // Identical formats are copied byte for byte, blocks included, but depth formats and those of
    // unknown size are refused. The only conversion is between A8R8G8B8 and X8R8G8B8.
    const bool sameFormat = sourceFormat == desc.format && FormatBytes(sourceFormat) != 0 && !IsDepthFormat(sourceFormat);
    if (!(sourceArgb && destinationArgb) && !sameFormat) return ERR_NOTAVAILABLE;
    const Rect whole{0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
    const Rect& to = destinationRect ? *destinationRect : whole;
    const std::int32_t width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
    if (width <= 0 || height <= 0 || width != to.right - to.left || height != to.bottom - to.top || to.left < 0 ||
        to.top < 0 || to.right > whole.right || to.bottom > whole.bottom || sourceRect->left < 0 || sourceRect->top < 0) {
        return ERR_INVALIDCALL;
    }
    // Blocks move whole: corners on the block grid, or a partial block at the surface's edge.
    const bool blocks = IsBlockFormat(sourceFormat);
    // Joining the four corners with OR tests them at once: a low bit set in one means it is not a
    // multiple of 4. On a surface 10 wide, a right edge of 10 passes as the partial last block,
    // while 6 is refused because it would cut through a block.
    if (blocks && (((to.left | to.top | sourceRect->left | sourceRect->top) & 3) ||
                   ((to.right & 3) && to.right != whole.right) || ((to.bottom & 3) && to.bottom != whole.bottom))) {
        return ERR_INVALIDCALL;
    }
    const std::uint32_t unit = FormatBytes(sourceFormat);
    const auto columns = static_cast<std::uint32_t>(sourceRect->left), firstRow = static_cast<std::uint32_t>(sourceRect->top);
    const std::uint64_t rowBytes = SurfacePitch(sourceFormat, static_cast<std::uint32_t>(width));
    const std::uint32_t rows = SurfaceRows(sourceFormat, static_cast<std::uint32_t>(height));
    // For blocks, both offsets count blocks instead of texels: a DXT5 left edge of 8 skips 8 / 4 =
    // 2 blocks, 32 bytes, and sourcePitch steps over one row of blocks.
    const std::uint64_t skip = std::uint64_t{blocks ? columns / 4 : columns} * unit;
    const std::uint32_t top = blocks ? firstRow / 4 : firstRow;
    LockedRect locked;
    // Locked only after every check has passed, so no error return leaves the surface locked. The
    // returned bits start at the corner of the locked rectangle, which is why no destination
    // offset is added below.
    if (Failed(destination->LockRect(&locked, &to, 0))) return ERR_INVALIDCALL;
    for (std::uint32_t row = 0; row < rows; ++row) {
        const auto* in = static_cast<const std::uint8_t*>(source) + std::uint64_t{top + row} * sourcePitch + skip;
        auto* out = static_cast<std::uint8_t*>(locked.bits) + static_cast<std::int64_t>(row) * locked.pitch;
        std::memcpy(out, in, static_cast<std::size_t>(sameFormat ? rowBytes : std::uint64_t{4} * static_cast<std::uint32_t>(width)));
        // The X byte of the source holds no meaningful alpha, so byte 3 of each texel is set to
        // opaque. The other direction needs no such step, as X is ignored.
        if (sourceFormat == FMT_X8R8G8B8 && desc.format == FMT_A8R8G8B8) {
            for (std::int32_t x = 0; x < width; ++x) out[4 * x + 3] = 0xFF;
        }
    }
    destination->UnlockRect();
    return OK;
}

// Multiplies the plane as a row vector by the matrix, without normalising. To carry a plane along
// with points moved by a matrix, pass that matrix's inverse transpose. The input is copied first,
// so out and plane may be the same object.
Plane* PlaneTransform(Plane* out, const Plane* plane, const Matrix* matrix) {
    const float in[4] = {plane->a, plane->b, plane->c, plane->d};
    float result[4];
    for (int j = 0; j < 4; ++j) {
        result[j] = 0;
        for (int i = 0; i < 4; ++i) result[j] += in[i] * matrix->m[i][j];
    }
    *out = Plane{result[0], result[1], result[2], result[3]};
    return out;
}

}  // namespace gfx
