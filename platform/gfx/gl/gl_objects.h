// The GL backend's objects (internal).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_effect.h"
#include "platform/gfx/gfx_owned.h"
#include "platform/gfx/gfx_state_store.h"
#include "platform/gfx/gl/gl_api.h"

namespace gfx::gl {

class GLDevice;

// A GL 4.5 core context, made current before each call that touches GL, and
// where Present puts the finished back buffer.
class Context {
public:
    // Headless: EGL without a surface.
    static std::unique_ptr<Context> Create();
    virtual ~Context() = default;
    virtual void MakeCurrent() const = 0;
    // Shows the back buffer (rows from the top) and leaves it bound for drawing.
    virtual void Present(GLuint framebuffer, std::uint32_t width, std::uint32_t height) = 0;
    // The display's modes and its desktop mode; false when the context has
    // no display (the shell then offers a fixed list).
    virtual bool ListModes(std::vector<DisplayMode>*, DisplayMode*) const { return false; }
};

using ContextFactory = std::unique_ptr<Context> (*)(void* window);

class HeadlessContext final : public Context {
public:
    HeadlessContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~HeadlessContext() override;
    void MakeCurrent() const override;
    void Present(GLuint, std::uint32_t, std::uint32_t) override { glFlush(); }

private:
    EGLDisplay display_;
    EGLContext context_;
};

class GLObject {
public:
    virtual ~GLObject() = default;
    virtual bool InDefaultPool() const { return false; }
    // Frees the GL names while the device's context is current.
    virtual void Orphan() = 0;
};

template <class Interface>
class GLChild : public CountedObject<Interface>, public GLObject {
public:
    explicit GLChild(GLDevice* device);
    void Orphan() override { DropObject(this); }

protected:
    void FinalRelease() override;
    GLDevice* device_;
};

class GLTexture;

// How a device format lives in GL: its internal format and the format and
// type its bytes upload and read back as. False for formats GL cannot hold.
struct GLFormat {
    GLenum internal = 0, format = 0, type = 0;
    bool compressed = false;
    bool widenA8R3G3B2 = false;  // no GL layout: goes up as 8 bits a channel
    // What each sampled channel reads: X formats give alpha 1, luminance
    // and alpha-only formats are held in R (and G) and spread by this.
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};
bool GLFormatOf(Format format, GLFormat* out);
// What textures and cube textures of the format can be made with the usage:
// render targets and automatic mips in A8R8G8B8, X8R8G8B8 and
// A16B16G16R16F, plain textures in every format GL holds.
bool TextureFormatSupported(Format format, std::uint32_t usage);
bool TextureSupported(Format format, std::uint32_t usage, Pool pool);
// The renderbuffer format of a depth format; 0 for one GL does not hold.
GLenum DepthInternalFormat(Format format);

// Where a colour or depth surface attaches to a framebuffer.
struct GLAttachment {
    GLuint texture = 0;
    GLint level = 0;
    GLint layer = -1;  // a cube face
    GLuint renderbuffer = 0;
};

// A texture, as its surfaces see it: it uploads a surface's shadow after a
// lock, and makes its automatic mips again once they were drawn into.
class GLSurfaceOwner {
public:
    virtual void UploadSurface(std::uint32_t index) = 0;
    virtual void MarkDrawn() = 0;

protected:
    ~GLSurfaceOwner() = default;
};

// A level of a texture or a cube face, the back buffer, a depth-stencil
// surface, or system memory for readbacks.
class GLSurface final : public GLChild<ISurface> {
public:
    enum class Kind { BackBuffer, TextureLevel, DepthStencil, SystemMemory };
    // container: the texture whose count the surface shares, or null; index:
    // the surface's number in its texture.
    GLSurface(GLDevice* device, Kind kind, const SurfaceDesc& desc, ICounted* container, GLSurfaceOwner* owner,
              std::uint32_t index);
    ~GLSurface() override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return RTYPE_SURFACE; }
    Result GetDesc(SurfaceDesc* desc) override;
    Result LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) override;
    Result UnlockRect() override;
    // Only a depth-stencil surface of its own is listed.
    bool InDefaultPool() const override { return kind_ == Kind::DepthStencil && !deviceOwned_; }

    Kind GetKind() const { return kind_; }
    const SurfaceDesc& Desc() const { return desc_; }
    std::vector<std::uint8_t>& Memory() { return memory_; }
    void SetSize(std::uint32_t width, std::uint32_t height);
    void SetFormat(Format format) { desc_.format = format; }
    const GLAttachment& Attachment() const { return attachment_; }
    void SetAttachment(const GLAttachment& attachment) { attachment_ = attachment; }
    bool IsColourTarget() const { return kind_ != Kind::DepthStencil && (desc_.usage & usage::RENDERTARGET); }
    // Drawing into the surface leaves its texture's other levels stale.
    void MarkDrawn() {
        if (owner_) owner_->MarkDrawn();
    }
    // A depth surface the device made for itself.
    void SetDeviceOwned() { deviceOwned_ = true; }

private:
    Kind kind_;
    SurfaceDesc desc_;
    ICounted* container_;
    GLSurfaceOwner* owner_;
    std::uint32_t index_;
    GLAttachment attachment_;
    std::vector<std::uint8_t> memory_;  // the CPU shadow
    bool locked_ = false;
    bool deviceOwned_ = false;
};

class GLTexture final : public GLChild<ITexture>, public GLSurfaceOwner {
public:
    GLTexture(GLDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
              Format format, Pool pool);
    ~GLTexture() override;
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return RTYPE_TEXTURE; }
    std::uint32_t GetLevelCount() override { return static_cast<std::uint32_t>(levels_.size()); }
    void GenerateMipSubLevels() override;
    Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) override;
    Result GetSurfaceLevel(std::uint32_t level, ISurface** surface) override;
    Result LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) override;
    Result UnlockRect(std::uint32_t level) override;
    bool InDefaultPool() const override { return pool_ == POOL_DEFAULT; }
    void MarkDrawn() override { mipsStale_ = autoMips_; }

    GLuint Name() const { return name_; }
    void UploadSurface(std::uint32_t level) override;
    // Automatic mips are made again when they are stale.
    void PrepareForSampling();

private:
    GLuint name_ = 0;
    Format format_;
    Pool pool_;
    bool autoMips_ = false, mipsStale_ = false;
    std::vector<std::unique_ptr<GLSurface>> levels_;
};

// Faces in the platform's order (+X, -X, +Y, -Y, +Z, -Z), which is GL's,
// rows from the top as everywhere on this device.
class GLCubeTexture final : public GLChild<ICubeTexture>, public GLSurfaceOwner {
public:
    GLCubeTexture(GLDevice* device, std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format,
                  Pool pool);
    ~GLCubeTexture() override;
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return RTYPE_CUBETEXTURE; }
    std::uint32_t GetLevelCount() override { return levels_; }
    void GenerateMipSubLevels() override;
    Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) override;
    Result GetCubeMapSurface(CubeFace face, std::uint32_t level, ISurface** surface) override;
    Result LockRect(CubeFace face, std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) override;
    Result UnlockRect(CubeFace face, std::uint32_t level) override;
    bool InDefaultPool() const override { return pool_ == POOL_DEFAULT; }
    void MarkDrawn() override { mipsStale_ = autoMips_; }

    GLuint Name() const { return name_; }
    void UploadSurface(std::uint32_t index) override;
    void PrepareForSampling();

private:
    GLSurface* Find(CubeFace face, std::uint32_t level) const;

    GLuint name_ = 0;
    Format format_;
    Pool pool_;
    std::uint32_t levels_;
    bool autoMips_ = false, mipsStale_ = false;
    std::vector<std::unique_ptr<GLSurface>> surfaces_;  // face-major
};

class GLVolumeTexture;

// A level of a volume texture: a CPU shadow of every slice, uploaded whole
// when it is unlocked. It shares its texture's count.
class GLVolume final : public IVolume {
public:
    GLVolume(GLVolumeTexture* container, const VolumeDesc& desc, std::uint32_t level);
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Result GetDesc(VolumeDesc* desc) override;
    Result LockBox(LockedBox* locked, const Box* box, std::uint32_t flags) override;
    Result UnlockBox() override;

    const VolumeDesc& Desc() const { return desc_; }
    const std::vector<std::uint8_t>& Memory() const { return memory_; }

private:
    GLVolumeTexture* container_;
    VolumeDesc desc_;
    std::uint32_t level_;
    std::vector<std::uint8_t> memory_;
    bool locked_ = false;
};

// Uncompressed formats only; sampled through a 3D sampler.
class GLVolumeTexture final : public GLChild<IVolumeTexture> {
public:
    GLVolumeTexture(GLDevice* device, const VolumeDesc& top, std::uint32_t levels);
    ~GLVolumeTexture() override;
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return RTYPE_VOLUMETEXTURE; }
    std::uint32_t GetLevelCount() override { return static_cast<std::uint32_t>(levels_.size()); }
    void GenerateMipSubLevels() override;
    Result GetLevelDesc(std::uint32_t level, VolumeDesc* desc) override;
    Result GetVolumeLevel(std::uint32_t level, IVolume** volume) override;
    Result LockBox(std::uint32_t level, LockedBox* locked, const Box* box, std::uint32_t flags) override;
    Result UnlockBox(std::uint32_t level) override;
    bool InDefaultPool() const override { return pool_ == POOL_DEFAULT; }

    GLuint Name() const { return name_; }
    void UploadLevel(std::uint32_t level);

private:
    GLuint name_ = 0;
    Format format_;
    Pool pool_;
    std::vector<std::unique_ptr<GLVolume>> levels_;
};

template <class Interface, ResourceType kType>
class GLBuffer final : public GLChild<Interface> {
public:
    GLBuffer(GLDevice* device, const BufferDesc& desc);
    ~GLBuffer() override;
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return kType; }
    Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override;
    Result Unlock() override;
    Result GetDesc(BufferDesc* desc) override {
        if (!desc) return ERR_INVALIDCALL;
        *desc = desc_;
        return OK;
    }
    bool InDefaultPool() const override { return desc_.pool == POOL_DEFAULT; }
    GLuint Name() const { return name_; }

private:
    BufferDesc desc_;
    GLuint name_ = 0;
    std::vector<std::uint8_t> shadow_;
    bool locked_ = false;
    std::uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;
};

using GLVertexBuffer = GLBuffer<IVertexBuffer, RTYPE_VERTEXBUFFER>;
using GLIndexBuffer = GLBuffer<IIndexBuffer, RTYPE_INDEXBUFFER>;

class GLDeclaration final : public GLChild<IVertexDeclaration> {
public:
    GLDeclaration(GLDevice* device, std::vector<VertexElement> elements);
    ~GLDeclaration() override;
    Result GetDeclaration(VertexElement* elements, std::uint32_t* count) override;
    GLuint VertexArray() const { return vertexArray_; }
    const std::vector<VertexElement>& Elements() const { return elements_; }

private:
    std::vector<VertexElement> elements_;
    GLuint vertexArray_ = 0;
};

template <class Interface>
class GLShader final : public GLChild<Interface> {
public:
    GLShader(GLDevice* device, GLuint program) : GLChild<Interface>(device), program_(program) {
        pixelOffset_ = glGetUniformLocation(program, "qv_pixelOffset");
        clipPlanes_ = glGetUniformLocation(program, "qv_clipPlanes");
        constants_ = glGetUniformLocation(program, "qv_constants");
        alphaFunc_ = glGetUniformLocation(program, "qv_alphaFunc");
        alphaRef_ = glGetUniformLocation(program, "qv_alphaRef");
        GLint blocks = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        if (blocks > 0) glGetActiveUniformBlockiv(program, 0, GL_UNIFORM_BLOCK_DATA_SIZE, &blockBytes_);
    }
    ~GLShader() override { glDeleteProgram(program_); }
    GLuint Program() const { return program_; }
    GLint PixelOffsetLocation() const { return pixelOffset_; }
    GLint ClipPlanesLocation() const { return clipPlanes_; }
    GLint ConstantsLocation() const { return constants_; }
    // The alpha test of pixel shaders; -1 where there is none.
    GLint AlphaFuncLocation() const { return alphaFunc_; }
    GLint AlphaRefLocation() const { return alphaRef_; }
    // Bytes of the constant block compiled effects declare; 0 for none.
    GLint ConstantBlockBytes() const { return blockBytes_; }

private:
    GLuint program_;
    GLint pixelOffset_ = -1, clipPlanes_ = -1, constants_ = -1, alphaFunc_ = -1, alphaRef_ = -1, blockBytes_ = 0;
};

using GLVertexShader = GLShader<IVertexShader>;
using GLPixelShader = GLShader<IPixelShader>;

class GLQuery final : public GLChild<IQuery> {
public:
    GLQuery(GLDevice* device, QueryType type) : GLChild(device), type_(type) {}
    ~GLQuery() override;
    QueryType GetType() override { return type_; }
    std::uint32_t GetDataSize() override { return 4; }
    Result Issue(std::uint32_t flags) override;
    Result GetData(void* data, std::uint32_t size, std::uint32_t flags) override;

private:
    QueryType type_;
    GLsync fence_ = nullptr;
    // Occlusion: the GL query, and whether it has been begun and ended.
    GLuint samples_ = 0;
    bool begun_ = false, ended_ = false;
};

class GLShell final : public CountedObject<IShell> {
public:
    // Devices draw through contexts from the factory, for the window given.
    GLShell(std::unique_ptr<Context> context, ContextFactory factory, void* window);
    std::uint32_t GetAdapterCount() override { return 1; }
    Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags, AdapterIdentifier* identifier) override;
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) override;
    Result EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode, DisplayMode* out) override;
    Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) override;
    Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) override;
    Result CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                           bool windowed) override;
    Result CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                             ResourceType resourceType, Format checkFormat) override;
    Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format surfaceFormat, bool windowed,
                                      MultisampleType multiSample, std::uint32_t* qualityLevels) override;
    Result CreateDevice(std::uint32_t adapter, DeviceType type, std::uintptr_t focusWindow,
                        std::uint32_t behaviorFlags, PresentParameters* parameters, IDevice** device) override;
    // No GL query names the memory of every driver; none is asked.
    Result GetAdapterMemoryText(std::uint32_t, char*, std::uint32_t) override { return ERR_NOTAVAILABLE; }

    const Caps& GetCaps() const { return caps_; }

private:
    std::unique_ptr<Context> context_;
    ContextFactory factory_;
    void* window_;
    AdapterIdentifier identifier_;
    Caps caps_;
    std::vector<DisplayMode> modes_;  // X8R8G8B8 only
    DisplayMode desktop_;
};

}  // namespace gfx::gl

namespace gfx::gl {

// A shell whose devices take their contexts from the factory (a window's).
IShell* CreateShellWith(ContextFactory factory, void* window);

}  // namespace gfx::gl
