/*
 * Makes, loses and remakes the default-pool objects behind render targets. A factory of the list
 * checks the size, builds a record, has it create its device object and links it by key; the
 * caller owns the record and the list only links it. When the device is lost ReleaseAll drops the
 * objects but leaves the links, and RestoreAll later runs the same Create on each record from its
 * stored description. Colour textures are cleared to black through a temporary bind as part of
 * Create, so a remade one starts like a new one.
 */
#include "render/targets/default_pool.h"

#include <cstdio>

#include "core/errors/error_report.h"
#include "render/device/d3d_device.h"
#include "render/device/format_bits.h"
#include "render/startup/render_steps.h"

namespace {

// Records store sides in 16 bits. The factories test the 32-bit request against this before
// narrowing it; 65536 would otherwise turn into 0.
constexpr std::uint32_t kMaxSide = 0xFFFF;

// Setting the pointer to null makes a second release do nothing, which Create, ReleaseAll and the
// destructors rely on.
template <class T>
void ReleaseObject(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// A new render-target surface starts black: it becomes render target 0 with
// no depth-stencil surface for one clear, then the previous pair comes back.
void ClearThroughBind(gfx::IDevice* device, gfx::ISurface* const* surfaces, std::uint32_t count) {
    // Both getters hand out a reference, given back at the end. The pointers start as null so that
    // a failed getter leaves nothing to release.
    gfx::ISurface* previousTarget = nullptr;
    gfx::ISurface* previousDepth = nullptr;
    device->GetRenderTarget(0, &previousTarget);
    device->GetDepthStencilSurface(&previousDepth);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A surface that cannot be bound is skipped; clearing anyway would wipe whatever target is
        // bound at that moment.
        if (gfx::Failed(device->SetRenderTarget(0, surfaces[i]))) continue;
        // Direct3D 9 expects a depth surface at least as large as the colour target. With none
        // bound, the clear does not depend on the size of the previous one.
        device->SetDepthStencilSurface(nullptr);
        device->Clear(0, nullptr, gfx::clear::TARGET, 0, 1, 0);
    }
    // Render target 0 cannot be set to null, hence the test. A null depth surface is a valid state
    // and is put back as such.
    if (previousTarget) device->SetRenderTarget(0, previousTarget);
    device->SetDepthStencilSurface(previousDepth);
    ReleaseObject(previousTarget);
    ReleaseObject(previousDepth);
}

}  // namespace

// --- records ----------------------------------------------------------------------

CDefaultPoolSurface::CDefaultPoolSurface(CD3DDevice& owner, std::uint32_t width, gfx::Format format)
    : owner_(&owner), key_(width * r_GetFormatBitsPerPixel(format) / 8) {}

// A record whose first Create failed was never linked and leaves the list alone. The device object
// is already gone here: each derived destructor releases its own, since a virtual call from this
// one would no longer reach the derived class.
CDefaultPoolSurface::~CDefaultPoolSurface() {
    if (link_.IsLinked()) CDefaultPoolList::Get().Unlink(*this);
}

// Asked of the owner each time and not stored, so a record works with whatever device the owner
// has now.
gfx::IDevice* CDefaultPoolSurface::Device() const { return owner_->GetDevice(); }

CDefaultPoolTexture::CDefaultPoolTexture(CD3DDevice& owner, std::uint16_t width, std::uint16_t height,
                                         gfx::Format format, bool autoMips)
    : CDefaultPoolSurface(owner, width, format), width_(width), height_(height), autoMips_(autoMips ? 1 : 0),
      format_(format) {}

// Serves both the first creation and each restore. Releasing first keeps a repeated call from
// leaking the old texture.
bool CDefaultPoolTexture::Create() {
    Release();
    gfx::IDevice* const device = Device();
    if (!device) return false;
    // The wish for automatic mips is checked against the device at each creation. If refused, the
    // texture is still made, with one level; if granted, level count 0 leaves the number of levels
    // to the device.
    const bool automatic = autoMips_ && Owner().CanAutoGenMipMaps(format_, true, false, false);
    const std::uint32_t usage = gfx::usage::RENDERTARGET | (automatic ? gfx::usage::AUTOGENMIPMAP : 0);
    // A success code with a null pointer counts as a failure too.
    if (gfx::Failed(device->CreateTexture(width_, height_, automatic ? 0 : 1, usage, format_, gfx::POOL_DEFAULT,
                                          &texture_)) ||
        !texture_) {
        texture_ = nullptr;
        return false;
    }
    gfx::ISurface* surface = nullptr;
    // Failing to get the surface only skips the clear; the texture is kept and Create still
    // succeeds.
    if (gfx::Succeeded(texture_->GetSurfaceLevel(0, &surface)) && surface) {
        ClearThroughBind(device, &surface, 1);
        surface->Release();
    }
    return true;
}

void CDefaultPoolTexture::Release() { ReleaseObject(texture_); }

void CDefaultPoolTexture::Describe(char* text, std::uint32_t size) const {
    std::snprintf(text, size, "%u x %u texture", width_, height_);
}

CDefaultPoolCubeTexture::CDefaultPoolCubeTexture(CD3DDevice& owner, std::uint16_t size, gfx::Format format,
                                                 bool autoMips)
    : CDefaultPoolSurface(owner, size, format), size_(size), autoMips_(autoMips ? 1 : 0), format_(format) {}

bool CDefaultPoolCubeTexture::Create() {
    Release();
    gfx::IDevice* const device = Device();
    if (!device) return false;
    // The third argument is true here and false for the plain texture: the question is about cube
    // textures.
    const bool automatic = autoMips_ && Owner().CanAutoGenMipMaps(format_, true, true, false);
    const std::uint32_t usage = gfx::usage::RENDERTARGET | (automatic ? gfx::usage::AUTOGENMIPMAP : 0);
    if (gfx::Failed(device->CreateCubeTexture(size_, automatic ? 0 : 1, usage, format_, gfx::POOL_DEFAULT, &texture_)) ||
        !texture_) {
        texture_ = nullptr;
        return false;
    }
    // Faces that were obtained are packed to the front. If face 2 fails, faces 0, 1, 3, 4 and 5
    // fill slots 0 to 4 and count is 5.
    gfx::ISurface* faces[6] = {};
    std::uint32_t count = 0;
    for (std::uint32_t face = 0; face < 6; ++face) {
        gfx::ISurface* surface = nullptr;
        if (gfx::Succeeded(texture_->GetCubeMapSurface(static_cast<gfx::CubeFace>(face), 0, &surface)) && surface) {
            faces[count++] = surface;
        }
    }
    // One call for all faces, so the previous target and depth surface are saved and put back
    // once.
    ClearThroughBind(device, faces, count);
    for (std::uint32_t i = 0; i < count; ++i) faces[i]->Release();
    return true;
}

void CDefaultPoolCubeTexture::Release() { ReleaseObject(texture_); }

void CDefaultPoolCubeTexture::Describe(char* text, std::uint32_t size) const {
    std::snprintf(text, size, "%u cube texture", size_);
}

// The mark goes into the stored width only: 1024 (0x0400) becomes 0x8400. The key comes from the
// plain width, so surfaces of both classes sort alike.
CDefaultPoolDepthSurface::CDefaultPoolDepthSurface(CD3DDevice& owner, std::uint16_t width, std::uint16_t height,
                                                   gfx::Format format, bool classMark)
    : CDefaultPoolSurface(owner, width, format),
      width_(static_cast<std::uint16_t>(width | (classMark ? kDepthSurfaceClassMark : 0))), height_(height),
      format_(format) {}

bool CDefaultPoolDepthSurface::Create() {
    Release();
    gfx::IDevice* const device = Device();
    if (!device) return false;
    // The mark has to come off before the device sees the width: 0x8400 gives 0x0400 again.
    const std::uint32_t width = width_ & ~kDepthSurfaceClassMark;
    // Not multisampled, and created with discard set, so the depth contents may be lost once
    // another depth surface is bound.
    if (gfx::Failed(device->CreateDepthStencilSurface(width, height_, format_, gfx::MULTISAMPLE_NONE, 0, true,
                                                      &surface_)) ||
        !surface_) {
        surface_ = nullptr;
        return false;
    }
    return true;
}

void CDefaultPoolDepthSurface::Release() { ReleaseObject(surface_); }

void CDefaultPoolDepthSurface::Describe(char* text, std::uint32_t size) const {
    std::snprintf(text, size, "%u x %u depth surface", width_ & ~kDepthSurfaceClassMark, height_);
}

// --- the list -----------------------------------------------------------------------

CDefaultPoolList& CDefaultPoolList::Get() {
    // Built at the first call. Linked records reach back to the list from their destructors, so it
    // has to outlive them.
    static CDefaultPoolList list;
    return list;
}

// After every record whose key is at least as large: largest first, equal
// keys in the order they were made.
void CDefaultPoolList::Insert(CDefaultPoolSurface& record) {
    // Keys are width times bits per pixel over 8: a 32-bit record 1024 wide has 4096, one 512 wide
    // has 2048. With those two linked, another 4096 walks past the first, stops before 2048 and
    // lands between them.
    RingLink<CDefaultPoolSurface>* after = &records_.head;
    while (after->next != &records_.head && after->next->item->GetKey() >= record.GetKey()) after = after->next;
    after->InsertAfter(record.link_);
    ++records_.count;
}

// The test keeps a second call from removing the link twice and upsetting the count.
void CDefaultPoolList::Unlink(CDefaultPoolSurface& record) {
    if (record.link_.IsLinked()) records_.Remove(record.link_);
}

// The first creation's result counts: a record without its object is not
// kept.
template <class Record>
QVOwned<Record> CDefaultPoolList::Adopt(QVOwned<Record> record) {
    // Create runs before Insert, so on failure the returned empty pointer is all that is left: the
    // record dies unlinked.
    if (!record || !record->Create()) return QVOwned<Record>();
    Insert(*record);
    return record;
}

QVOwned<CDefaultPoolTexture> CDefaultPoolList::CreateTexture(CD3DDevice& owner, std::uint32_t width, std::uint32_t height,
                                                             gfx::Format format, bool autoMips) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return {};
    return Adopt(qv_MakeOwned<CDefaultPoolTexture>(owner, static_cast<std::uint16_t>(width),
                                                   static_cast<std::uint16_t>(height), format, autoMips));
}

QVOwned<CDefaultPoolCubeTexture> CDefaultPoolList::CreateCubeTexture(CD3DDevice& owner, std::uint32_t size,
                                                                     gfx::Format format, bool autoMips) {
    if (size == 0 || size > kMaxSide) return {};
    return Adopt(qv_MakeOwned<CDefaultPoolCubeTexture>(owner, static_cast<std::uint16_t>(size), format, autoMips));
}

QVOwned<CDefaultPoolDepthSurface> CDefaultPoolList::CreateDepthSurface(CD3DDevice& owner, std::uint32_t width,
                                                                       std::uint32_t height, gfx::Format format,
                                                                       bool classMark) {
    // The top bit of the width is reserved for the class mark, so 32767 is the widest surface and
    // 32768 is refused, while the height may go up to 65535.
    if (width == 0 || height == 0 || width >= kDepthSurfaceClassMark || height > kMaxSide) return {};
    return Adopt(qv_MakeOwned<CDefaultPoolDepthSurface>(owner, static_cast<std::uint16_t>(width),
                                                        static_cast<std::uint16_t>(height), format, classMark));
}

void CDefaultPoolList::ReleaseAll() {
    // Release must not touch the links: ForEach reads the next link after the visit.
    ForEach([](CDefaultPoolSurface& record) { record.Release(); });
}

bool CDefaultPoolList::RestoreAll() {
    bool all = true;
    // A failure does not end the walk; the records after it still get their objects.
    ForEach([&all](CDefaultPoolSurface& surface) {
        if (surface.Create()) return;
        // Room enough for the longest text, such as "32767 x 65535 depth surface" with its 27
        // characters.
        char text[64];
        surface.Describe(text, sizeof(text));
        sys_DebugPrint("Error: Unable to make the %s of a render target again.\n", text);
        all = false;
    });
    return all;
}

void r_ReleaseSurfaceList() { CDefaultPoolList::Get().ReleaseAll(); }
bool r_RestoreSurfaceList() { return CDefaultPoolList::Get().RestoreAll(); }
