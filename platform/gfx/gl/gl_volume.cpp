/*
 * Implements 3D textures whose mip levels can be locked and written by the CPU. The texture owns
 * the GL storage and one volume object per level, and a volume that may be locked keeps a shadow
 * of its texels in memory. Locking hands out a pointer into that shadow; unlocking has the texture
 * upload the whole level to GL. Volumes share the texture's reference count, so holding a level
 * keeps the texture alive.
 */
#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/gl/gl_device.h"

namespace gfx::gl {

namespace {

// As with 2D levels: only memory the CPU may write keeps a shadow.
bool LockableVolume(const VolumeDesc& desc) { return desc.pool != POOL_DEFAULT || (desc.usage & usage::DYNAMIC); }

std::uint32_t RowPitch(const VolumeDesc& desc) { return SurfacePitch(desc.format, desc.width); }
// The size is 64-bit so that multiplying by the depth can't wrap: a 16 MiB slice times 256 slices
// is 2^32 bytes, which would be 0 in 32 bits.
std::uint64_t SlicePitch(const VolumeDesc& desc) { return SurfaceBytes(desc.format, desc.width, desc.height); }

}  // namespace

GLVolume::GLVolume(GLVolumeTexture* container, const VolumeDesc& desc, std::uint32_t level)
    : container_(container), desc_(desc), level_(level) {
    if (LockableVolume(desc)) memory_.resize(static_cast<std::size_t>(SlicePitch(desc) * desc.depth));
}

std::uint32_t GLVolume::AddRef() { return container_->AddRef(); }
std::uint32_t GLVolume::Release() { return container_->Release(); }

Result GLVolume::GetDesc(VolumeDesc* desc) {
    if (!desc) return ERR_INVALIDCALL;
    *desc = desc_;
    return OK;
}

// One lock at a time is allowed per level, and a failed call leaves the level unlocked. The flags
// are ignored.
Result GLVolume::LockBox(LockedBox* locked, const Box* box, std::uint32_t) {
    if (!locked || locked_ || !LockableVolume(desc_)) return ERR_INVALIDCALL;
    const std::uint64_t row = RowPitch(desc_), slice = SlicePitch(desc_);
    std::uint64_t offset = 0;
    if (box) {
        if (box->right > desc_.width || box->bottom > desc_.height || box->back > desc_.depth ||
            box->left >= box->right || box->top >= box->bottom || box->front >= box->back) {
            return ERR_INVALIDCALL;
        }
        // With a row pitch of 64, a slice pitch of 1024 and 4-byte texels, a box at left 4, top 2,
        // front 1 starts at 1024 + 128 + 16 = 1168.
        offset = box->front * slice + box->top * row + std::uint64_t{box->left} * FormatBytes(desc_.format);
    }
    locked_ = true;
    locked->rowPitch = static_cast<std::int32_t>(row);
    locked->slicePitch = static_cast<std::int32_t>(slice);
    locked->bits = memory_.data() + offset;
    return OK;
}

Result GLVolume::UnlockBox() {
    if (!locked_) return ERR_INVALIDCALL;
    locked_ = false;
    // The box locked earlier was not kept, so the full level is sent even after a small change.
    container_->UploadLevel(level_);
    return OK;
}

// At least one level is required, since levels - 1 becomes the highest level GL may sample. The
// storage is immutable: later uploads change texels, not sizes.
GLVolumeTexture::GLVolumeTexture(GLDevice* device, const VolumeDesc& top, std::uint32_t levels)
    : GLChild(device), format_(top.format), pool_(top.pool) {
    GLFormat gl;
    GLFormatOf(top.format, &gl);
    glCreateTextures(GL_TEXTURE_3D, 1, &name_);
    glTextureStorage3D(name_, static_cast<GLsizei>(levels), gl.internal, static_cast<GLsizei>(top.width),
                       static_cast<GLsizei>(top.height), static_cast<GLsizei>(top.depth));
    glTextureParameteri(name_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    glTextureParameteriv(name_, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    for (std::uint32_t level = 0; level < levels; ++level) {
        VolumeDesc desc = top;
        desc.width = MipSide(top.width, level);
        desc.height = MipSide(top.height, level);
        desc.depth = MipSide(top.depth, level);
        levels_.push_back(std::make_unique<GLVolume>(this, desc, level));
    }
}

GLVolumeTexture::~GLVolumeTexture() {
    levels_.clear();
    glDeleteTextures(1, &name_);
}

Result GLVolumeTexture::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

void GLVolumeTexture::GenerateMipSubLevels() {
    device_->MakeCurrent();
    glGenerateTextureMipmap(name_);
}

Result GLVolumeTexture::GetLevelDesc(std::uint32_t level, VolumeDesc* desc) {
    return level < levels_.size() ? levels_[level]->GetDesc(desc) : ERR_INVALIDCALL;
}

Result GLVolumeTexture::GetVolumeLevel(std::uint32_t level, IVolume** volume) {
    if (level >= levels_.size() || !volume) return ERR_INVALIDCALL;
    // The reference is taken on the texture, because a volume's Release is passed on to it.
    AddRef();
    *volume = levels_[level].get();
    return OK;
}

Result GLVolumeTexture::LockBox(std::uint32_t level, LockedBox* locked, const Box* box, std::uint32_t flags) {
    return level < levels_.size() ? levels_[level]->LockBox(locked, box, flags) : ERR_INVALIDCALL;
}

Result GLVolumeTexture::UnlockBox(std::uint32_t level) {
    return level < levels_.size() ? levels_[level]->UnlockBox() : ERR_INVALIDCALL;
}

// Reached from GLVolume::UnlockBox, which needs a successful lock, so the shadow is filled here.
void GLVolumeTexture::UploadLevel(std::uint32_t level) {
    device_->MakeCurrent();
    GLFormat gl;
    GLFormatOf(format_, &gl);
    const GLVolume& volume = *levels_[level];
    const VolumeDesc& desc = volume.Desc();
    // Unpack settings belong to the context, so they are set before each upload. Zero lengths tell
    // GL that rows and slices follow each other at the uploaded size.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glTextureSubImage3D(name_, static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(desc.width),
                        static_cast<GLsizei>(desc.height), static_cast<GLsizei>(desc.depth), gl.format, gl.type,
                        volume.Memory().data());
}

}  // namespace gfx::gl
