/*
 * Implements the device on OpenGL: it owns the back buffer storage, creates resources, and records
 * the state that drawing needs. The Set calls here issue no GL; they store a value or swap a held
 * binding, and most raise a dirty flag so that GL can be brought up to date later. Bindings are
 * changed through Rebind and returned through HandOut. Objects in live_ decide whether Reset may
 * run and are orphaned when the device goes away, while the device's own back buffer and depth
 * surface are kept off that list.
 */
#include <algorithm>
#include <cstring>

#include "platform/gfx/compiler/glsl/fx_compile.h"
#include "platform/gfx/effect/effect_object.h"
#include "platform/gfx/effect/fxo_format.h"
#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/gl/gl_device.h"
#include "platform/gfx/gl/gl_shell.h"

namespace gfx::gl {

// The order matters: the context must be current before the first GL call, and the surface objects
// must exist before MakeBackBuffer gives them storage. The viewport comes last because it takes
// its size from the bound render target.
GLDevice::GLDevice(GLShell* shell, std::unique_ptr<Context> context, const PresentParameters& parameters,
                   const DeviceCreationParameters& creation, const Caps& caps)
    : shell_(shell), context_(std::move(context)), parameters_(parameters), creation_(creation), caps_(caps) {
    shell_->AddRef();
    MakeCurrent();
    // Makes GL clip space follow the Direct3D convention, with an upper-left origin and depth from
    // 0 to 1 instead of -1 to 1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glCreateProgramPipelines(1, &pipeline_);
    glCreateSamplers(kSamplerCount, samplers_);
    glCreateBuffers(1, &streamBuffer_);
    glCreateBuffers(1, &streamIndexBuffer_);
    glCreateBuffers(2, constantBuffers_);
    SurfaceDesc desc;
    desc.format = FMT_A8R8G8B8;
    desc.usage = usage::RENDERTARGET;
    desc.pool = POOL_DEFAULT;
    desc.width = parameters.backBufferWidth;
    desc.height = parameters.backBufferHeight;
    backBuffer_ = MakeHeld<GLSurface>(this, GLSurface::Kind::BackBuffer, desc, nullptr, nullptr, 0);
    // This surface is in the default pool and lives as long as the device. Left in live_, it would
    // make Reset refuse every call.
    Untrack(backBuffer_);
    if (parameters.enableAutoDepthStencil) {
        SurfaceDesc depth = desc;
        depth.format = parameters.autoDepthStencilFormat;
        depth.usage = usage::DEPTHSTENCIL;
        autoDepth_ = MakeHeld<GLSurface>(this, GLSurface::Kind::DepthStencil, depth, nullptr, nullptr, 0);
        autoDepth_->SetDeviceOwned();
        Untrack(autoDepth_);
    }
    // A constructor cannot return an error, so a failed framebuffer shows only as backTexture_,
    // frontTexture_ and backDepth_ being 0.
    if (!MakeBackBuffer(parameters.backBufferWidth, parameters.backBufferHeight)) FreeBackBuffer();
    Rebind<GLSurface>(renderTarget_, backBuffer_);
    Rebind<GLSurface>(depthStencil_, autoDepth_);
    // The store's default turns depth testing on, which makes no sense without a depth surface.
    if (!parameters.enableAutoDepthStencil) states_.SetRenderState(RS_ZENABLE, 0);
    softwareVertexProcessing_ = (creation.behaviorFlags & create::SOFTWARE_VERTEXPROCESSING) != 0;
    ResetViewportToTarget();
}

// Gives back the shell reference taken in the constructor. GL objects are deleted earlier, in
// FinalRelease.
GLDevice::~GLDevice() { shell_->Release(); }

// Tears down while the context can still be made current. Bindings are let go first, then objects
// the application still holds are cut loose, and only then do the device's own GL names go.
// DropObject(this) has to stay last, since no member may be used after it.
void GLDevice::FinalRelease() {
    MakeCurrent();
    ReleaseBindings();
    Rebind<GLSurface>(renderTarget_, nullptr);
    Rebind<GLSurface>(depthStencil_, nullptr);
    std::vector<GLObject*> leaked;
    // Swapping empties live_ first, so an Untrack during the loop cannot disturb the list being
    // walked.
    leaked.swap(live_);
    for (GLObject* object : leaked) object->Orphan();
    DropObject(backBuffer_);
    if (autoDepth_) DropObject(autoDepth_);
    FreeBackBuffer();
    for (const auto& entry : framebuffers_) glDeleteFramebuffers(1, &entry.second);
    framebuffers_.clear();
    glDeleteProgramPipelines(1, &pipeline_);
    glDeleteSamplers(kSamplerCount, samplers_);
    glDeleteBuffers(1, &streamBuffer_);
    glDeleteBuffers(1, &streamIndexBuffer_);
    glDeleteBuffers(2, constantBuffers_);
    DropObject(this);
}

// Removes by pointer and keeps the order of the rest; an object that is not listed changes
// nothing.
void GLDevice::Untrack(GLObject* object) { live_.erase(std::remove(live_.begin(), live_.end(), object), live_.end()); }

// Gives the existing surface objects new storage, so pointers to them stay the same across a
// Reset. The depth format is read from parameters_, which must therefore be updated before the
// call. Returns false when no framebuffer can be made from the result, leaving the new GL names in
// place for FreeBackBuffer.
bool GLDevice::MakeBackBuffer(std::uint32_t width, std::uint32_t height) {
    glCreateTextures(GL_TEXTURE_2D, 1, &backTexture_);
    // Texture storage made this way is immutable, so a new size needs new textures rather than a
    // resize.
    glTextureStorage2D(backTexture_, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glCreateTextures(GL_TEXTURE_2D, 1, &frontTexture_);
    glTextureStorage2D(frontTexture_, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    backBuffer_->SetAttachment(GLAttachment{backTexture_, 0, -1, 0});
    backBuffer_->SetSize(width, height);
    if (autoDepth_) {
        glCreateRenderbuffers(1, &backDepth_);
        glNamedRenderbufferStorage(backDepth_, DepthInternalFormat(parameters_.autoDepthStencilFormat),
                                   static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        // The colour surface is attached by its texture and the depth surface by its renderbuffer;
        // the field that does not apply is 0.
        autoDepth_->SetAttachment(GLAttachment{0, 0, -1, backDepth_});
        autoDepth_->SetSize(width, height);
    }
    const GLuint framebuffer = FramebufferFor(backBuffer_, autoDepth_);
    if (!framebuffer) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return true;
}

// Cached framebuffers refer to these textures and the renderbuffer, so they are forgotten before
// the names are deleted. Setting the names to 0 means a second call deletes nothing, and 0 also
// covers a device without a depth buffer.
void GLDevice::FreeBackBuffer() {
    ForgetFramebuffers(backBuffer_);
    if (autoDepth_) ForgetFramebuffers(autoDepth_);
    if (backTexture_) glDeleteTextures(1, &backTexture_);
    if (frontTexture_) glDeleteTextures(1, &frontTexture_);
    if (backDepth_) glDeleteRenderbuffers(1, &backDepth_);
    backTexture_ = frontTexture_ = backDepth_ = 0;
}

// Covers the whole target: for 800 by 600 the viewport is 0, 0, 800, 600 with depth 0 to 1, and
// the scissor runs from 0, 0 to 800, 600. It raises no dirty flag, so the caller has to see to
// that.
void GLDevice::ResetViewportToTarget() {
    const SurfaceDesc& desc = renderTarget_ ? renderTarget_->Desc() : backBuffer_->Desc();
    states_.viewport = Viewport{0, 0, desc.width, desc.height, 0, 1};
    states_.scissor = Rect{0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
}

// Leaves the render target and depth surface alone, because FinalRelease clears those while Reset
// points them back at the device's own surfaces.
void GLDevice::ReleaseBindings() {
    // The loop variable is a reference to the pointer, so Rebind clears the slot itself and not a
    // copy.
    for (IBaseTexture*& texture : textures_) Rebind<IBaseTexture>(texture, nullptr);
    for (Stream& stream : streams_) {
        Rebind<IVertexBuffer>(stream.buffer, nullptr);
        stream.offset = stream.stride = 0;
    }
    Rebind<IIndexBuffer>(indices_, nullptr);
    Rebind<IVertexDeclaration>(declaration_, nullptr);
    Rebind<IVertexShader>(vertexShader_, nullptr);
    Rebind<IPixelShader>(pixelShader_, nullptr);
}

Result GLDevice::GetDirect3D(IShell** shell) { return HandOut<IShell>(shell_, shell); }

Result GLDevice::GetDeviceCaps(Caps* caps) {
    if (!caps) return ERR_INVALIDCALL;
    *caps = caps_;
    return OK;
}

// The size comes from the back buffer and not from a real display, and swap chain 0 is the only
// one.
Result GLDevice::GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) {
    if (swapChain != 0 || !mode) return ERR_INVALIDCALL;
    *mode = DisplayMode{parameters_.backBufferWidth, parameters_.backBufferHeight, 60, FMT_X8R8G8B8};
    return OK;
}

Result GLDevice::GetCreationParameters(DeviceCreationParameters* parameters) {
    if (!parameters) return ERR_INVALIDCALL;
    *parameters = creation_;
    return OK;
}

// Every check runs before the first change, so a call refused with ERR_INVALIDCALL leaves the
// device as it was.
Result GLDevice::Reset(PresentParameters* parameters) {
    // The depth format may change with the reset, as on the original
    // platform; whether there is an automatic depth surface may not.
    if (!parameters || parameters->backBufferWidth == 0 || parameters->backBufferHeight == 0 ||
        parameters->multiSampleType != MULTISAMPLE_NONE || parameters->enableAutoDepthStencil != parameters_.enableAutoDepthStencil ||
        (parameters->enableAutoDepthStencil && !DepthInternalFormat(parameters->autoDepthStencilFormat))) {
        return ERR_INVALIDCALL;
    }
    // Like the original platform: no default-pool object may live across a Reset.
    if (std::any_of(live_.begin(), live_.end(), [](const GLObject* object) { return object->InDefaultPool(); })) {
        // The device's own surfaces do not count here, since the constructor took them off live_.
        return ERR_INVALIDCALL;
    }
    MakeCurrent();
    ReleaseBindings();
    FreeBackBuffer();
    // Has to come before MakeBackBuffer, which reads the new depth format from here.
    parameters_ = *parameters;
    if (autoDepth_) autoDepth_->SetFormat(parameters->autoDepthStencilFormat);
    // By this point the bindings are gone and the new parameters are stored, so failure does not
    // bring back the earlier setup.
    if (!MakeBackBuffer(parameters->backBufferWidth, parameters->backBufferHeight)) return ERR_NOTAVAILABLE;
    Rebind<GLSurface>(renderTarget_, backBuffer_);
    Rebind<GLSurface>(depthStencil_, autoDepth_);
    // Set by hand because MarkAllDirty does not cover the target flag.
    targetDirty_ = true;
    states_.ResetToDefaults();
    // Must follow ResetToDefaults, which has just turned depth testing on again.
    if (!parameters->enableAutoDepthStencil) states_.SetRenderState(RS_ZENABLE, 0);
    MarkAllDirty();
    inScene_ = false;
    // Also after ResetToDefaults, which blanks the viewport and scissor, and after the render
    // target is bound, which gives the size.
    ResetViewportToTarget();
    return OK;
}

// The rectangles, window and region are ignored; the whole back buffer is shown each time.
Result GLDevice::Present(const Rect*, const Rect*, std::uintptr_t, const void*) {
    MakeCurrent();
    const SurfaceDesc& back = backBuffer_->Desc();
    // The frame is copied instead of swapping the two textures, so backBuffer_ keeps its
    // attachment and its cached framebuffers stay usable.
    glCopyImageSubData(backTexture_, GL_TEXTURE_2D, 0, 0, 0, 0, frontTexture_, GL_TEXTURE_2D, 0, 0, 0, 0,
                       static_cast<GLsizei>(back.width), static_cast<GLsizei>(back.height), 1);
    context_->Present(FramebufferFor(backBuffer_, nullptr), back.width, back.height);
    statesDirty_ = true;  // a window's present blits without the scissor
    // Presenting works with a framebuffer of its own choice, so the target binding can no longer
    // be relied on.
    targetDirty_ = true;
    return OK;
}

Result GLDevice::GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type, ISurface** surface) {
    if (swapChain != 0 || index != 0 || type != BACKBUFFER_TYPE_MONO) return ERR_INVALIDCALL;
    return HandOut<ISurface>(backBuffer_, surface);
}

Result GLDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                               Format format, Pool pool, ITexture** texture) {
    // Clearing the output first means every failure below leaves the caller with null.
    if (texture) *texture = nullptr;
    // Zero levels asks for the full chain. If full is 9, then 0 creates nine levels, 3 creates
    // three, and 10 is refused.
    const std::uint32_t full = FullMipCount(width, height, 1);
    if (!texture || width == 0 || height == 0 || levels > full || width > caps_.maxTextureWidth ||
        height > caps_.maxTextureHeight || ((usage & usage::DYNAMIC) && pool == POOL_MANAGED)) {
        return ERR_INVALIDCALL;
    }
    if (!TextureSupported(format, usage, pool)) return ERR_NOTAVAILABLE;
    // Checked after format support, so an unsupported format in the wrong pool reports
    // ERR_NOTAVAILABLE. CreateCubeTexture tests the pool first and reports ERR_INVALIDCALL.
    if ((usage & usage::RENDERTARGET) && pool != POOL_DEFAULT) return ERR_INVALIDCALL;
    MakeCurrent();
    *texture = MakeHeld<GLTexture>(this, width, height, levels ? levels : full, usage, format, pool);
    return OK;
}

// One edge length serves for both dimensions, so only the width limit is consulted.
Result GLDevice::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                                   ICubeTexture** texture) {
    if (texture) *texture = nullptr;
    const std::uint32_t full = FullMipCount(edge, edge, 1);
    if (!texture || edge == 0 || levels > full || edge > caps_.maxTextureWidth ||
        ((usage & usage::DYNAMIC) && pool == POOL_MANAGED) || ((usage & usage::RENDERTARGET) && pool != POOL_DEFAULT)) {
        return ERR_INVALIDCALL;
    }
    if (!TextureSupported(format, usage, pool)) return ERR_NOTAVAILABLE;
    MakeCurrent();
    *texture = MakeHeld<GLCubeTexture>(this, edge, levels ? levels : full, usage, format, pool);
    return OK;
}

// Follows CreateTexture, but refuses render target, depth and automatic mipmap usage outright, and
// holds all three dimensions to the same limit.
Result GLDevice::CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t levels,
                                     std::uint32_t usage, Format format, Pool pool, IVolumeTexture** texture) {
    if (texture) *texture = nullptr;
    const std::uint32_t full = FullMipCount(width, height, depth);
    const std::uint32_t extent = caps_.maxVolumeExtent;
    if (!texture || width == 0 || height == 0 || depth == 0 || levels > full || width > extent || height > extent ||
        depth > extent || (usage & (usage::RENDERTARGET | usage::DEPTHSTENCIL | usage::AUTOGENMIPMAP)) ||
        ((usage & usage::DYNAMIC) && pool == POOL_MANAGED)) {
        return ERR_INVALIDCALL;
    }
    GLFormat gl;
    // gl is filled by the first test, so the two field tests must come after it. Compressed
    // formats and those that need widening have no volume path.
    if (!GLFormatOf(format, &gl) || gl.compressed || gl.widenA8R3G3B2) return ERR_NOTAVAILABLE;
    // Each level keeps a CPU copy; past this the copy alone could not be held.
    constexpr std::uint64_t kMaxVolumeBytes = std::uint64_t{1} << 30;
    // Counts the top level only. At four bytes a texel, 1024 by 1024 by 256 is exactly 1 GiB and
    // passes, while a depth of 257 does not.
    if (SurfaceBytes(format, width, height) * depth > kMaxVolumeBytes) return ERR_OUTOFVIDEOMEMORY;
    MakeCurrent();
    VolumeDesc top;
    top.format = format;
    top.type = RTYPE_VOLUME;
    top.usage = usage;
    top.pool = pool;
    top.width = width;
    top.height = height;
    top.depth = depth;
    *texture = MakeHeld<GLVolumeTexture>(this, top, levels ? levels : full);
    return OK;
}

Result GLDevice::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                                    IVertexBuffer** buffer) {
    if (buffer) *buffer = nullptr;
    if (!buffer || length == 0 || ((usage & usage::DYNAMIC) && pool == POOL_MANAGED)) return ERR_INVALIDCALL;
    // These pools are valid requests that this backend does not serve, hence a different error
    // from the one for bad arguments.
    if (pool == POOL_SYSTEMMEM || pool == POOL_SCRATCH) return ERR_NOTAVAILABLE;
    MakeCurrent();
    BufferDesc desc;
    desc.type = RTYPE_VERTEXBUFFER;
    desc.usage = usage;
    desc.pool = pool;
    desc.size = length;
    desc.fvf = fvf;
    *buffer = MakeHeld<GLVertexBuffer>(this, desc);
    return OK;
}

Result GLDevice::CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                                   IIndexBuffer** buffer) {
    if (buffer) *buffer = nullptr;
    if (!buffer || length == 0 || (format != FMT_INDEX16 && format != FMT_INDEX32) ||
        ((usage & usage::DYNAMIC) && pool == POOL_MANAGED)) {
        return ERR_INVALIDCALL;
    }
    if (pool == POOL_SYSTEMMEM || pool == POOL_SCRATCH) return ERR_NOTAVAILABLE;
    MakeCurrent();
    BufferDesc desc;
    desc.format = format;
    desc.type = RTYPE_INDEXBUFFER;
    desc.usage = usage;
    desc.pool = pool;
    desc.size = length;
    *buffer = MakeHeld<GLIndexBuffer>(this, desc);
    return OK;
}

Result GLDevice::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                             ISurface** surface) {
    if (surface) *surface = nullptr;
    if (!surface || width == 0 || height == 0 || pool == POOL_MANAGED) return ERR_INVALIDCALL;
    GLFormat gl;
    // Only uncompressed system memory surfaces are made. The managed pool was already refused as
    // an invalid call, while other pools are reported as not available.
    if (pool != POOL_SYSTEMMEM || !GLFormatOf(format, &gl) || gl.compressed) return ERR_NOTAVAILABLE;
    SurfaceDesc desc;
    desc.format = format;
    desc.pool = pool;
    desc.width = width;
    desc.height = height;
    *surface = MakeHeld<GLSurface>(this, GLSurface::Kind::SystemMemory, desc, nullptr, nullptr, 0);
    return OK;
}

// The array carries no length, so it is read until the end marker. The marker is stored as well
// and counts towards kMaxVertexElements, which also stops the loop when no marker turns up.
Result GLDevice::CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) {
    if (declaration) *declaration = nullptr;
    if (!elements || !declaration) return ERR_INVALIDCALL;
    std::vector<VertexElement> list;
    for (std::uint32_t i = 0;; ++i) {
        if (i >= kMaxVertexElements) return ERR_INVALIDCALL;
        list.push_back(elements[i]);
        // Tested before the stream and type check, so the marker is never judged as a real
        // element.
        if (IsDeclEnd(elements[i])) break;
        if (elements[i].stream >= kMaxStreams || DeclTypeSize(elements[i].type) == 0) return ERR_INVALIDCALL;
    }
    MakeCurrent();
    *declaration = MakeHeld<GLDeclaration>(this, std::move(list));
    return OK;
}

Result GLDevice::CreateQuery(QueryType type, IQuery** query) {
    if (query) *query = nullptr;
    if (type != QUERYTYPE_EVENT && type != QUERYTYPE_OCCLUSION) return ERR_NOTAVAILABLE;
    // With no output pointer the call only answers whether the query type is supported, which is
    // why the type is tested first.
    if (!query) return OK;
    *query = MakeHeld<GLQuery>(this, type);
    return OK;
}

// Scenes do not nest: a second BeginScene fails, as does EndScene without a BeginScene. Only the
// flag changes; no GL work hangs on it here.
Result GLDevice::BeginScene() {
    if (inScene_) return ERR_INVALIDCALL;
    inScene_ = true;
    return OK;
}

Result GLDevice::EndScene() {
    if (!inScene_) return ERR_INVALIDCALL;
    inScene_ = false;
    return OK;
}

// Needs a bound render target, whose size sets the limits. The sums are taken in 64 bits because x
// = 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and pass.
Result GLDevice::SetViewport(const Viewport* viewport) {
    const SurfaceDesc& desc = renderTarget_->Desc();
    if (!viewport || viewport->width == 0 || viewport->height == 0 ||
        std::uint64_t{viewport->x} + viewport->width > desc.width ||
        std::uint64_t{viewport->y} + viewport->height > desc.height || viewport->minZ < 0 || viewport->maxZ > 1 ||
        viewport->minZ > viewport->maxZ) {
        return ERR_INVALIDCALL;
    }
    states_.viewport = *viewport;
    statesDirty_ = true;
    return OK;
}

Result GLDevice::GetViewport(Viewport* viewport) {
    if (!viewport) return ERR_INVALIDCALL;
    *viewport = states_.viewport;
    return OK;
}

// An empty rectangle is accepted, and one that reaches beyond the target is stored as it is.
Result GLDevice::SetScissorRect(const Rect* rect) {
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) return ERR_INVALIDCALL;
    states_.scissor = *rect;
    statesDirty_ = true;
    return OK;
}

Result GLDevice::GetScissorRect(Rect* rect) {
    if (!rect) return ERR_INVALIDCALL;
    *rect = states_.scissor;
    return OK;
}

// Setting the value already held raises no flag, which spares redundant updates. Validity is
// tested first because RenderState answers 0 for numbers past its array.
Result GLDevice::SetRenderState(RenderState state, std::uint32_t value) {
    if (IsValidRenderState(state) && states_.RenderState(state) != value) statesDirty_ = true;
    return states_.SetRenderState(state, value);
}

void GLDevice::MarkAllDirty() {
    statesDirty_ = texturesDirty_ = streamsDirty_ = constantsDirty_ = samplersDirty_ = true;
    // Shader changes have no flag of their own, so forgetting the remembered pair stands in for
    // one.
    boundShaders_[0] = boundShaders_[1] = nullptr;
}

Result GLDevice::SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) {
    const Result result = states_.SetSamplerState(sampler, state, value);
    // Raised only when the store accepted the value, though also when the value is unchanged.
    if (result == OK) samplersDirty_ = true;
    return result;
}

Result GLDevice::SetTexture(std::uint32_t sampler, IBaseTexture* texture) {
    if (sampler >= kSamplerCount) return ERR_INVALIDCALL;
    Rebind(textures_[sampler], texture);
    texturesDirty_ = true;
    return OK;
}

Result GLDevice::GetTexture(std::uint32_t sampler, IBaseTexture** texture) {
    if (sampler >= kSamplerCount) return ERR_INVALIDCALL;
    return HandOut(textures_[sampler], texture);
}

Result GLDevice::SetVertexDeclaration(IVertexDeclaration* declaration) {
    Rebind(declaration_, declaration);
    // Vertex layout depends on the declaration as well as on the buffers, so SetStreamSource and
    // SetIndices share this flag.
    streamsDirty_ = true;
    return OK;
}

Result GLDevice::GetVertexDeclaration(IVertexDeclaration** declaration) { return HandOut(declaration_, declaration); }

// Raises no flag, unlike the other bindings; boundShaders_ is what records the shaders last put in
// use.
Result GLDevice::SetVertexShader(IVertexShader* shader) {
    Rebind(vertexShader_, shader);
    return OK;
}

Result GLDevice::GetVertexShader(IVertexShader** shader) { return HandOut(vertexShader_, shader); }

Result GLDevice::SetPixelShader(IPixelShader* shader) {
    Rebind(pixelShader_, shader);
    return OK;
}

Result GLDevice::GetPixelShader(IPixelShader** shader) { return HandOut(pixelShader_, shader); }

// A register is four floats, or 16 bytes. Start 250 with count 6 ends at 256 and fills floats 1000
// to 1023, while count 7 is refused. The 64-bit sum keeps a huge start from wrapping past the
// check.
Result GLDevice::SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
    if (!data || std::uint64_t{start} + count > kMaxShaderConstants) return ERR_INVALIDCALL;
    std::memcpy(vertexConstants_.data() + 4 * start, data, std::size_t{count} * 16);
    constantsDirty_ = true;
    return OK;
}

Result GLDevice::SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
    if (!data || std::uint64_t{start} + count > kMaxShaderConstants) return ERR_INVALIDCALL;
    std::memcpy(pixelConstants_.data() + 4 * start, data, std::size_t{count} * 16);
    // One flag covers both constant arrays, so changing either marks both as stale.
    constantsDirty_ = true;
    return OK;
}

// Offset and stride are stored without being checked against the buffer. A null buffer empties the
// stream.
Result GLDevice::SetStreamSource(std::uint32_t stream, IVertexBuffer* buffer, std::uint32_t offset,
                                 std::uint32_t stride) {
    if (stream >= kMaxStreams) return ERR_INVALIDCALL;
    Rebind(streams_[stream].buffer, buffer);
    streams_[stream].offset = offset;
    streams_[stream].stride = stride;
    streamsDirty_ = true;
    return OK;
}

Result GLDevice::GetStreamSource(std::uint32_t stream, IVertexBuffer** buffer, std::uint32_t* offset,
                                 std::uint32_t* stride) {
    if (stream >= kMaxStreams || !offset || !stride) return ERR_INVALIDCALL;
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    // Offset and stride are already written by now, whatever HandOut returns for the buffer.
    return HandOut(streams_[stream].buffer, buffer);
}

Result GLDevice::SetIndices(IIndexBuffer* buffer) {
    Rebind(indices_, buffer);
    streamsDirty_ = true;
    return OK;
}

Result GLDevice::GetIndices(IIndexBuffer** buffer) { return HandOut(indices_, buffer); }

// These free functions let callers that hold only an IDevice reach GLDevice. The cast is
// unchecked, so the device must come from this backend; null is ignored, or gives empty counters.
void LowerShaderCaps(IDevice* device, std::uint32_t vertexShaderVersion, std::uint32_t pixelShaderVersion) {
    if (device) static_cast<GLDevice*>(device)->LowerShaderCaps(vertexShaderVersion, pixelShaderVersion);
}

DrawCounters GetDrawCounters(IDevice* device) {
    return device ? static_cast<GLDevice*>(device)->Counters() : DrawCounters{};
}

void SetDrawHook(IDevice* device, DrawHook hook, void* user) {
    if (device) static_cast<GLDevice*>(device)->SetDrawHook(hook, user);
}

// Effect text is compiled here; the compiled form brings its GLSL along.
Result GLDevice::CreateEffect(const void* data, std::uint32_t size, IInclude* include, std::uint32_t, IEffectPool* pool,
                              IEffect** effect, IBuffer** errors) {
    if (effect) *effect = nullptr;
    if (errors) *errors = nullptr;
    if (!data || !effect) return ERR_INVALIDCALL;
    auto model = std::make_shared<fx::EffectModel>();
    std::string error;
    // The data itself decides the path: compiled effects are read directly and anything else is
    // compiled as text. Both fill the same model, so the steps below do not differ, and include
    // matters only for text.
    const bool read = fx::IsCompiledEffect(data, size) ? fx::ReadCompiledEffect(data, size, model.get(), &error)
                                                       : fx::CompileEffectText(data, size, include, model.get(), &error);
    if (!read) {
        fx::SetErrors(errors, error);
        return ERR_FAIL;
    }
    // Needed only from here on, so input that fails to read or compile never touches the context.
    MakeCurrent();
    fx::EffectOptions options;
    options.shadersRequired = true;
    return fx::CreateEffectObject(this, std::move(model), pool, options, effect, errors);
}

}  // namespace gfx::gl
