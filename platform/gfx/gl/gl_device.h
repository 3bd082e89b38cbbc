// The GL device (internal).
#pragma once

#include <algorithm>
#include <map>
#include <utility>

#include "platform/gfx/gl/gl_objects.h"
#include "platform/gfx/gl/gl_shell.h"

namespace gfx::gl {

// Records the state that a renderer sets through IDevice and turns it into OpenGL calls when
// something is drawn. Render, sampler and transform values live in states_, while textures,
// streams, shaders and constants sit in members of the device itself. A draw call passes through
// PrepareDraw, which binds the target and sends the groups that the dirty flags mark as changed,
// and then issues one GL draw between BeforeDraw and AfterDraw. It needs an open scene, a vertex
// declaration and both shaders beforehand. Framebuffers are cached by surface pair, so a surface
// has to leave that cache before it dies.
class GLDevice final : public CountedObject<IDevice> {
public:
    // Takes ownership of the context. A constructor has no result to return, so the creator asks
    // Ready() whether the device came up.
    GLDevice(GLShell* shell, std::unique_ptr<Context> context, const PresentParameters& parameters,
             const DeviceCreationParameters& creation, const Caps& caps);
    ~GLDevice() override;
    bool Ready() const { return backTexture_ != 0; }

    Result TestCooperativeLevel() override { return OK; }
    // A fixed figure, not a measurement: 256 << 20 is 268435456 bytes, or 256 MiB, however much
    // has been allocated.
    std::uint32_t GetAvailableTextureMem() override { return 256u << 20; }
    Result EvictManagedResources() override { return OK; }
    Result GetDirect3D(IShell** shell) override;
    Result GetDeviceCaps(Caps* caps) override;
    Result GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) override;
    Result GetCreationParameters(DeviceCreationParameters* parameters) override;
    Result Reset(PresentParameters* parameters) override;
    Result Present(const Rect* source, const Rect* destination, std::uintptr_t window, const void* dirty) override;
    Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type, ISurface** surface) override;
    // The frame last presented, kept on the GPU at each Present. A larger
    // surface stands for the desktop: the frame goes at its centre, where a
    // window of its size is placed, and the rest is black.
    Result GetFrontBufferData(std::uint32_t swapChain, ISurface* destination) override;
    // A null ramp leaves the stored one as it was. The two unnamed arguments are ignored, so there
    // is one ramp for the whole device.
    void SetGammaRamp(std::uint32_t, std::uint32_t, const GammaRamp* ramp) override {
        if (ramp) gamma_ = *ramp;
    }
    void GetGammaRamp(std::uint32_t, GammaRamp* ramp) override {
        if (ramp) *ramp = gamma_;
    }
    // Only remembered for the getter; neither ApplyStates nor PrepareDraw consults it.
    Result SetSoftwareVertexProcessing(bool software) override {
        softwareVertexProcessing_ = software;
        return OK;
    }
    bool GetSoftwareVertexProcessing() override { return softwareVertexProcessing_; }

    Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                         Format format, Pool pool, ITexture** texture) override;
    Result CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t levels,
                               std::uint32_t usage, Format format, Pool pool, IVolumeTexture** texture) override;
    Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                             ICubeTexture** texture) override;
    Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                              IVertexBuffer** buffer) override;
    Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                             IIndexBuffer** buffer) override;
    // Refuses whatever the arguments are and leaves the output pointer untouched, so a caller must
    // test the result before using the surface.
    Result CreateRenderTarget(std::uint32_t, std::uint32_t, Format, MultisampleType, std::uint32_t, bool,
                              ISurface**) override {
        return ERR_NOTAVAILABLE;
    }
    Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                     MultisampleType multiSample, std::uint32_t quality, bool discard,
                                     ISurface** surface) override;
    Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                       ISurface** surface) override;
    Result GetRenderTargetData(ISurface* renderTarget, ISurface* destination) override;
    Result StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination, const Rect* destinationRect,
                       TextureFilterType filter) override;
    Result CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) override;
    Result CreateVertexShader(const void* code, std::uint32_t size, IVertexShader** shader) override;
    Result CreatePixelShader(const void* code, std::uint32_t size, IPixelShader** shader) override;
    Result CreateQuery(QueryType type, IQuery** query) override;

    Result SetRenderTarget(std::uint32_t index, ISurface* surface) override;
    Result GetRenderTarget(std::uint32_t index, ISurface** surface) override;
    Result SetDepthStencilSurface(ISurface* surface) override;
    Result GetDepthStencilSurface(ISurface** surface) override;
    Result BeginScene() override;
    Result EndScene() override;
    Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                 std::uint32_t stencil) override;
    Result SetViewport(const Viewport* viewport) override;
    Result GetViewport(Viewport* viewport) override;
    Result SetScissorRect(const Rect* rect) override;
    Result GetScissorRect(Rect* rect) override;

    // Raises no dirty flag, since neither ApplyStates nor PrepareDraw reads a transform.
    Result SetTransform(TransformState state, const Matrix* matrix) override { return states_.SetTransform(state, matrix); }
    Result GetTransform(TransformState state, Matrix* matrix) override { return states_.GetTransform(state, matrix); }
    // Needs no dirty flag either: PrepareDraw reads the planes afresh at each draw whose vertex
    // shader has a clip plane uniform.
    Result SetClipPlane(std::uint32_t index, const float* plane) override { return states_.SetClipPlane(index, plane); }
    Result GetClipPlane(std::uint32_t index, float* plane) override { return states_.GetClipPlane(index, plane); }
    // ApplyStates sends render states only while statesDirty_ is set, so a changed value reaches
    // GL only if that flag goes up with it.
    Result SetRenderState(RenderState state, std::uint32_t value) override;
    void MarkAllDirty();
    Result GetRenderState(RenderState state, std::uint32_t* value) override { return states_.GetRenderState(state, value); }
    // Sampler values have the same need, with samplersDirty_ as their flag.
    Result SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) override;
    Result GetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t* value) override {
        return states_.GetSamplerState(sampler, state, value);
    }
    Result SetTexture(std::uint32_t sampler, IBaseTexture* texture) override;
    Result GetTexture(std::uint32_t sampler, IBaseTexture** texture) override;
    Result SetVertexDeclaration(IVertexDeclaration* declaration) override;
    Result GetVertexDeclaration(IVertexDeclaration** declaration) override;
    Result SetVertexShader(IVertexShader* shader) override;
    Result GetVertexShader(IVertexShader** shader) override;
    Result SetPixelShader(IPixelShader* shader) override;
    Result GetPixelShader(IPixelShader** shader) override;
    Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
    Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
    Result SetStreamSource(std::uint32_t stream, IVertexBuffer* buffer, std::uint32_t offset,
                           std::uint32_t stride) override;
    Result GetStreamSource(std::uint32_t stream, IVertexBuffer** buffer, std::uint32_t* offset,
                           std::uint32_t* stride) override;
    Result SetIndices(IIndexBuffer* buffer) override;
    Result GetIndices(IIndexBuffer** buffer) override;

    Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                std::uint32_t vertexCount, std::uint32_t startIndex,
                                std::uint32_t primitiveCount) override;
    // The vertices are copied into a GL buffer during the call, so the caller may free or reuse
    // its memory as soon as this returns. Stream 0 is left unbound.
    Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                           std::uint32_t stride) override;
    Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                  std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                  const void* vertices, std::uint32_t stride) override;
    Result CreateEffect(const void*, std::uint32_t, IInclude*, std::uint32_t, IEffectPool*, IEffect** effect,
                        IBuffer** errors) override;

    // Backend side.
    void MakeCurrent() const { context_->MakeCurrent(); }
    // Can only lower the caps, whatever the order of calls: with a version of 3 held, passing 2
    // and then 3 leaves 2.
    void LowerShaderCaps(std::uint32_t vertexShaderVersion, std::uint32_t pixelShaderVersion) {
        caps_.vertexShaderVersion = std::min(caps_.vertexShaderVersion, vertexShaderVersion);
        caps_.pixelShaderVersion = std::min(caps_.pixelShaderVersion, pixelShaderVersion);
    }
    const DrawCounters& Counters() const { return counters_; }
    // The hook is called twice for a draw, with false before the GL call and true after it, and
    // gets the user pointer back unchanged. A null hook turns this off.
    void SetDrawHook(DrawHook hook, void* user) {
        drawHook_ = hook;
        drawHookUser_ = user;
    }
    // Stores a bare pointer and takes no reference, so an object has to be untracked before it is
    // destroyed. Duplicates are not filtered out.
    void Track(GLObject* object) { live_.push_back(object); }
    void Untrack(GLObject* object);
    // The framebuffer of a colour and a depth surface (either may be null),
    // made the first time the pair is drawn into or read.
    GLuint FramebufferFor(GLSurface* colour, GLSurface* depth);
    // A surface is going: the framebuffers it is part of go with it.
    void ForgetFramebuffers(const GLSurface* surface);

protected:
    void FinalRelease() override;

private:
    bool MakeBackBuffer(std::uint32_t width, std::uint32_t height);
    // The current pair as the draw framebuffer; false when GL refuses it.
    bool BindTarget();
    // Clear rejects the STENCIL flag when this is false.
    bool TargetHasStencil() const;
    // A null result makes ApplyStates switch the depth test off and Clear reject the ZBUFFER flag.
    GLSurface* UsableDepth() const;
    void FreeBackBuffer();
    void ResetViewportToTarget();
    // Expects the context to be current already; PrepareDraw sees to that.
    void ApplyStates();
    // With indexed true a bound index buffer is required. Draws that bring their own indices pass
    // false, because they have just unbound it.
    Result PrepareDraw(bool indexed);
    // Counts the draw and calls the hook around it.
    void BeforeDraw(std::uint32_t primitiveCount);
    void AfterDraw();
    void ReleaseBindings();

    GLShell* shell_;
    // The GL names below are plain integers that nothing frees on its own; they have to be deleted
    // while this context still exists.
    std::unique_ptr<Context> context_;
    PresentParameters parameters_;
    DeviceCreationParameters creation_;
    Caps caps_;
    StateStore states_;
    GLSurface* backBuffer_ = nullptr;
    GLSurface* autoDepth_ = nullptr;
    // A nonzero backTexture_ is what Ready() reports as success.
    GLuint backTexture_ = 0, backDepth_ = 0;
    GLuint frontTexture_ = 0;  // a copy of the back buffer at the last Present
    // Render target 0 and the depth-stencil surface, each holding a reference.
    GLSurface* renderTarget_ = nullptr;
    GLSurface* depthStencil_ = nullptr;
    // Keyed by address, with null allowed on either side. An entry must go when its surface does,
    // or a later surface at the same address would find a framebuffer built for the old one.
    std::map<std::pair<const GLSurface*, const GLSurface*>, GLuint> framebuffers_;
    bool targetDirty_ = true;
    // One sampler object per unit holds the filtering and addressing, so a texture bound to two
    // units can be sampled in two different ways.
    GLuint pipeline_ = 0, samplers_[kSamplerCount] = {};
    // Refilled by each UP draw with the caller's vertices and indices.
    GLuint streamBuffer_ = 0, streamIndexBuffer_ = 0;
    GLuint constantBuffers_[2] = {};  // the vertex and pixel constant blocks
    std::array<IBaseTexture*, kSamplerCount> textures_{};
    // Offset and stride are in bytes. A null buffer is attached as GL name 0, which leaves the
    // binding empty.
    struct Stream {
        IVertexBuffer* buffer = nullptr;
        std::uint32_t offset = 0, stride = 0;
    };
    std::array<Stream, kMaxStreams> streams_{};
    // May be null; only DrawIndexedPrimitive insists on it.
    IIndexBuffer* indices_ = nullptr;
    IVertexDeclaration* declaration_ = nullptr;
    IVertexShader* vertexShader_ = nullptr;
    IPixelShader* pixelShader_ = nullptr;
    // Four floats to a register: register 5 occupies elements 20 to 23. Both arrays are uploaded
    // from here, so they outlive changes of shader.
    std::array<float, 4 * kMaxShaderConstants> vertexConstants_{}, pixelConstants_{};
    GammaRamp gamma_;
    bool softwareVertexProcessing_ = false;
    // PrepareDraw refuses to draw while this is false; Clear does not look at it.
    bool inScene_ = false;
    // One flag for all units, so a single changed value sends the parameters of each unit again.
    // It starts true so that the first draw sets them up.
    bool samplersDirty_ = true;
    // What changed since the last draw; the rest of the GL state stands.
    bool statesDirty_ = true, texturesDirty_ = true, streamsDirty_ = true, constantsDirty_ = true;
    // The vertex shader is at 0 and the pixel shader at 1, kept only to compare addresses. Null at
    // the start, so the first draw installs its programs.
    const void* boundShaders_[2] = {};
    // Holds no references; Track and Untrack keep it in step with the objects.
    std::vector<GLObject*> live_;
    DrawCounters counters_;
    DrawHook drawHook_ = nullptr;
    void* drawHookUser_ = nullptr;
};

}  // namespace gfx::gl
