/*
 * Implements the backend's textures, cube textures, buffers, vertex declarations, shaders and
 * queries on GL's direct state access calls. Application writes go through a CPU shadow: a lock
 * hands out a pointer into it, and the unlock makes the device's context current and uploads.
 * Objects register with their device when constructed and leave it on their final release, except
 * texture levels, which share their texture's reference count and lifetime. Drawing into a texture
 * with automatic mips only marks them stale, and PrepareForSampling rebuilds them. Shader sources
 * get a new main around their own, which adds the clip planes, pixel offset and alpha test that
 * the device drives through uniforms.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/gfx_attributes.h"
#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/gl/gl_device.h"

namespace gfx::gl {

// Registration happens in the base constructor, so every derived object is tracked without any
// code of its own. GLSurface takes itself off again when it belongs to a texture.
template <class Interface>
GLChild<Interface>::GLChild(GLDevice* device) : device_(device) {
    device_->Track(this);
}

// Runs when the last reference goes. The context comes first because derived destructors delete GL
// names, and Untrack comes before DropObject so that the device does not keep a pointer to an
// object that is gone.
template <class Interface>
void GLChild<Interface>::FinalRelease() {
    device_->MakeCurrent();
    device_->Untrack(this);
    DropObject(this);
}

// The member bodies of the template live in this source file, so each interface used with GLChild
// needs an instantiation here; a new one left out fails at link time.
template class GLChild<ISurface>;
template class GLChild<ITexture>;
template class GLChild<ICubeTexture>;
template class GLChild<IVolumeTexture>;
template class GLChild<IVertexBuffer>;
template class GLChild<IIndexBuffer>;
template class GLChild<IVertexDeclaration>;
template class GLChild<IVertexShader>;
template class GLChild<IPixelShader>;
template class GLChild<IQuery>;

// --- formats, surfaces and textures ----------------------------------------

namespace {

constexpr GLint kRGBA[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
constexpr GLint kRGB1[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
constexpr GLint kRG11[4] = {GL_RED, GL_GREEN, GL_ONE, GL_ONE};
// One stored channel, red, is read back as all three colours.
constexpr GLint kLuminance[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
// The format's second byte, alpha, is stored in green.
constexpr GLint kLuminanceAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
// Colour reads as black and alpha comes from the only stored channel.
constexpr GLint kAlphaOnly[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};

// One uncompressed format: how GL stores it, how its bytes are laid out in client memory, and
// which four-entry swizzle restores its channels. FMT_A8R8G8B8, for example, is a 32-bit word with
// alpha in the top byte and blue in the lowest, which GL calls GL_BGRA with
// GL_UNSIGNED_INT_8_8_8_8_REV.
struct GLFormatRow {
    Format format;
    GLenum internal, layout, type;
    const GLint* swizzle;
};

// Memory layouts as the device formats define them (little-endian words).
constexpr GLFormatRow kUncompressed[] = {
    {FMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, kRGBA},
    {FMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, kRGB1},
    {FMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kRGBA},
    {FMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kRGB1},
    {FMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, kRGBA},
    {FMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, kRGBA},
    // Channels a format lacks sample as 1.
    {FMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, kRG11},
    {FMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, kRGBA},
    {FMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, kRGB1},
    {FMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kRGB1},
    {FMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kRGB1},
    {FMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kRGBA},
    {FMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kRGBA},
    {FMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kRGB1},
    {FMT_R3G3B2, GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, kRGB1},
    {FMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, kAlphaOnly},
    {FMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, kLuminance},
    {FMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, kLuminance},
    {FMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, kLuminanceAlpha},
    // Memory order R, G, B, A in 16-bit halves, as GL's RGBA.
    {FMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, kRGBA},
};

}  // namespace

// Tries the block formats, then the one format that has to be widened, then the table. An internal
// format still 0 at the end means GL has no match: the result is false and out is left untouched.
// A null out only asks whether the format is held.
bool GLFormatOf(Format format, GLFormat* out) {
    GLFormat made;
    switch (format) {
        case FMT_DXT1: made.internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; break;
        case FMT_DXT3: made.internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; break;
        case FMT_DXT5: made.internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; break;
        default: break;
    }
    // Has to be worked out before the code below fills in internal for uncompressed formats, or
    // those would count as compressed too.
    made.compressed = made.internal != 0;
    if (format == FMT_A8R3G3B2) {
        made.internal = GL_RGBA8;
        made.format = GL_BGRA;
        made.type = GL_UNSIGNED_BYTE;
        made.widenA8R3G3B2 = true;
    }
    for (const GLFormatRow& row : kUncompressed) {
        if (made.compressed || row.format != format) continue;
        made.internal = row.internal;
        made.format = row.layout;
        made.type = row.type;
        std::copy(row.swizzle, row.swizzle + 4, made.swizzle);
    }
    if (!made.internal) return false;
    if (out) *out = made;
    return true;
}

// The usage narrows the choice before the general lookup: FMT_DXT1 is accepted as a plain texture
// but refused with AUTOGENMIPMAP, and depth-stencil usage is refused for every format.
bool TextureFormatSupported(Format format, std::uint32_t usage) {
    if (usage & usage::DEPTHSTENCIL) return false;
    if (usage & (usage::RENDERTARGET | usage::AUTOGENMIPMAP)) {
        return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8 || format == FMT_A16B16G16R16F;
    }
    return GLFormatOf(format, nullptr);
}

bool TextureSupported(Format format, std::uint32_t usage, Pool pool) {
    return pool != POOL_SYSTEMMEM && pool != POOL_SCRATCH && TextureFormatSupported(format, usage);
}

GLenum DepthInternalFormat(Format format) {
    switch (format) {
        case FMT_D24S8: return GL_DEPTH24_STENCIL8;
        case FMT_D24X8: return GL_DEPTH_COMPONENT24;
        case FMT_D16: return GL_DEPTH_COMPONENT16;
        case FMT_D32: return GL_DEPTH_COMPONENT32;
        default: return 0;
    }
}

namespace {

// System memory can always be locked, and a texture level can unless it is in the default pool
// without DYNAMIC; back buffers and depth surfaces cannot. The GLSurface constructor allocates the
// shadow by this same rule, so LockRect never points into a shadow that was not allocated. Keep
// both uses on this one function.
bool Lockable(GLSurface::Kind kind, const SurfaceDesc& desc) {
    return kind == GLSurface::Kind::SystemMemory ||
           (kind == GLSurface::Kind::TextureLevel && (desc.pool != POOL_DEFAULT || (desc.usage & usage::DYNAMIC)));
}

SurfaceDesc LevelDesc(std::uint32_t width, std::uint32_t height, std::uint32_t level, std::uint32_t usage, Format format,
                      Pool pool) {
    SurfaceDesc desc;
    desc.format = format;
    desc.usage = usage;
    desc.pool = pool;
    desc.width = MipSide(width, level);
    desc.height = MipSide(height, level);
    return desc;
}

// An automatic chain exists in GL to its last level; the platform shows one.
std::uint32_t StorageLevels(std::uint32_t width, std::uint32_t height, std::uint32_t levels, bool autoMips) {
    return autoMips ? FullMipCount(width, height, 1) : levels;
}

// Scales 0..maximum to 0..255, rounding to nearest by adding half the divisor. With maximum 7, the
// value 3 gives (765 + 3) / 7 = 109 and 7 gives 255; with maximum 3, the value 1 gives 256 / 3 =
// 85.
std::uint8_t WidenChannel(std::uint32_t value, std::uint32_t maximum) {
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
}

// Into B, G, R, A bytes.
std::vector<std::uint8_t> WidenA8R3G3B2(const std::vector<std::uint8_t>& texels) {
    // Each texel grows from two bytes to four, so the index that steps by 2 in the source is
    // doubled for the target.
    std::vector<std::uint8_t> wide(texels.size() * 2);
    for (std::size_t texel = 0; texel + 1 < texels.size(); texel += 2) {
        // The first byte holds red in its top three bits, green in the next three and blue in the
        // lowest two; the second byte is alpha. A colour byte of 0xE3 splits into red 7, green 0,
        // blue 3 and is written as 255, 0, 255.
        const std::uint32_t colour = texels[texel];
        wide[2 * texel] = WidenChannel(colour & 3u, 3);
        wide[2 * texel + 1] = WidenChannel((colour >> 2) & 7u, 7);
        wide[2 * texel + 2] = WidenChannel(colour >> 5, 7);
        wide[2 * texel + 3] = texels[texel + 1];
    }
    return wide;
}

// Sends one whole level from its shadow. A negative face means a plain 2D texture; otherwise the
// face is the layer of a cube map, which the direct state access calls address as a 3D image one
// layer deep. The device's context must be current, and the shadow must hold the full level.
void UploadLevel(GLuint name, const GLFormat& gl, GLint level, GLint face, const SurfaceDesc& desc,
                 const std::vector<std::uint8_t>& shadow) {
    // The widened copy exists only for the format that needs it; other formats upload straight
    // from the shadow through the reference.
    const std::vector<std::uint8_t> widened = gl.widenA8R3G3B2 ? WidenA8R3G3B2(shadow) : std::vector<std::uint8_t>{};
    const std::vector<std::uint8_t>& bytes = gl.widenA8R3G3B2 ? widened : shadow;
    // Unpack state belongs to the context, so it is set before each upload. With alignment 1, a
    // row of three R8G8B8 texels is read as 9 bytes; GL's default of 4 would skip to byte 12 for
    // the next row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const auto width = static_cast<GLsizei>(desc.width), height = static_cast<GLsizei>(desc.height);
    const auto size = static_cast<GLsizei>(bytes.size());
    if (face < 0 && gl.compressed) {
        glCompressedTextureSubImage2D(name, level, 0, 0, width, height, gl.internal, size, bytes.data());
    } else if (face < 0) {
        glTextureSubImage2D(name, level, 0, 0, width, height, gl.format, gl.type, bytes.data());
    } else if (gl.compressed) {
        glCompressedTextureSubImage3D(name, level, 0, 0, face, width, height, 1, gl.internal, size, bytes.data());
    } else {
        glTextureSubImage3D(name, level, 0, 0, face, width, height, 1, gl.format, gl.type, bytes.data());
    }
}

}  // namespace

GLSurface::GLSurface(GLDevice* device, Kind kind, const SurfaceDesc& desc, ICounted* container, GLSurfaceOwner* owner,
                     std::uint32_t index)
    : GLChild(device), kind_(kind), desc_(desc), container_(container), owner_(owner), index_(index) {
    if (Lockable(kind, desc)) memory_.resize(static_cast<std::size_t>(SurfaceBytes(desc.format, desc.width, desc.height)));
    // The base constructor has just registered the surface. A surface with a container is owned by
    // its texture, so the device must not handle it as an object of its own.
    if (container_) device_->Untrack(this);
}

// The device is told before any GL name goes, while the surface and its attachment are still
// whole. Only a depth surface created on its own deletes its renderbuffer: texture levels use
// their texture's name, and a device-owned renderbuffer is not deleted here.
GLSurface::~GLSurface() {
    device_->ForgetFramebuffers(this);
    if (kind_ == Kind::DepthStencil && !deviceOwned_ && attachment_.renderbuffer) {
        glDeleteRenderbuffers(1, &attachment_.renderbuffer);
    }
}

// A reference to a level is a reference to its texture, so holding one level keeps the texture and
// all its levels alive.
std::uint32_t GLSurface::AddRef() { return container_ ? container_->AddRef() : GLChild::AddRef(); }
std::uint32_t GLSurface::Release() { return container_ ? container_->Release() : GLChild::Release(); }

// The caller receives a reference of its own to the device and has to release it.
Result GLSurface::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

Result GLSurface::GetDesc(SurfaceDesc* desc) {
    if (!desc) return ERR_INVALIDCALL;
    *desc = desc_;
    return OK;
}

// Gives a pointer into the shadow, at the rectangle's top left corner or at the start for a null
// rect. A surface already locked is refused, as is one without a shadow. The pitch is that of the
// whole surface even when only a part is locked.
Result GLSurface::LockRect(LockedRect* locked, const Rect* rect, std::uint32_t) {
    if (!locked || locked_ || !Lockable(kind_, desc_)) return ERR_INVALIDCALL;
    const std::uint32_t pitch = SurfacePitch(desc_.format, desc_.width);
    std::uint64_t offset = 0;
    if (rect) {
        const bool blocks = IsBlockFormat(desc_.format);
        // Checked as signed values before the casts below, so negative edges are caught. Empty
        // rectangles are refused, and in block formats the top left corner must lie on a 4 x 4
        // block: left | top has one of its low two bits set as soon as either is off the grid.
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<std::int32_t>(desc_.width) ||
            rect->bottom > static_cast<std::int32_t>(desc_.height) || rect->left >= rect->right ||
            rect->top >= rect->bottom || (blocks && ((rect->left | rect->top) & 3))) {
            return ERR_INVALIDCALL;
        }
        const auto top = static_cast<std::uint32_t>(rect->top), left = static_cast<std::uint32_t>(rect->left);
        // Block formats count in rows and columns of blocks: left 8, top 4 is block row 1, block
        // column 2, so the offset is pitch + 2 * FormatBytes.
        offset = std::uint64_t{blocks ? top / 4 : top} * pitch + std::uint64_t{blocks ? left / 4 : left} * FormatBytes(desc_.format);
    }
    locked_ = true;
    locked->pitch = static_cast<std::int32_t>(pitch);
    locked->bits = memory_.data() + offset;
    return OK;
}

Result GLSurface::UnlockRect() {
    if (!locked_) return ERR_INVALIDCALL;
    locked_ = false;
    // The owner uploads the whole level, whatever rectangle was locked. Surfaces without an owner
    // have nothing to upload to.
    if (owner_) owner_->UploadSurface(index_);
    return OK;
}

// Changes the description only; the shadow and the attachment stay as they are.
void GLSurface::SetSize(std::uint32_t width, std::uint32_t height) {
    desc_.width = width;
    desc_.height = height;
}

// The lookup's result is not tested here, so the format must be one that GLFormatOf knows, and
// levels must be at least 1 because the highest level is storage - 1.
GLTexture::GLTexture(GLDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                     std::uint32_t usage, Format format, Pool pool)
    : GLChild(device), format_(format), pool_(pool), autoMips_((usage & usage::AUTOGENMIPMAP) != 0) {
    GLFormat gl;
    GLFormatOf(format, &gl);
    // Immutable storage cannot gain levels later, so an automatic chain gets all of its levels
    // now.
    const std::uint32_t storage = StorageLevels(width, height, levels, autoMips_);
    glCreateTextures(GL_TEXTURE_2D, 1, &name_);
    glTextureStorage2D(name_, static_cast<GLsizei>(storage), gl.internal, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glTextureParameteri(name_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(storage - 1));
    glTextureParameteriv(name_, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    // The generated levels of an automatic chain have no GLSurface, so GetLevelCount reports 1 and
    // they cannot be locked.
    const std::uint32_t shown = autoMips_ ? 1 : levels;
    for (std::uint32_t level = 0; level < shown; ++level) {
        // The texture is passed twice: as the container whose count the surface shares, and as the
        // owner that uploads it. The level doubles as the index handed back to UploadSurface.
        levels_.push_back(std::make_unique<GLSurface>(device, GLSurface::Kind::TextureLevel,
                                                      LevelDesc(width, height, level, usage, format, pool), this, this,
                                                      level));
        levels_.back()->SetAttachment(GLAttachment{name_, static_cast<GLint>(level), -1, 0});
    }
}

GLTexture::~GLTexture() {
    // The surfaces go first, so that the device forgets their framebuffers while the texture's
    // name still exists.
    levels_.clear();
    glDeleteTextures(1, &name_);
}

Result GLTexture::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

// Rebuilds every level below the top one from level 0, overwriting whatever those levels held.
// This also works on textures without automatic mips.
void GLTexture::GenerateMipSubLevels() {
    device_->MakeCurrent();
    glGenerateTextureMipmap(name_);
    mipsStale_ = false;
}

// Several draws into the texture cost a single rebuild, at the next use for sampling. The flag is
// set only on textures made with automatic mips.
void GLTexture::PrepareForSampling() {
    if (mipsStale_) GenerateMipSubLevels();
}

Result GLTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) {
    return level < levels_.size() ? levels_[level]->GetDesc(desc) : ERR_INVALIDCALL;
}

Result GLTexture::GetSurfaceLevel(std::uint32_t level, ISurface** surface) {
    if (level >= levels_.size() || !surface) return ERR_INVALIDCALL;
    // The reference is counted on the texture; the caller gives it back by releasing the surface,
    // whose Release forwards here.
    AddRef();
    *surface = levels_[level].get();
    return OK;
}

Result GLTexture::LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) {
    return level < levels_.size() ? levels_[level]->LockRect(locked, rect, flags) : ERR_INVALIDCALL;
}

Result GLTexture::UnlockRect(std::uint32_t level) {
    return level < levels_.size() ? levels_[level]->UnlockRect() : ERR_INVALIDCALL;
}

// Called by a level's UnlockRect with the index given at construction, so the level is in range.
void GLTexture::UploadSurface(std::uint32_t level) {
    device_->MakeCurrent();
    GLFormat gl;
    GLFormatOf(format_, &gl);
    GLSurface& surface = *levels_[level];
    UploadLevel(name_, gl, static_cast<GLint>(level), -1, surface.Desc(), surface.Memory());
}

GLCubeTexture::GLCubeTexture(GLDevice* device, std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                             Format format, Pool pool)
    : GLChild(device), format_(format), pool_(pool), autoMips_((usage & usage::AUTOGENMIPMAP) != 0) {
    GLFormat gl;
    GLFormatOf(format, &gl);
    const std::uint32_t storage = StorageLevels(edge, edge, levels, autoMips_);
    // Must be set before the loop below, which numbers the surfaces with it.
    levels_ = autoMips_ ? 1 : levels;
    glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &name_);
    glTextureStorage2D(name_, static_cast<GLsizei>(storage), gl.internal, static_cast<GLsizei>(edge), static_cast<GLsizei>(edge));
    glTextureParameteri(name_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(storage - 1));
    glTextureParameteriv(name_, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (std::uint32_t level = 0; level < levels_; ++level) {
            // Surfaces lie face by face: with 4 levels, face 2 level 1 is number 2 * 4 + 1 = 9.
            // Find uses the same formula and UploadSurface undoes it, so the three have to change
            // together.
            const std::uint32_t index = face * levels_ + level;
            surfaces_.push_back(std::make_unique<GLSurface>(device, GLSurface::Kind::TextureLevel,
                                                            LevelDesc(edge, edge, level, usage, format, pool), this,
                                                            this, index));
            surfaces_.back()->SetAttachment(GLAttachment{name_, static_cast<GLint>(level), static_cast<GLint>(face), 0});
        }
    }
}

GLCubeTexture::~GLCubeTexture() {
    surfaces_.clear();
    glDeleteTextures(1, &name_);
}

Result GLCubeTexture::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

void GLCubeTexture::GenerateMipSubLevels() {
    device_->MakeCurrent();
    glGenerateTextureMipmap(name_);
    mipsStale_ = false;
}

void GLCubeTexture::PrepareForSampling() {
    if (mipsStale_) GenerateMipSubLevels();
}

// The single range check for the methods that take a face and a level; null means that one of them
// is out of range.
GLSurface* GLCubeTexture::Find(CubeFace face, std::uint32_t level) const {
    if (face > CUBEMAP_FACE_NEGATIVE_Z || level >= levels_) return nullptr;
    return surfaces_[std::size_t{face} * levels_ + level].get();
}

Result GLCubeTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) {
    // All six faces have the same size and format at a given level, so the first face answers for
    // them all.
    GLSurface* const surface = Find(CUBEMAP_FACE_POSITIVE_X, level);
    return surface ? surface->GetDesc(desc) : ERR_INVALIDCALL;
}

Result GLCubeTexture::GetCubeMapSurface(CubeFace face, std::uint32_t level, ISurface** out) {
    GLSurface* const surface = Find(face, level);
    if (!surface || !out) return ERR_INVALIDCALL;
    AddRef();
    *out = surface;
    return OK;
}

Result GLCubeTexture::LockRect(CubeFace face, std::uint32_t level, LockedRect* locked, const Rect* rect,
                               std::uint32_t flags) {
    GLSurface* const surface = Find(face, level);
    return surface ? surface->LockRect(locked, rect, flags) : ERR_INVALIDCALL;
}

Result GLCubeTexture::UnlockRect(CubeFace face, std::uint32_t level) {
    GLSurface* const surface = Find(face, level);
    return surface ? surface->UnlockRect() : ERR_INVALIDCALL;
}

void GLCubeTexture::UploadSurface(std::uint32_t index) {
    device_->MakeCurrent();
    GLFormat gl;
    GLFormatOf(format_, &gl);
    GLSurface& surface = *surfaces_[index];
    // Splits the surface number again: with 4 levels, 9 gives level 9 % 4 = 1 and face 9 / 4 = 2.
    UploadLevel(name_, gl, static_cast<GLint>(index % levels_), static_cast<GLint>(index / levels_), surface.Desc(),
                surface.Memory());
}

// --- buffers ----------------------------------------------------------------------

template <class Interface, ResourceType kType>
GLBuffer<Interface, kType>::GLBuffer(GLDevice* device, const BufferDesc& desc) : GLChild<Interface>(device), desc_(desc) {
    // The shadow covers the whole buffer for its lifetime, so a lock needs no GL call and never
    // waits for the GPU.
    shadow_.resize(desc.size);
    glCreateBuffers(1, &name_);
    glNamedBufferData(name_, desc.size, nullptr, (desc.usage & usage::DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

template <class Interface, ResourceType kType>
GLBuffer<Interface, kType>::~GLBuffer() {
    glDeleteBuffers(1, &name_);
}

template <class Interface, ResourceType kType>
Result GLBuffer<Interface, kType>::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    this->device_->AddRef();
    *device = this->device_;
    return OK;
}

template <class Interface, ResourceType kType>
Result GLBuffer<Interface, kType>::Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) {
    // Size 0 means up to the end: in a 100-byte buffer, offset 40 with size 0 locks 60 bytes. The
    // sum is taken in 64 bits so that a large offset and size cannot wrap round and pass the
    // check. The offset is tested separately because with size 0 the end does not depend on it.
    const std::uint64_t end = size == 0 ? desc_.size : std::uint64_t{offset} + size;
    if (!data || locked_ || offset > desc_.size || end > desc_.size) return ERR_INVALIDCALL;
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = static_cast<std::uint32_t>(end - offset);
    lockFlags_ = flags;
    *data = shadow_.data() + offset;
    return OK;
}

// The locked range goes up at Unlock; a discard first orphans the storage so
// draws still reading the old contents keep them.
template <class Interface, ResourceType kType>
Result GLBuffer<Interface, kType>::Unlock() {
    if (!locked_) return ERR_INVALIDCALL;
    locked_ = false;
    // Lock works on the shadow alone, so this is the first point at which the context is needed.
    this->device_->MakeCurrent();
    if ((lockFlags_ & lock::DISCARD) && (desc_.usage & usage::DYNAMIC)) {
        glInvalidateBufferData(name_);
    }
    // An empty range, as from a lock at the very end of the buffer, uploads nothing.
    if (lockSize_) glNamedBufferSubData(name_, lockOffset_, lockSize_, shadow_.data() + lockOffset_);
    return OK;
}

template class GLBuffer<IVertexBuffer, RTYPE_VERTEXBUFFER>;
template class GLBuffer<IIndexBuffer, RTYPE_INDEXBUFFER>;

// --- declarations, shaders, queries ----------------------------------------------------

GLDeclaration::GLDeclaration(GLDevice* device, std::vector<VertexElement> elements)
    : GLChild(device), elements_(std::move(elements)) {
    // The vertex array records only the layout of the elements. No buffer is attached here.
    glCreateVertexArrays(1, &vertexArray_);
    for (const VertexElement& element : elements_) {
        if (IsDeclEnd(element)) break;
        const std::int32_t location = AttributeLocation(element.usage, element.usageIndex);
        // An element whose usage has no shader location is left out of the vertex array but stays
        // in elements_, so GetDeclaration still returns it.
        if (location < 0) continue;
        const auto index = static_cast<GLuint>(location);
        glEnableVertexArrayAttrib(vertexArray_, index);
        // The binding point is the stream number, so one buffer attached there feeds every element
        // of that stream.
        glVertexArrayAttribBinding(vertexArray_, index, element.stream);
        const GLuint offset = element.offset;
        switch (element.type) {
            case DECLTYPE_FLOAT1: case DECLTYPE_FLOAT2: case DECLTYPE_FLOAT3: case DECLTYPE_FLOAT4:
                // The component count comes from the enum's value, which relies on the four float
                // types being numbered 0 to 3 in order: FLOAT3 is 2, giving 3 components.
                glVertexArrayAttribFormat(vertexArray_, index, element.type + 1, GL_FLOAT, GL_FALSE, offset);
                break;
            // GL_BGRA in place of a count swaps red and blue for the packed colour word; GL
            // accepts it only with normalised data.
            case DECLTYPE_D3DCOLOR: glVertexArrayAttribFormat(vertexArray_, index, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset); break;
            // Integer types reach the shader as floats. Without normalisation a byte of 255 reads
            // as 255.0; in the N types it reads as 1.0.
            case DECLTYPE_UBYTE4: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_UNSIGNED_BYTE, GL_FALSE, offset); break;
            case DECLTYPE_UBYTE4N: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_UNSIGNED_BYTE, GL_TRUE, offset); break;
            case DECLTYPE_SHORT2: glVertexArrayAttribFormat(vertexArray_, index, 2, GL_SHORT, GL_FALSE, offset); break;
            case DECLTYPE_SHORT4: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_SHORT, GL_FALSE, offset); break;
            case DECLTYPE_SHORT2N: glVertexArrayAttribFormat(vertexArray_, index, 2, GL_SHORT, GL_TRUE, offset); break;
            case DECLTYPE_SHORT4N: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_SHORT, GL_TRUE, offset); break;
            case DECLTYPE_USHORT2N: glVertexArrayAttribFormat(vertexArray_, index, 2, GL_UNSIGNED_SHORT, GL_TRUE, offset); break;
            case DECLTYPE_USHORT4N: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_UNSIGNED_SHORT, GL_TRUE, offset); break;
            case DECLTYPE_FLOAT16_2: glVertexArrayAttribFormat(vertexArray_, index, 2, GL_HALF_FLOAT, GL_FALSE, offset); break;
            case DECLTYPE_FLOAT16_4: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_HALF_FLOAT, GL_FALSE, offset); break;
            default: break;
        }
    }
}

GLDeclaration::~GLDeclaration() { glDeleteVertexArrays(1, &vertexArray_); }

// With null elements only the count is returned, so a caller can ask for the size first and then
// pass an array large enough for every element, as no smaller copy is made.
Result GLDeclaration::GetDeclaration(VertexElement* elements, std::uint32_t* count) {
    if (!count) return ERR_INVALIDCALL;
    if (elements) std::memcpy(elements, elements_.data(), elements_.size() * sizeof(VertexElement));
    *count = static_cast<std::uint32_t>(elements_.size());
    return OK;
}

namespace {

// D3D9 puts pixel centres on whole coordinates, GL half a pixel further:
// every vertex moves by half a pixel of the viewport (the device sets
// qv_pixelOffset to 1/width, 1/height), and positions are invariant so that
// passes drawn with an equal depth test match. User clip planes are in clip
// space, measured before that move; the device enables the ones in use.
std::string WithVertexEpilogue(const std::string& source) {
    const std::size_t main = source.find("void main");
    if (main == std::string::npos) return source;
    std::string text = source;
    // The 9 characters of "void main" are replaced, leaving the parameter list and body as they
    // were; the new main appended below calls the renamed function.
    text.replace(main, 9, "void qv_userMain");
    const std::size_t block = text.find("out gl_PerVertex");
    if (block != std::string::npos) {
        const std::size_t member = text.find("vec4 gl_Position;", block);
        const std::size_t blockEnd = text.find('}', block);
        // When the name is absent, find gives npos, the largest value, and the comparison comes
        // out false.
        const bool hasClip = text.find("gl_ClipDistance", block) < blockEnd;
        if (member != std::string::npos && member < blockEnd) {
            // The later insertion goes first so that member still points at the right place for
            // the second. 17 is the length of "vec4 gl_Position;", so the clip distances land just
            // behind it.
            text.insert(member + 17, hasClip ? "" : " float gl_ClipDistance[6];");
            text.insert(member, "invariant ");
        }
    } else {
        // The source declares no output block, so one is added: separable programs need
        // gl_PerVertex redeclared. It has to follow the #version line, which GLSL wants ahead of
        // any declaration, or start the text if there is none.
        const std::size_t version = text.find("#version");
        std::size_t afterVersion = 0;
        if (version != std::string::npos) {
            afterVersion = text.find('\n', version);
            afterVersion = afterVersion == std::string::npos ? text.size() : afterVersion + 1;
        }
        text.insert(afterVersion, "out gl_PerVertex { invariant vec4 gl_Position; float gl_PointSize; float gl_ClipDistance[6]; };\n");
    }
    // Clip space is 2 units wide, so at width 800 a pixel is 2/800 and half a pixel is 1/800, the
    // value in qv_pixelOffset.x. Multiplying by w cancels the later perspective divide. The y part
    // is negated because clip y points up while rows run down. The clip distances are taken first,
    // from the unmoved position.
    text += "\nuniform vec2 qv_pixelOffset;\n"
            "uniform vec4 qv_clipPlanes[6];\n"
            "void main() {\n"
            "    qv_userMain();\n"
            "    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(qv_clipPlanes[i], gl_Position);\n"
            "    gl_Position.xy += vec2(qv_pixelOffset.x, -qv_pixelOffset.y) * gl_Position.w;\n"
            "}\n";
    return text;
}

// GL core has no alpha test: a pixel shader that writes colour 0 ends in a
// discard driven by the device's ALPHATESTENABLE, ALPHAFUNC and ALPHAREF
// (qv_alphaFunc is ALWAYS while the test is off), compared in 8 bits.
std::string WithFragmentEpilogue(const std::string& source) {
    // The output is found by this exact spelling, and whatever stands between it and the next
    // semicolon is taken as the variable's name.
    static const char kOutput[] = "layout(location = 0) out vec4 ";
    const std::size_t output = source.find(kOutput);
    const std::size_t main = source.find("void main");
    // Without such an output or a main the source passes through unchanged, so the shader has no
    // alpha test and its uniform locations read -1.
    if (output == std::string::npos || main == std::string::npos) return source;
    const std::size_t nameBegin = output + sizeof(kOutput) - 1;
    const std::size_t nameEnd = source.find(';', nameBegin);
    if (nameEnd == std::string::npos) return source;
    const std::string name = source.substr(nameBegin, nameEnd - nameBegin);
    std::string text = source;
    text.replace(main, 9, "void qv_userMain");
    // Alpha is rounded to a whole number from 0 to 255 before the comparison, so equality tests
    // are exact: 0.5 becomes floor(127.5 + 0.5) = 128 and passes case 7 against a reference of
    // 128. Values outside 1 to 7 keep the pixel.
    text += "\nuniform int qv_alphaFunc;\n"
            "uniform int qv_alphaRef;\n"
            "void main() {\n"
            "    qv_userMain();\n"
            "    float a = floor(clamp(" + name + ".a, 0.0, 1.0) * 255.0 + 0.5);\n"
            "    float r = float(qv_alphaRef);\n"
            "    bool keep = true;\n"
            "    switch (qv_alphaFunc) {\n"
            "        case 1: keep = false; break;\n"
            "        case 2: keep = a < r; break;\n"
            "        case 3: keep = a == r; break;\n"
            "        case 4: keep = a <= r; break;\n"
            "        case 5: keep = a > r; break;\n"
            "        case 6: keep = a != r; break;\n"
            "        case 7: keep = a >= r; break;\n"
            "        default: break;\n"
            "    }\n"
            "    if (!keep) discard;\n"
            "}\n";
    return text;
}

// Compiles and links one stage as a separable program. Returns 0 on failure, with the failed
// program already deleted, so callers have nothing to clean up.
GLuint BuildProgram(GLenum stage, const std::string& source) {
    const char* const text = source.c_str();
    const GLuint program = glCreateShaderProgramv(stage, 1, &text);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

// The result is cleared before any check, so a caller that passes a pointer finds null there after
// every failure. The length comes from size, so the source needs no terminating zero. A source
// that does not compile or link is reported as an invalid call.
Result GLDevice::CreateVertexShader(const void* code, std::uint32_t size, IVertexShader** shader) {
    if (shader) *shader = nullptr;
    if (!code || !size || !shader) return ERR_INVALIDCALL;
    MakeCurrent();
    const GLuint program = BuildProgram(GL_VERTEX_SHADER, WithVertexEpilogue(std::string(static_cast<const char*>(code), size)));
    if (!program) return ERR_INVALIDCALL;
    *shader = MakeHeld<GLVertexShader>(this, program);
    return OK;
}

// Follows the same steps as CreateVertexShader, with the alpha test epilogue in place of the
// vertex one.
Result GLDevice::CreatePixelShader(const void* code, std::uint32_t size, IPixelShader** shader) {
    if (shader) *shader = nullptr;
    if (!code || !size || !shader) return ERR_INVALIDCALL;
    MakeCurrent();
    const GLuint program = BuildProgram(GL_FRAGMENT_SHADER, WithFragmentEpilogue(std::string(static_cast<const char*>(code), size)));
    if (!program) return ERR_INVALIDCALL;
    *shader = MakeHeld<GLPixelShader>(this, program);
    return OK;
}

GLQuery::~GLQuery() {
    if (fence_) glDeleteSync(fence_);
    if (samples_) glDeleteQueries(1, &samples_);
}

// An occlusion query counts the samples that pass between its begin and end.
Result GLQuery::Issue(std::uint32_t flags) {
    device_->MakeCurrent();
    if (type_ == QUERYTYPE_OCCLUSION) {
        if (flags & issue::BEGIN) {
            // GL allows only one running query per target, so a second begin ends the running one
            // and starts the count anew.
            if (begun_) glEndQuery(GL_SAMPLES_PASSED);
            // The GL query is made at the first begin and used again for later ones.
            if (!samples_) glCreateQueries(GL_SAMPLES_PASSED, 1, &samples_);
            glBeginQuery(GL_SAMPLES_PASSED, samples_);
            begun_ = true;
            ended_ = false;
        }
        // An end without a begin is ignored. One call with both flags begins and ends at once,
        // because the begin is handled first.
        if ((flags & issue::END) && begun_) {
            glEndQuery(GL_SAMPLES_PASSED);
            begun_ = false;
            ended_ = true;
        }
        return OK;
    }
    // Other query types only mark a point in the command stream, so a begin does nothing. Each end
    // replaces the previous fence.
    if (!(flags & issue::END)) return OK;
    if (fence_) glDeleteSync(fence_);
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return OK;
}

Result GLQuery::GetData(void* data, std::uint32_t size, std::uint32_t flags) {
    // A size of 0 with null data is allowed and only polls for completion; otherwise there must be
    // room for 4 bytes.
    if (size && (!data || size < 4)) return ERR_INVALIDCALL;
    if (type_ == QUERYTYPE_OCCLUSION) {
        if (!ended_) return ERR_INVALIDCALL;
        device_->MakeCurrent();
        if (flags & GETDATA_FLUSH) glFlush();
        GLuint available = 0;
        glGetQueryObjectuiv(samples_, GL_QUERY_RESULT_AVAILABLE, &available);
        // Asking for the result too early would make GL wait, so availability is checked first and
        // the caller is told to try again.
        if (!available) return S_NOTDONE;
        GLuint samples = 0;
        glGetQueryObjectuiv(samples_, GL_QUERY_RESULT, &samples);
        if (data) std::memcpy(data, &samples, 4);
        return OK;
    }
    // Once the fence has signalled it is deleted, and later calls skip this block and report
    // completion at once. The same happens when no end was ever issued.
    if (fence_) {
        device_->MakeCurrent();
        // The zero timeout makes this a poll. Commands are flushed only if the caller asks;
        // otherwise the fence may stay queued until something else flushes.
        const GLenum state = glClientWaitSync(fence_, (flags & GETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (state == GL_TIMEOUT_EXPIRED) return S_NOTDONE;
        if (state == GL_WAIT_FAILED) return ERR_DEVICELOST;
        glDeleteSync(fence_);
        fence_ = nullptr;
    }
    if (data) {
        // Queries of these types carry no count; the 4 bytes say 1 for done.
        const std::uint32_t done = 1;
        std::memcpy(data, &done, 4);
    }
    return OK;
}

}  // namespace gfx::gl
