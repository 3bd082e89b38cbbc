// The device layer: a Direct3D-9-shaped interface of our own. It is not COM:
// objects count references with AddRef and Release by the same rules (every
// Get or Create hands out a reference the caller releases; a binding such as
// SetTexture or SetStreamSource holds one of its own until it is replaced).
// Invalid calls (unknown ids, nested locks, unlocks without a lock, a Reset
// while default-pool objects live) return ERR_INVALIDCALL and change nothing.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_codes.h"
#include "platform/gfx/gfx_records.h"

namespace gfx {

// Declares the abstract interfaces between the renderer and a graphics backend. Control starts at
// the shell, which describes the adapters and creates a device; the device then creates textures,
// buffers, shaders and queries, takes them back as bindings, and draws with what is bound. Objects
// come back through out pointers while the return value carries the Result, so a caller tests the
// Result first and owes a Release for what it was handed. Pixel and vertex memory is reached
// between a lock and its matching unlock. The destructors are protected, so lifetime runs through
// the reference counts.
class IDevice;
class IEffect;
class IEffectPool;
class IBuffer;
class IInclude;

// Root of the counted interfaces. It has no data: CountedObject in gfx_owned.h supplies the count,
// which starts at 1 for the creator, so a freshly created object needs no AddRef before its first
// use.
class ICounted {
public:
    virtual std::uint32_t AddRef() = 0;
    // Returns the count that is left. In CountedObject the step from 1 to 0 runs FinalRelease,
    // which by default destroys the object, so the pointer must not be touched after a Release
    // that may have been the last.
    virtual std::uint32_t Release() = 0;

protected:
    // Protected and not virtual: delete through an interface pointer does not compile. DropObject
    // destroys through HeldObject instead, whose destructor is virtual. The derived interfaces
    // repeat this, because an implicit destructor would be public again.
    ~ICounted() = default;
};

// Adds the owning device and a type tag to the count. Volumes, vertex declarations, shaders and
// queries derive from ICounted directly, so code that takes an IResource cannot accept them.
class IResource : public ICounted {
public:
    // The device comes back with a reference of the caller's own, so even a brief look at it needs
    // a Release.
    virtual Result GetDevice(IDevice** device) = 0;
    virtual ResourceType GetType() = 0;

protected:
    ~IResource() = default;
};

class ISurface : public IResource {
public:
    virtual Result GetDesc(SurfaceDesc* desc) = 0;
    // Fills locked with the row pitch and a pointer to the first pixel of rect; a null rect stands
    // for the whole surface. Step between rows by the pitch, not by width times pixel size, since
    // rows may be padded.
    virtual Result LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) = 0;
    // Ends the lock, after which the bits pointer is stale. A second lock before this call is
    // refused, so early returns between the two must unlock as well.
    virtual Result UnlockRect() = 0;

protected:
    ~ISurface() = default;
};

// One level of a volume texture. It is locked by box, so walking it takes two pitches: one from
// row to row and one from slice to slice.
class IVolume : public ICounted {
public:
    virtual Result GetDesc(VolumeDesc* desc) = 0;
    virtual Result LockBox(LockedBox* locked, const Box* box, std::uint32_t flags) = 0;
    virtual Result UnlockBox() = 0;

protected:
    ~IVolume() = default;
};

// What SetTexture accepts, whatever the shape of the texture. GetType tells which derived
// interface a static_cast may go to, as SaveTextureToFile does; a cast without that test is
// undefined behaviour for the wrong shape.
class IBaseTexture : public IResource {
public:
    // Levels are numbered from 0, the largest, so a count of 3 makes 0, 1 and 2 the valid level
    // arguments.
    virtual std::uint32_t GetLevelCount() = 0;
    virtual void GenerateMipSubLevels() = 0;

protected:
    ~IBaseTexture() = default;
};

class ITexture : public IBaseTexture {
public:
    virtual Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) = 0;
    // The surface shares the texture's count: holding it holds the texture.
    virtual Result GetSurfaceLevel(std::uint32_t level, ISurface** surface) = 0;
    // Locks a single level. Its size is that level's own, so read it from GetLevelDesc: level 2 of
    // a 256 x 64 texture is 64 x 16.
    virtual Result LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) = 0;
    virtual Result UnlockRect(std::uint32_t level) = 0;

protected:
    ~ITexture() = default;
};

// Six square faces, each with its own chain of levels. Locks name both face and level, and
// UnlockRect has to be given the same pair.
class ICubeTexture : public IBaseTexture {
public:
    virtual Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) = 0;
    virtual Result GetCubeMapSurface(CubeFace face, std::uint32_t level, ISurface** surface) = 0;
    virtual Result LockRect(CubeFace face, std::uint32_t level, LockedRect* locked, const Rect* rect,
                            std::uint32_t flags) = 0;
    virtual Result UnlockRect(CubeFace face, std::uint32_t level) = 0;

protected:
    ~ICubeTexture() = default;
};

// The volume counterpart of ITexture: levels are described by VolumeDesc and locked by box,
// because depth shrinks along with width and height.
class IVolumeTexture : public IBaseTexture {
public:
    virtual Result GetLevelDesc(std::uint32_t level, VolumeDesc* desc) = 0;
    virtual Result GetVolumeLevel(std::uint32_t level, IVolume** volume) = 0;
    virtual Result LockBox(std::uint32_t level, LockedBox* locked, const Box* box, std::uint32_t flags) = 0;
    virtual Result UnlockBox(std::uint32_t level) = 0;

protected:
    ~IVolumeTexture() = default;
};

class IVertexBuffer : public IResource {
public:
    // Size 0 with offset 0 locks the whole buffer.
    virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) = 0;
    virtual Result Unlock() = 0;
    virtual Result GetDesc(BufferDesc* desc) = 0;

protected:
    ~IVertexBuffer() = default;
};

class IIndexBuffer : public IResource {
public:
    // Offset and size are in bytes, not indices: the third index of an INDEX16 buffer sits at
    // offset 4, that of an INDEX32 buffer at offset 8.
    virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) = 0;
    virtual Result Unlock() = 0;
    virtual Result GetDesc(BufferDesc* desc) = 0;

protected:
    ~IIndexBuffer() = default;
};

class IVertexDeclaration : public ICounted {
public:
    // Elements including the end marker; null elements gives only the count.
    virtual Result GetDeclaration(VertexElement* elements, std::uint32_t* count) = 0;

protected:
    ~IVertexDeclaration() = default;
};

// Has no methods of its own: a shader is created from code, bound with SetVertexShader and
// released. Constants are set on the device, not on the shader.
class IVertexShader : public ICounted {
protected:
    ~IVertexShader() = default;
};

class IPixelShader : public ICounted {
protected:
    ~IPixelShader() = default;
};

class IQuery : public ICounted {
public:
    virtual QueryType GetType() = 0;
    // Bytes that GetData writes for this query, for sizing the buffer passed to it.
    virtual std::uint32_t GetDataSize() = 0;
    // Marks where the measurement starts or ends, according to flags. The answer arrives later, so
    // GetData has to be polled; a caller that treats S_NOTDONE as the answer reads data that was
    // not filled in.
    virtual Result Issue(std::uint32_t flags) = 0;
    // OK with the answer, S_NOTDONE while it is pending.
    virtual Result GetData(void* data, std::uint32_t size, std::uint32_t flags) = 0;

protected:
    ~IQuery() = default;
};

// The display system: adapters, their modes and what their devices support.
class IShell : public ICounted {
public:
    virtual std::uint32_t GetAdapterCount() = 0;
    virtual Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags, AdapterIdentifier* identifier) = 0;
    // Counts the modes for one format. The count bounds the mode index of EnumAdapterModes, and
    // both calls need the same adapter and format for the index to mean the same thing.
    virtual std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) = 0;
    virtual Result EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode, DisplayMode* out) = 0;
    virtual Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) = 0;
    virtual Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) = 0;
    virtual Result CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat,
                                   Format backBufferFormat, bool windowed) = 0;
    // Asks whether checkFormat can serve the given usage and resource type while the display runs
    // in adapterFormat. Ask this before creating a resource, since support varies with usage as
    // well as with format.
    virtual Result CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                                     ResourceType resourceType, Format checkFormat) = 0;
    virtual Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format surfaceFormat,
                                              bool windowed, MultisampleType multiSample,
                                              std::uint32_t* qualityLevels) = 0;
    // The parameters are not const, so the call may write to them; keep a copy if the requested
    // values are needed later. On success the caller owns the device's first reference.
    virtual Result CreateDevice(std::uint32_t adapter, DeviceType type, std::uintptr_t focusWindow,
                                std::uint32_t behaviorFlags, PresentParameters* parameters, IDevice** device) = 0;
    // The adapter's video memory as the system words it ("512 MB", "524288
    // KB", "1.5 GB"), terminated within size; ERR_NOTAVAILABLE when the
    // system does not say.
    virtual Result GetAdapterMemoryText(std::uint32_t adapter, char* text, std::uint32_t size) = 0;

protected:
    ~IShell() = default;
};

// Holds the current bindings and states, which stay in force from draw to draw until they are
// replaced. A draw therefore depends on the calls made before it, and code that changes a state
// for a while has to put it back.
class IDevice : public ICounted {
public:
    // Shell, state and lifetime.
    virtual Result TestCooperativeLevel() = 0;
    virtual std::uint32_t GetAvailableTextureMem() = 0;
    virtual Result EvictManagedResources() = 0;
    virtual Result GetDirect3D(IShell** shell) = 0;
    virtual Result GetDeviceCaps(Caps* caps) = 0;
    virtual Result GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) = 0;
    virtual Result GetCreationParameters(DeviceCreationParameters* parameters) = 0;
    // Release default-pool objects first, including surfaces obtained through a Get call, or the
    // Reset is refused. Effects have OnLostDevice and OnResetDevice to call before and after it.
    virtual Result Reset(PresentParameters* parameters) = 0;
    virtual Result Present(const Rect* source, const Rect* destination, std::uintptr_t window, const void* dirty) = 0;
    // The surface carries a reference for the caller; one that is kept past its use can stand in
    // the way of a later Reset.
    virtual Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type,
                                 ISurface** surface) = 0;
    virtual Result GetFrontBufferData(std::uint32_t swapChain, ISurface* destination) = 0;
    virtual void SetGammaRamp(std::uint32_t swapChain, std::uint32_t flags, const GammaRamp* ramp) = 0;
    virtual void GetGammaRamp(std::uint32_t swapChain, GammaRamp* ramp) = 0;
    virtual Result SetSoftwareVertexProcessing(bool software) = 0;
    virtual bool GetSoftwareVertexProcessing() = 0;

    // Resources.
    virtual Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                                 Format format, Pool pool, ITexture** texture) = 0;
    virtual Result CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                       std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                                       IVolumeTexture** texture) = 0;
    virtual Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format,
                                     Pool pool, ICubeTexture** texture) = 0;
    virtual Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                                      IVertexBuffer** buffer) = 0;
    // The format is the index width, INDEX16 or INDEX32, while length is in bytes: 300 indices of
    // 16 bits need 600.
    virtual Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                                     IIndexBuffer** buffer) = 0;
    virtual Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                                      MultisampleType multiSample, std::uint32_t quality, bool lockable,
                                      ISurface** surface) = 0;
    virtual Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                             MultisampleType multiSample, std::uint32_t quality, bool discard,
                                             ISurface** surface) = 0;
    virtual Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                              ISurface** surface) = 0;
    // Copies a render target into a surface the processor can lock. Reading a target that was not
    // created lockable, for instance to save it with SaveSurfaceToFile, goes through this copy.
    virtual Result GetRenderTargetData(ISurface* renderTarget, ISurface* destination) = 0;
    virtual Result StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination,
                               const Rect* destinationRect, TextureFilterType filter) = 0;
    // Reads elements up to the end marker, as no count is passed; a list without DeclEnd() would
    // be read past its end.
    virtual Result CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) = 0;
    // Code as the backend takes it: GLSL 4.50 for the GL backend.
    virtual Result CreateVertexShader(const void* code, std::uint32_t size, IVertexShader** shader) = 0;
    virtual Result CreatePixelShader(const void* code, std::uint32_t size, IPixelShader** shader) = 0;
    virtual Result CreateQuery(QueryType type, IQuery** query) = 0;

    // Targets and scenes.
    virtual Result SetRenderTarget(std::uint32_t index, ISurface* surface) = 0;
    // Hands out a reference, so the usual save, replace and restore of a target ends with a
    // Release of the saved surface, after SetRenderTarget has taken its own.
    virtual Result GetRenderTarget(std::uint32_t index, ISurface** surface) = 0;
    virtual Result SetDepthStencilSurface(ISurface* surface) = 0;
    virtual Result GetDepthStencilSurface(ISurface** surface) = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // With a count of 0 and null rects the clear covers the viewport. The flags choose which of
    // color, z and stencil are used; the other values are ignored.
    virtual Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                         std::uint32_t stencil) = 0;
    virtual Result SetViewport(const Viewport* viewport) = 0;
    virtual Result GetViewport(Viewport* viewport) = 0;
    virtual Result SetScissorRect(const Rect* rect) = 0;
    virtual Result GetScissorRect(Rect* rect) = 0;

    // State.
    virtual Result SetTransform(TransformState state, const Matrix* matrix) = 0;
    virtual Result GetTransform(TransformState state, Matrix* matrix) = 0;
    // The plane is four floats, the a, b, c and d of its equation.
    virtual Result SetClipPlane(std::uint32_t index, const float* plane) = 0;
    virtual Result GetClipPlane(std::uint32_t index, float* plane) = 0;
    // Values travel as 32 bits whatever their meaning. A state that is a float takes the bit
    // pattern of the float, not a converted integer: 1.0f is passed as 0x3F800000.
    virtual Result SetRenderState(RenderState state, std::uint32_t value) = 0;
    virtual Result GetRenderState(RenderState state, std::uint32_t* value) = 0;
    virtual Result SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) = 0;
    virtual Result GetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t* value) = 0;
    virtual Result SetTexture(std::uint32_t sampler, IBaseTexture* texture) = 0;
    // HandOut in gfx_owned.h returns OK with a null pointer for an empty slot, so test the pointer
    // as well as the Result before using or releasing it.
    virtual Result GetTexture(std::uint32_t sampler, IBaseTexture** texture) = 0;
    virtual Result SetVertexDeclaration(IVertexDeclaration* declaration) = 0;
    virtual Result GetVertexDeclaration(IVertexDeclaration** declaration) = 0;
    virtual Result SetVertexShader(IVertexShader* shader) = 0;
    virtual Result GetVertexShader(IVertexShader** shader) = 0;
    virtual Result SetPixelShader(IPixelShader* shader) = 0;
    virtual Result GetPixelShader(IPixelShader** shader) = 0;
    // Counts registers of four floats, not floats: start 4 with a count of 3 reads 12 floats and
    // sets registers 4, 5 and 6.
    virtual Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t vector4Count) = 0;
    virtual Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t vector4Count) = 0;
    // Both offset and stride are in bytes. The stride has to match the layout of the bound vertex
    // declaration, as the buffer itself does not record one.
    virtual Result SetStreamSource(std::uint32_t stream, IVertexBuffer* buffer, std::uint32_t offset,
                                   std::uint32_t stride) = 0;
    virtual Result GetStreamSource(std::uint32_t stream, IVertexBuffer** buffer, std::uint32_t* offset,
                                   std::uint32_t* stride) = 0;
    virtual Result SetIndices(IIndexBuffer* buffer) = 0;
    virtual Result GetIndices(IIndexBuffer** buffer) = 0;

    // Draws.
    virtual Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) = 0;
    // baseVertex is added to each index after it is read, so index 5 with a base of 100 fetches
    // vertex 105. minIndex and vertexCount describe the range of indices used before that
    // addition.
    virtual Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                        std::uint32_t vertexCount, std::uint32_t startIndex,
                                        std::uint32_t primitiveCount) = 0;
    // Draws from the caller's memory instead of a bound buffer. The vertex count follows from the
    // type: 2 triangles of a list take 6 vertices, so a stride of 24 reads 144 bytes.
    virtual Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                   std::uint32_t stride) = 0;
    virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                          std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                          const void* vertices, std::uint32_t stride) = 0;

    // The effect of an effect file (source or compiled bytes) on this device.
    virtual Result CreateEffect(const void* data, std::uint32_t size, IInclude* include, std::uint32_t flags,
                                IEffectPool* pool, IEffect** effect, IBuffer** errors) = 0;

protected:
    ~IDevice() = default;
};

// Vertices per primitive count, for buffer sizes and validation.
std::uint32_t VertexCountOf(PrimitiveType type, std::uint32_t primitiveCount);
// Bytes of one element of a declaration type; 0 for unknown types.
std::uint32_t DeclTypeSize(std::uint8_t type);

}  // namespace gfx
