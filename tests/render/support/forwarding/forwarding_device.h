// The forwarding device: every IDevice call goes to the real device and,
// while recording, into the recorder with a replay on the real objects.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "render/support/forwarding/forwarding_objects.h"

namespace gfx::forwarding {

// Joins argument texts with ", ": "a", "b", "c" become "a, b, c", and no arguments at all give an
// empty string. The fold runs left to right, so the log keeps the argument order. The separator
// depends on whether out is still empty, not on the position: an empty first text leaves no comma
// behind it, so "" and "b" give "b", while "a" and "" give "a, ".
template <class... Texts>
std::string Join(const Texts&... texts) {
    std::string out;
    ((out += (out.empty() ? "" : ", "), out += texts), ...);
    return out;
}

// Apart from passing calls on, the device owns the state its wrapped objects share: the recorder
// and the two maps from real buffers to their wrappers. FwdEffect logs through Log and names
// itself through Object, and it keeps a reference on this device for its whole life, so the
// recorder cannot go away under an effect that is still alive.
class FwdDevice final : public Counted<IDevice> {
public:
    FwdDevice(FwdShell* shell, IDevice* real);
    ~FwdDevice() override;

    // Returns the member itself, so the reference is good only while the device lives.
    Recorder& GetRecorder() { return recorder_; }
    // A borrowed pointer: no reference is added for the caller.
    IDevice* Real() const { return real_; }
    // Asks the recorder afresh each time, so a call sees recording start or stop at once.
    bool Recording() const { return recorder_.IsRecording(); }
    // Holds the object for the log and names its real object.
    std::string Object(ICounted* object, const void* real);
    // For an argument of exactly this pointer type the plain overload wins over the template
    // below, which would give the buffer itself as its own real object. A pointer to a derived
    // buffer class matches the template better, so convert it to the interface pointer first.
    std::string Object(IVertexBuffer* buffer);
    std::string Object(IIndexBuffer* buffer);
    template <class T>
    std::string Object(T* object) {
        // Passes one pointer in both roles, for objects that have no wrapper. The second argument
        // selects the two-parameter overload, so this does not call itself. Wrappers call that
        // overload directly with two different pointers, as FwdEffect does with this and real_.
        return Object(object, object);
    }

    // Wrappers for real objects, taking over the caller's reference.
    IVertexBuffer* Wrap(IVertexBuffer* real);
    IIndexBuffer* Wrap(IIndexBuffer* real);
    // The key is the real buffer, not the wrapper. Only the map entry goes: the map holds plain
    // pointers, so no reference count changes here, and erasing a key that is not there does
    // nothing.
    void Forget(IVertexBuffer* real) { vertexBuffers_.erase(real); }
    void Forget(IIndexBuffer* real) { indexBuffers_.erase(real); }
    // Static, so it has no maps to search: the real buffer must be found from the argument alone.
    static IVertexBuffer* Unwrap(IVertexBuffer* buffer);
    static IIndexBuffer* Unwrap(IIndexBuffer* buffer);

    // Callers check Recording() first, so nothing here is built (names,
    // texts, copied arguments) for a call that is only passed on.
    template <class MakeArgs, class Again>
    void Log(const std::string& name, const std::string& result, MakeArgs&& args, Again&& again) {
        // Builds the line as name(args) = result: the name "e.Begin", the arguments "0" and the
        // result "r" give "e.Begin(0) = r". args runs right here, before Log returns, so it may
        // capture the caller's locals by reference. again is handed to the recorder for later, so
        // it must own copies of what it needs. There is no test of Recording() here; a call that
        // gets this far is logged.
        recorder_.Log(name + "(" + args() + ") = " + result, std::forward<Again>(again));
    }

    Result TestCooperativeLevel() override;
    std::uint32_t GetAvailableTextureMem() override;
    Result EvictManagedResources() override;
    Result GetDirect3D(IShell** shell) override;
    Result GetDeviceCaps(Caps* caps) override;
    Result GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) override;
    Result GetCreationParameters(DeviceCreationParameters* parameters) override;
    Result Reset(PresentParameters* parameters) override;
    Result Present(const Rect* source, const Rect* destination, std::uintptr_t window, const void* dirty) override;
    Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type,
                         ISurface** surface) override;
    Result GetFrontBufferData(std::uint32_t swapChain, ISurface* destination) override;
    void SetGammaRamp(std::uint32_t swapChain, std::uint32_t flags, const GammaRamp* ramp) override;
    void GetGammaRamp(std::uint32_t swapChain, GammaRamp* ramp) override;
    Result SetSoftwareVertexProcessing(bool software) override;
    bool GetSoftwareVertexProcessing() override;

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
    Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format, MultisampleType multiSample,
                              std::uint32_t quality, bool lockable, ISurface** surface) override;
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

    Result SetTransform(TransformState state, const Matrix* matrix) override;
    Result GetTransform(TransformState state, Matrix* matrix) override;
    Result SetClipPlane(std::uint32_t index, const float* plane) override;
    Result GetClipPlane(std::uint32_t index, float* plane) override;
    Result SetRenderState(RenderState state, std::uint32_t value) override;
    Result GetRenderState(RenderState state, std::uint32_t* value) override;
    Result SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) override;
    Result GetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t* value) override;
    Result SetTexture(std::uint32_t sampler, IBaseTexture* texture) override;
    Result GetTexture(std::uint32_t sampler, IBaseTexture** texture) override;
    Result SetVertexDeclaration(IVertexDeclaration* declaration) override;
    Result GetVertexDeclaration(IVertexDeclaration** declaration) override;
    Result SetVertexShader(IVertexShader* shader) override;
    Result GetVertexShader(IVertexShader** shader) override;
    Result SetPixelShader(IPixelShader* shader) override;
    Result GetPixelShader(IPixelShader** shader) override;
    // The count is in vectors of four floats, not in floats or bytes: a vector4Count of 3 covers
    // 12 floats, or 48 bytes.
    Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t vector4Count) override;
    Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t vector4Count) override;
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
    // No byte count comes with the vertices; it follows from the type, the primitive count and the
    // stride. Two triangles of a triangle list at stride 16 take 2 * 3 * 16 = 96 bytes.
    Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                           std::uint32_t stride) override;
    // The index size comes from indexFormat, and the index count from the type and primitiveCount:
    // two triangles of a list take 6 indices, which is 12 bytes if they are 16 bits wide.
    Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                  std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                  const void* vertices, std::uint32_t stride) override;

    Result CreateEffect(const void* data, std::uint32_t size, IInclude* include, std::uint32_t flags,
                        IEffectPool* pool, IEffect** effect, IBuffer** errors) override;

private:
    FwdShell* const shell_;
    // The pointer itself is const, so one wrapper stays with one real device for its whole life,
    // and replay closures may keep copies of it.
    IDevice* const real_;
    Recorder recorder_;
    // Plain pointers that own nothing. An entry must be dropped with Forget when its wrapper goes,
    // or the map would keep a dangling pointer under the real buffer's address.
    std::unordered_map<IVertexBuffer*, FwdVertexBuffer*> vertexBuffers_;
    std::unordered_map<IIndexBuffer*, FwdIndexBuffer*> indexBuffers_;
};

}  // namespace gfx::forwarding
