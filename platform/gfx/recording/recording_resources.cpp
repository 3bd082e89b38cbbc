/*
 * Implements the resources of a recording device, with plain process memory behind every surface,
 * volume and buffer. A lock checks its arguments, marks the memory as locked and hands out a
 * pointer into it; the unlock only clears that mark. Textures own their levels and pass level
 * calls down to them, while levels pass reference counting back up. Many calls send their result
 * through the device's Log on the way back to the caller, but simple getters and some refusals
 * return directly. Objects built on DeviceChild join the device's list when constructed and leave
 * it before a final release destroys them.
 */
#include <cstring>

#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/recording/recording_objects.h"

namespace gfx::recording {

template <class Interface>
DeviceChild<Interface>::DeviceChild(RecDevice* device) : device_(device) {
    device_->Track(this);
}

template <class Interface>
void DeviceChild<Interface>::FinalRelease() {
    // Must come before DropObject, which destroys the object: afterwards device_ could no longer
    // be read, and the list would hold a dangling pointer.
    device_->Untrack(this);
    DropObject(this);
}

// The member bodies above are visible only in this .cpp, so every interface used with DeviceChild
// needs a line here, or linking fails for the constructor and FinalRelease.
template class DeviceChild<ISurface>;
template class DeviceChild<ITexture>;
template class DeviceChild<ICubeTexture>;
template class DeviceChild<IVolumeTexture>;
template class DeviceChild<IVertexBuffer>;
template class DeviceChild<IIndexBuffer>;
template class DeviceChild<IVertexDeclaration>;
template class DeviceChild<IVertexShader>;
template class DeviceChild<IPixelShader>;
template class DeviceChild<IQuery>;
template class DeviceChild<IEffect>;

namespace {

// Gives the word used in Describe texts. With no default case, a compiler's switch warning can
// point out a new Pool value; a number outside the enum yields the question mark.
const char* PoolName(Pool pool) {
    switch (pool) {
        case POOL_DEFAULT: return "default";
        case POOL_MANAGED: return "managed";
        case POOL_SYSTEMMEM: return "systemmem";
        case POOL_SCRATCH: return "scratch";
    }
    return "?";
}

// Locks a rectangle of a 2D level; block formats need block-aligned rects.
Result LockMemory(LockableMemory& memory, Format format, std::uint32_t width, std::uint32_t height, const Rect* rect,
                  LockedRect* locked) {
    // All checks run before anything is written, so a refused lock leaves both the flag and the
    // caller's struct as they were.
    if (!locked || memory.locked) return ERR_INVALIDCALL;
    const std::uint32_t pitch = SurfacePitch(format, width);
    std::uint64_t offset = 0;
    if (rect) {
        // Right and bottom are exclusive and may equal the level's size, while empty or reversed
        // rectangles are refused. On a 64x64 level, left 0 with right 64 passes and left 8 with
        // right 8 fails.
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<std::int32_t>(width) ||
            rect->bottom > static_cast<std::int32_t>(height) || rect->left >= rect->right || rect->top >= rect->bottom) {
            return ERR_INVALIDCALL;
        }
        const bool blocks = IsBlockFormat(format);
        // ORing the two values tests both for a multiple of 4 at once: 4 | 8 is 12 and passes, 2 |
        // 8 is 10 and fails. Only the top-left corner is tested; it alone sets the offset.
        if (blocks && ((rect->left | rect->top) & 3)) return ERR_INVALIDCALL;
        const std::uint32_t row = blocks ? static_cast<std::uint32_t>(rect->top) / 4 : static_cast<std::uint32_t>(rect->top);
        const std::uint32_t column = blocks ? static_cast<std::uint32_t>(rect->left) / 4 : static_cast<std::uint32_t>(rect->left);
        // With a pitch of 256 and 4-byte pixels, left 3 and top 2 give 2 * 256 + 3 * 4 = 524. For
        // block formats row and column count blocks: with a pitch of 512 and 16 bytes per block,
        // left 8 and top 4 give 1 * 512 + 2 * 16 = 544.
        offset = std::uint64_t{row} * pitch + std::uint64_t{column} * FormatBytes(format);
    }
    memory.locked = true;
    // This is the pitch of the whole level even for a partial rectangle, so callers must step rows
    // by it and not by the rectangle's width.
    locked->pitch = static_cast<std::int32_t>(pitch);
    locked->bits = memory.bytes.data() + offset;
    return OK;
}

}  // namespace

// --- surfaces -----------------------------------------------------------------

RecSurface::RecSurface(RecDevice* device, const SurfaceDesc& desc, bool lockable, ICounted* container,
                       bool deviceOwned)
    : DeviceChild(device), desc_(desc), lockable_(lockable), container_(container), deviceOwned_(deviceOwned) {
    // resize fills new bytes with zero, so a surface reads as zeros until something is written.
    memory_.bytes.resize(static_cast<std::size_t>(SurfaceBytes(desc.format, desc.width, desc.height)));
    if (container_) device_->Untrack(this);  // listed with its texture
}

// The base method is named in full because a plain AddRef() would call this override again without
// end.
std::uint32_t RecSurface::AddRef() { return container_ ? container_->AddRef() : DeviceChild::AddRef(); }
// For a level this can drop the texture's last reference and destroy this surface with it, so no
// member may be touched after the call.
std::uint32_t RecSurface::Release() { return container_ ? container_->Release() : DeviceChild::Release(); }

// The caller receives a reference it must release. The output pointer is checked before AddRef, so
// a refused call leaves the count alone; the textures and buffers below do the same.
Result RecSurface::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

Result RecSurface::GetDesc(SurfaceDesc* desc) {
    if (!desc) return ERR_INVALIDCALL;
    *desc = desc_;
    return OK;
}

Result RecSurface::LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) {
    // The flags only reach the log; none of them changes how the lock is made, and the old
    // contents are kept.
    const Result result = lockable_ ? LockMemory(memory_, desc_.format, desc_.width, desc_.height, rect, locked)
                                    : ERR_INVALIDCALL;
    return device_->Log(result, "Surface::LockRect(%ux%u, 0x%x)", desc_.width, desc_.height, flags);
}

Result RecSurface::UnlockRect() {
    // The flag is read before it is cleared because the result depends on it. Two unlocks in a row
    // give OK and then ERR_INVALIDCALL, and both are logged.
    const Result result = memory_.locked ? OK : ERR_INVALIDCALL;
    memory_.locked = false;
    return device_->Log(result, "Surface::UnlockRect(%ux%u)", desc_.width, desc_.height);
}

std::string RecSurface::Describe() const {
    return Printf("Surface %ux%u format %u pool %s usage 0x%x", desc_.width, desc_.height, desc_.format,
                  PoolName(desc_.pool), desc_.usage);
}

// Keeps the surface object and replaces its memory, so pointers to the surface stay valid while
// pointers from an earlier lock may not; the lock is dropped for that reason. The pixels become
// zero even when the size is unchanged.
void RecSurface::Resize(std::uint32_t width, std::uint32_t height, Format format) {
    desc_.width = width;
    desc_.height = height;
    desc_.format = format;
    memory_.bytes.assign(static_cast<std::size_t>(SurfaceBytes(format, width, height)), 0);
    memory_.locked = false;
}

RecVolume::RecVolume(ICounted* container, const VolumeDesc& desc, bool lockable)
    : container_(container), desc_(desc), lockable_(lockable) {
    // Slices lie one after another: 1024 bytes per slice and a depth of 4 take 4096 bytes.
    memory_.bytes.resize(static_cast<std::size_t>(SurfaceBytes(desc.format, desc.width, desc.height) * desc.depth));
}

Result RecVolume::GetDesc(VolumeDesc* desc) {
    if (!desc) return ERR_INVALIDCALL;
    *desc = desc_;
    return OK;
}

Result RecVolume::LockBox(LockedBox* locked, const Box* box, std::uint32_t) {
    if (!lockable_ || !locked || memory_.locked) return ERR_INVALIDCALL;
    const std::uint32_t rowPitch = SurfacePitch(desc_.format, desc_.width);
    const std::uint32_t slicePitch = rowPitch * SurfaceRows(desc_.format, desc_.height);
    std::uint64_t offset = 0;
    if (box) {
        // Ends are exclusive and each side needs at least one element. With a depth of 4, front 3
        // and back 4 select the last slice, while front 4 and back 4 are refused.
        if (box->right > desc_.width || box->bottom > desc_.height || box->back > desc_.depth ||
            box->left >= box->right || box->top >= box->bottom || box->front >= box->back) {
            return ERR_INVALIDCALL;
        }
        offset = std::uint64_t{box->front} * slicePitch + std::uint64_t{box->top} * rowPitch +
                 std::uint64_t{box->left} * FormatBytes(desc_.format);
    }
    memory_.locked = true;
    locked->rowPitch = static_cast<std::int32_t>(rowPitch);
    locked->slicePitch = static_cast<std::int32_t>(slicePitch);
    locked->bits = memory_.bytes.data() + offset;
    return OK;
}

Result RecVolume::UnlockBox() {
    if (!memory_.locked) return ERR_INVALIDCALL;
    memory_.locked = false;
    return OK;
}

// --- textures -----------------------------------------------------------------

namespace {

// Format, usage and pool are the same for every level; only the size depends on the level. Fields
// not set here keep the defaults of SurfaceDesc.
SurfaceDesc LevelDesc(const TextureShape& shape, std::uint32_t level, ResourceType type) {
    SurfaceDesc desc;
    desc.format = shape.format;
    desc.type = type;
    desc.usage = shape.usage;
    desc.pool = shape.pool;
    desc.width = MipSide(shape.width, level);
    desc.height = MipSide(shape.height, level);
    return desc;
}

// Default-pool textures lock only when dynamic.
bool Lockable(const TextureShape& shape) {
    // Depends on the shape alone, so either all levels of a texture can be locked or none can.
    return shape.pool != POOL_DEFAULT || (shape.usage & usage::DYNAMIC);
}

}  // namespace

RecTexture::RecTexture(RecDevice* device, const TextureShape& shape) : DeviceChild(device), shape_(shape) {
    // The base constructor has already listed the texture, and each level lists itself and steps
    // out again. The levels may store this but must not call into the texture while it is still
    // being built.
    for (std::uint32_t level = 0; level < shape.levels; ++level) {
        levels_.push_back(std::make_unique<RecSurface>(device, LevelDesc(shape, level, RTYPE_SURFACE), Lockable(shape),
                                                       this, false));
    }
}

Result RecTexture::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

// Only leaves a log line; no level's pixels change.
void RecTexture::GenerateMipSubLevels() { device_->Log(OK, "Texture::GenerateMipSubLevels()"); }

Result RecTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) {
    if (level >= levels_.size()) return ERR_INVALIDCALL;
    return levels_[level]->GetDesc(desc);
}

Result RecTexture::GetSurfaceLevel(std::uint32_t level, ISurface** surface) {
    if (level >= levels_.size() || !surface) return device_->Log(ERR_INVALIDCALL, "Texture::GetSurfaceLevel(%u)", level);
    // The level has no count in use of its own, so the reference goes on the texture. The caller's
    // Release on the surface returns it through RecSurface::Release.
    AddRef();
    *surface = levels_[level].get();
    return device_->Log(OK, "Texture::GetSurfaceLevel(%u)", level);
}

Result RecTexture::LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) {
    if (level >= levels_.size()) return device_->Log(ERR_INVALIDCALL, "Texture::LockRect(%u, 0x%x)", level, flags);
    // The level writes the log line, under the name Surface::LockRect and with its own size;
    // logging here too would record one call twice.
    return levels_[level]->LockRect(locked, rect, flags);
}

Result RecTexture::UnlockRect(std::uint32_t level) {
    if (level >= levels_.size()) return device_->Log(ERR_INVALIDCALL, "Texture::UnlockRect(%u)", level);
    return levels_[level]->UnlockRect();
}

std::string RecTexture::Describe() const {
    return Printf("Texture %ux%u levels %u format %u pool %s usage 0x%x", shape_.width, shape_.height, shape_.levels,
                  shape_.format, PoolName(shape_.pool), shape_.usage);
}

RecCubeTexture::RecCubeTexture(RecDevice* device, const TextureShape& shape) : DeviceChild(device), shape_(shape) {
    // Faces outside and levels inside: the index in Find depends on this nesting.
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (std::uint32_t level = 0; level < shape.levels; ++level) {
            surfaces_.push_back(std::make_unique<RecSurface>(device, LevelDesc(shape, level, RTYPE_SURFACE),
                                                             Lockable(shape), this, false));
        }
    }
}

RecSurface* RecCubeTexture::Find(CubeFace face, std::uint32_t level) const {
    // The level needs its own check: with 3 levels, face 0 and level 3 would give index 3, a valid
    // slot that belongs to the next face.
    if (face > CUBEMAP_FACE_NEGATIVE_Z || level >= shape_.levels) return nullptr;
    // With 3 levels, face 2 and level 1 give 2 * 3 + 1 = 7.
    return surfaces_[std::size_t{face} * shape_.levels + level].get();
}

Result RecCubeTexture::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

void RecCubeTexture::GenerateMipSubLevels() { device_->Log(OK, "CubeTexture::GenerateMipSubLevels()"); }

Result RecCubeTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) {
    // All faces are built from the same shape, so one face can answer for the others.
    RecSurface* const surface = Find(CUBEMAP_FACE_POSITIVE_X, level);
    return surface ? surface->GetDesc(desc) : ERR_INVALIDCALL;
}

Result RecCubeTexture::GetCubeMapSurface(CubeFace face, std::uint32_t level, ISurface** out) {
    RecSurface* const surface = Find(face, level);
    if (!surface || !out) return device_->Log(ERR_INVALIDCALL, "CubeTexture::GetCubeMapSurface(%u, %u)", face, level);
    AddRef();
    *out = surface;
    return device_->Log(OK, "CubeTexture::GetCubeMapSurface(%u, %u)", face, level);
}

Result RecCubeTexture::LockRect(CubeFace face, std::uint32_t level, LockedRect* locked, const Rect* rect,
                                std::uint32_t flags) {
    RecSurface* const surface = Find(face, level);
    // A face or level out of range returns without a log line, unlike a bad level in
    // RecTexture::LockRect.
    return surface ? surface->LockRect(locked, rect, flags) : ERR_INVALIDCALL;
}

Result RecCubeTexture::UnlockRect(CubeFace face, std::uint32_t level) {
    RecSurface* const surface = Find(face, level);
    return surface ? surface->UnlockRect() : ERR_INVALIDCALL;
}

std::string RecCubeTexture::Describe() const {
    return Printf("CubeTexture %u levels %u format %u pool %s usage 0x%x", shape_.width, shape_.levels, shape_.format,
                  PoolName(shape_.pool), shape_.usage);
}

RecVolumeTexture::RecVolumeTexture(RecDevice* device, const TextureShape& shape) : DeviceChild(device), shape_(shape) {
    for (std::uint32_t level = 0; level < shape.levels; ++level) {
        VolumeDesc desc;
        desc.format = shape.format;
        desc.usage = shape.usage;
        desc.pool = shape.pool;
        desc.width = MipSide(shape.width, level);
        desc.height = MipSide(shape.height, level);
        desc.depth = MipSide(shape.depth, level);
        levels_.push_back(std::make_unique<RecVolume>(this, desc, Lockable(shape)));
    }
}

Result RecVolumeTexture::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

void RecVolumeTexture::GenerateMipSubLevels() { device_->Log(OK, "VolumeTexture::GenerateMipSubLevels()"); }

Result RecVolumeTexture::GetLevelDesc(std::uint32_t level, VolumeDesc* desc) {
    return level < levels_.size() ? levels_[level]->GetDesc(desc) : ERR_INVALIDCALL;
}

Result RecVolumeTexture::GetVolumeLevel(std::uint32_t level, IVolume** volume) {
    if (level >= levels_.size() || !volume) return ERR_INVALIDCALL;
    AddRef();
    *volume = levels_[level].get();
    return OK;
}

Result RecVolumeTexture::LockBox(std::uint32_t level, LockedBox* locked, const Box* box, std::uint32_t flags) {
    // The range check guards the indexing, and every outcome ends in the one log line below, which
    // the volume cannot write itself.
    const Result result = level < levels_.size() ? levels_[level]->LockBox(locked, box, flags) : ERR_INVALIDCALL;
    return device_->Log(result, "VolumeTexture::LockBox(%u, 0x%x)", level, flags);
}

Result RecVolumeTexture::UnlockBox(std::uint32_t level) {
    const Result result = level < levels_.size() ? levels_[level]->UnlockBox() : ERR_INVALIDCALL;
    return device_->Log(result, "VolumeTexture::UnlockBox(%u)", level);
}

std::string RecVolumeTexture::Describe() const {
    return Printf("VolumeTexture %ux%ux%u levels %u format %u pool %s", shape_.width, shape_.height, shape_.depth,
                  shape_.levels, shape_.format, PoolName(shape_.pool));
}

// --- buffers, declarations, queries ----------------------------------------------

template <class Interface, ResourceType kType>
RecBuffer<Interface, kType>::RecBuffer(RecDevice* device, const BufferDesc& desc)
    : DeviceChild<Interface>(device), desc_(desc) {
    memory_.bytes.resize(desc.size);
}

template <class Interface, ResourceType kType>
Result RecBuffer<Interface, kType>::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    // The this-> is required: device_ lives in a base class that depends on a template parameter,
    // where a bare name is not looked up.
    this->device_->AddRef();
    *device = this->device_;
    return OK;
}

template <class Interface, ResourceType kType>
Result RecBuffer<Interface, kType>::Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) {
    const char* const name = kType == RTYPE_VERTEXBUFFER ? "VertexBuffer" : "IndexBuffer";
    // Size 0 stands for the whole rest of the buffer. The sum is made in 64 bits so that it cannot
    // wrap: 0xFFFFFFF0 + 0x20 would become 0x10 in 32 bits and pass the check.
    const std::uint64_t end = size == 0 ? desc_.size : std::uint64_t{offset} + size;
    Result result = OK;
    // The offset needs its own test because size 0 sets the end without regard to it. In a
    // 100-byte buffer Lock(60, 40) and Lock(60, 0) pass, Lock(60, 50) fails with end 110, and
    // Lock(120, 0) fails on the offset.
    if (!data || memory_.locked || offset > desc_.size || end > desc_.size) {
        result = ERR_INVALIDCALL;
    } else {
        memory_.locked = true;
        *data = memory_.bytes.data() + offset;
    }
    return this->device_->Log(result, "%s::Lock(%u, %u, 0x%x)", name, offset, size, flags);
}

template <class Interface, ResourceType kType>
Result RecBuffer<Interface, kType>::Unlock() {
    const Result result = memory_.locked ? OK : ERR_INVALIDCALL;
    memory_.locked = false;
    return this->device_->Log(result, "%s::Unlock()", kType == RTYPE_VERTEXBUFFER ? "VertexBuffer" : "IndexBuffer");
}

template <class Interface, ResourceType kType>
std::string RecBuffer<Interface, kType>::Describe() const {
    return Printf("%s %u bytes pool %s usage 0x%x", kType == RTYPE_VERTEXBUFFER ? "VertexBuffer" : "IndexBuffer",
                  desc_.size, PoolName(desc_.pool), desc_.usage);
}

template class RecBuffer<IVertexBuffer, RTYPE_VERTEXBUFFER>;
template class RecBuffer<IIndexBuffer, RTYPE_INDEXBUFFER>;

Result RecDeclaration::GetDeclaration(VertexElement* elements, std::uint32_t* count) {
    if (!count) return ERR_INVALIDCALL;
    // Meant for two calls: null elements to learn the count, then an array of that length. The
    // incoming count is not read, so the array must have room for every element.
    if (elements) std::memcpy(elements, elements_.data(), elements_.size() * sizeof(VertexElement));
    *count = static_cast<std::uint32_t>(elements_.size());
    return OK;
}

std::string RecDeclaration::Describe() const {
    // The last stored entry is not counted, so a vector of 4 prints as 3 elements.
    return Printf("VertexDeclaration %u elements", static_cast<unsigned>(elements_.size() - 1));
}

Result RecQuery::Issue(std::uint32_t flags) {
    // Only END starts the wait, and a second END while one is pending starts it afresh.
    if (flags & issue::END) {
        pending_ = true;
        issuedAt_ = device_->Now();
    }
    return device_->Log(OK, "Query::Issue(0x%x)", flags);
}

Result RecQuery::GetData(void* data, std::uint32_t size, std::uint32_t flags) {
    // A size of 0 skips the buffer check, so a null pointer with size 0 polls without fetching the
    // answer.
    if (size && (!data || size < 4)) return device_->Log(ERR_INVALIDCALL, "Query::GetData(%u, 0x%x)", size, flags);
    const std::int64_t delay = device_->GetScript().queryDoneAfterMs;
    // Issued at 1000 with a delay of 16, the query is done from 1016 on. A negative delay keeps a
    // pending query unfinished for good, and testing the sign first keeps it out of the unsigned
    // cast.
    const bool done = !pending_ || (delay >= 0 && device_->Now() >= issuedAt_ + static_cast<std::uint64_t>(delay));
    if (!done) return device_->Log(S_NOTDONE, "Query::GetData(%u, 0x%x)", size, flags);
    // From here the query counts as answered, so asking again succeeds at once until the next END.
    pending_ = false;
    if (data) {
        // Every query type gets the same value; memcpy stores it whatever the alignment of the
        // caller's buffer.
        const std::uint32_t yes = 1;
        std::memcpy(data, &yes, 4);
    }
    return device_->Log(OK, "Query::GetData(%u, 0x%x)", size, flags);
}

}  // namespace gfx::recording
