// The recording backend's objects (internal to the backend and its tests).
#pragma once

#include <array>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_owned.h"
#include "platform/gfx/gfx_state_store.h"
#include "platform/gfx/recording/recording_gfx.h"

namespace gfx::recording {

// Declared ahead because DeviceChild, RecShell and the resource classes only store or pass on
// device pointers here. Code that calls into the device needs the full class, so DeviceChild's
// constructor and FinalRelease are defined in recording_resources.cpp.
class RecDevice;
class RecShell;

// What a device lists about each object it made.
class RecObject {
public:
    // Virtual because this is a polymorphic base: destroying a child through a RecObject pointer
    // must run the child's whole destructor.
    virtual ~RecObject() = default;
    // Pure here, so it must not be called on an object whose derived constructor has not started;
    // such objects can already be on the device's list.
    virtual std::string Describe() const = 0;
    // Declarations, shaders and queries have no pool and keep this answer; the pooled resources
    // override it.
    virtual bool InDefaultPool() const { return false; }
    // Destroys the object without touching its device (the device is going).
    virtual void Orphan() = 0;
};

// Joins a counted interface to the device's list of objects. The constructor puts the object on
// the list, and there are two ways out: FinalRelease takes it off and then destroys it, while
// Orphan destroys it and leaves the list alone, for use when the device itself is walking away
// from its children.
template <class Interface>
class DeviceChild : public CountedObject<Interface>, public RecObject {
public:
    // The device must not be null, because Track is called on it at once. Track receives an object
    // that is only partly built, so it may store the pointer but must not call virtual methods
    // through it.
    explicit DeviceChild(RecDevice* device);
    void Orphan() override { DropObject(this); }

protected:
    void FinalRelease() override;
    // A raw pointer with no reference taken, so a child does not keep its device alive. GetDevice
    // adds a reference only on behalf of its caller.
    RecDevice* device_;
};

class RecSurface;

// Pixels of one surface or volume level, with its lock.
struct LockableMemory {
    // Locks hand out raw pointers into this vector, so changing its size while a caller holds one
    // can leave that pointer dangling.
    std::vector<std::uint8_t> bytes;
    // One flag for the whole block: a second lock is refused even when its rectangle does not
    // overlap the first.
    bool locked = false;
};

// A surface in one of two roles. Standing alone, it has its own reference count and its own entry
// on the device's list. As a level of a 2D or cube texture, it passes counting to container_,
// leaves the list, and is owned by the texture through a unique_ptr.
class RecSurface final : public DeviceChild<ISurface> {
public:
    // container: the texture whose count this surface shares, or null.
    RecSurface(RecDevice* device, const SurfaceDesc& desc, bool lockable, ICounted* container, bool deviceOwned);
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return RTYPE_SURFACE; }
    Result GetDesc(SurfaceDesc* desc) override;
    Result LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) override;
    Result UnlockRect() override;
    std::string Describe() const override;
    // True only for a standalone surface that the device does not own. A texture answers for its
    // levels, so a default-pool texture with 4 levels counts as one object and not as five.
    bool InDefaultPool() const override { return !container_ && !deviceOwned_ && desc_.pool == POOL_DEFAULT; }

    // Refers to the surface's own field, so its values change after Resize; copy it first to
    // compare old and new sizes.
    const SurfaceDesc& Desc() const { return desc_; }
    void Resize(std::uint32_t width, std::uint32_t height, Format format);
    bool IsLocked() const { return memory_.locked; }

private:
    // Resize replaces width, height and format; the other fields stay as the constructor got them.
    SurfaceDesc desc_;
    // Fixed at construction. When false, LockRect fails before it looks at its arguments, but the
    // call is still logged.
    bool lockable_;
    // No reference is taken on it. The texture owns this surface, so a counted pointer back would
    // form a cycle that keeps both alive for ever.
    ICounted* container_;
    // Read only by InDefaultPool; it does not affect counting, locking or the device's list.
    bool deviceOwned_;
    LockableMemory memory_;
};

// One level of a volume texture. Unlike RecSurface it has no device pointer and no list entry, so
// it cannot log; RecVolumeTexture logs the locks that pass through it.
class RecVolume final : public IVolume {
public:
    // The container must not be null, because AddRef and Release use it without a check.
    RecVolume(ICounted* container, const VolumeDesc& desc, bool lockable);
    // Holding one level holds the whole texture, since the count belongs to the container.
    std::uint32_t AddRef() override { return container_->AddRef(); }
    std::uint32_t Release() override { return container_->Release(); }
    Result GetDesc(VolumeDesc* desc) override;
    Result LockBox(LockedBox* locked, const Box* box, std::uint32_t flags) override;
    Result UnlockBox() override;

private:
    ICounted* container_;
    VolumeDesc desc_;
    bool lockable_;
    LockableMemory memory_;
};

// Creation values shared by the three texture kinds. Depth stays 1 where it has no use. A cube
// needs its edge in both width and height, because each face level takes its size from the two
// fields.
struct TextureShape {
    // The texture constructors build exactly this many levels, so the count must be settled before
    // they run; the default of 0 gives a texture with no levels at all.
    std::uint32_t width = 0, height = 0, depth = 1, levels = 0, usage = 0;
    Format format = FMT_UNKNOWN;
    Pool pool = POOL_DEFAULT;
};

// A 2D texture that owns its levels as RecSurface objects. All of them share the texture's count,
// so a pointer from GetSurfaceLevel keeps the texture and its other levels alive until it is
// released.
class RecTexture final : public DeviceChild<ITexture> {
public:
    RecTexture(RecDevice* device, const TextureShape& shape);
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return RTYPE_TEXTURE; }
    std::uint32_t GetLevelCount() override { return static_cast<std::uint32_t>(levels_.size()); }
    void GenerateMipSubLevels() override;
    Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) override;
    Result GetSurfaceLevel(std::uint32_t level, ISurface** surface) override;
    Result LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) override;
    Result UnlockRect(std::uint32_t level) override;
    std::string Describe() const override;
    bool InDefaultPool() const override { return shape_.pool == POOL_DEFAULT; }

private:
    TextureShape shape_;
    // Index equals level. Callers hold plain pointers to these objects, so the vector is filled in
    // the constructor and left unchanged afterwards.
    std::vector<std::unique_ptr<RecSurface>> levels_;
};

// Keeps the levels of six faces in one flat vector and reaches them through Find, which also does
// the range checks for the methods that take a face or a level.
class RecCubeTexture final : public DeviceChild<ICubeTexture> {
public:
    RecCubeTexture(RecDevice* device, const TextureShape& shape);
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return RTYPE_CUBETEXTURE; }
    // Taken from the shape because the vector covers all faces: with 4 levels it holds 24
    // surfaces.
    std::uint32_t GetLevelCount() override { return shape_.levels; }
    void GenerateMipSubLevels() override;
    Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) override;
    Result GetCubeMapSurface(CubeFace face, std::uint32_t level, ISurface** surface) override;
    Result LockRect(CubeFace face, std::uint32_t level, LockedRect* locked, const Rect* rect,
                    std::uint32_t flags) override;
    Result UnlockRect(CubeFace face, std::uint32_t level) override;
    std::string Describe() const override;
    bool InDefaultPool() const override { return shape_.pool == POOL_DEFAULT; }

private:
    // Returns null for a face or level out of range, which callers turn into ERR_INVALIDCALL. No
    // reference is added, so a method that hands the surface out must add one itself.
    RecSurface* Find(CubeFace face, std::uint32_t level) const;
    TextureShape shape_;
    std::vector<std::unique_ptr<RecSurface>> surfaces_;  // face-major
};

// Built like RecTexture, but its levels are RecVolume objects with a depth. Locks made through the
// texture are logged; locks made directly on a volume pointer are not.
class RecVolumeTexture final : public DeviceChild<IVolumeTexture> {
public:
    RecVolumeTexture(RecDevice* device, const TextureShape& shape);
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return RTYPE_VOLUMETEXTURE; }
    std::uint32_t GetLevelCount() override { return static_cast<std::uint32_t>(levels_.size()); }
    void GenerateMipSubLevels() override;
    Result GetLevelDesc(std::uint32_t level, VolumeDesc* desc) override;
    // Adds a reference on the texture for the caller. Unlike RecTexture::GetSurfaceLevel, it
    // writes no log line on success or failure.
    Result GetVolumeLevel(std::uint32_t level, IVolume** volume) override;
    Result LockBox(std::uint32_t level, LockedBox* locked, const Box* box, std::uint32_t flags) override;
    Result UnlockBox(std::uint32_t level) override;
    std::string Describe() const override;
    bool InDefaultPool() const override { return shape_.pool == POOL_DEFAULT; }

private:
    TextureShape shape_;
    std::vector<std::unique_ptr<RecVolume>> levels_;
};

// Vertex and index buffers share all their code; kType only selects the reported resource type and
// the name used in texts. Most bodies are in recording_resources.cpp, so a further kind needs its
// own explicit instantiation there.
template <class Interface, ResourceType kType>
class RecBuffer final : public DeviceChild<Interface> {
public:
    RecBuffer(RecDevice* device, const BufferDesc& desc);
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return kType; }
    Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override;
    Result Unlock() override;
    Result GetDesc(BufferDesc* desc) override {
        if (!desc) return ERR_INVALIDCALL;
        *desc = desc_;
        return OK;
    }
    std::string Describe() const override;
    bool InDefaultPool() const override { return desc_.pool == POOL_DEFAULT; }
    // Gives backend code the contents without a lock. The vector keeps its size after
    // construction, so the pointer holds for the buffer's lifetime and shows whatever has been
    // written through a locked pointer.
    const std::uint8_t* Bytes() const { return memory_.bytes.data(); }

private:
    BufferDesc desc_;
    LockableMemory memory_;
};

using RecVertexBuffer = RecBuffer<IVertexBuffer, RTYPE_VERTEXBUFFER>;
using RecIndexBuffer = RecBuffer<IIndexBuffer, RTYPE_INDEXBUFFER>;

// Keeps its own vector of elements, so it does not depend on the array the caller created it from.
class RecDeclaration final : public DeviceChild<IVertexDeclaration> {
public:
    // Takes the vector by value and moves it in. It needs at least one entry, because Describe
    // subtracts one from its size.
    RecDeclaration(RecDevice* device, std::vector<VertexElement> elements)
        : DeviceChild(device), elements_(std::move(elements)) {}
    Result GetDeclaration(VertexElement* elements, std::uint32_t* count) override;
    std::string Describe() const override;

private:
    std::vector<VertexElement> elements_;
};

// Stands for a shader by a label and a byte count alone; the shader code is not stored here.
template <class Interface>
class RecShader final : public DeviceChild<Interface> {
public:
    // The kind pointer is stored and not copied, so its text must outlive the shader, as a string
    // literal does. It must not be null, because Describe builds a std::string from it.
    RecShader(RecDevice* device, const char* kind, std::uint32_t bytes) : DeviceChild<Interface>(device), kind_(kind), bytes_(bytes) {}
    std::string Describe() const override { return std::string(kind_) + " " + std::to_string(bytes_) + " bytes"; }

private:
    const char* kind_;
    std::uint32_t bytes_;
};

// A query whose answer depends on time alone. Issue with the END flag notes the current time, and
// GetData reports the query as done when the delay given in the script has passed since then.
class RecQuery final : public DeviceChild<IQuery> {
public:
    RecQuery(RecDevice* device, QueryType type) : DeviceChild(device), type_(type) {}
    QueryType GetType() override { return type_; }
    // Matches the four bytes that GetData writes and the smallest non-zero size it accepts; the
    // three must change together.
    std::uint32_t GetDataSize() override { return 4; }
    Result Issue(std::uint32_t flags) override;
    Result GetData(void* data, std::uint32_t size, std::uint32_t flags) override;
    std::string Describe() const override { return "Query " + std::to_string(type_); }

private:
    QueryType type_;
    // Set by Issue with END and cleared by the first GetData that finds the query done. While it
    // is false GetData succeeds at once, even before any Issue.
    bool pending_ = false;
    // Has a meaning only while pending_ is true; a new Issue with END overwrites it.
    std::uint64_t issuedAt_ = 0;
};

// Holds the script that describes the adapters, together with one log, one report list and the
// list of devices.
class RecShell final : public CountedObject<IShell> {
public:
    // Stores a copy, so a caller that edits its own Script afterwards does not change this shell.
    explicit RecShell(const Script& script) : script_(script) {}
    std::uint32_t GetAdapterCount() override { return static_cast<std::uint32_t>(script_.adapters.size()); }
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
    Result GetAdapterMemoryText(std::uint32_t adapter, char* text, std::uint32_t size) override;

    // Takes the line by value and moves it in, so a temporary string is not copied. Lines stay in
    // the order of the calls.
    void Log(std::string line) { log_.push_back(std::move(line)); }
    // Returns the live list and not a copy, so a caller can clear it between steps. Iterators and
    // references to single lines may become invalid with the next Log.
    std::vector<std::string>& LogLines() { return log_; }
    std::vector<std::string>& Report() { return report_; }
    const Script& GetScript() const { return script_; }
    // True when this try of the named creation is scripted to fail.
    bool FailThisTry(const std::string& name, Result* result);
    void FailNextTries(const std::string& name, std::uint32_t count);
    // Without a clock the time stays at 0, so a wait measured with it ends only if its length is
    // 0.
    std::uint64_t Now() const { return script_.clock ? script_.clock() : 0; }
    void DeviceGone(RecDevice* device);

private:
    Script script_;
    std::vector<std::string> log_;
    std::vector<std::string> report_;
    std::map<std::string, std::uint32_t> tries_;
    // Raw pointers that keep no device alive, so an entry must be gone before anything uses the
    // list after its device was destroyed.
    std::vector<RecDevice*> devices_;
};


// The object that the resources report to: they join and leave its list, log their calls through
// it, and ask it for the time and the script. It holds the current bindings as raw pointers beside
// a StateStore, and a loss state that IsDown reduces to yes or no.
class RecDevice final : public CountedObject<IDevice> {
public:
    RecDevice(RecShell* shell, std::uint32_t id, const PresentParameters& parameters,
              const DeviceCreationParameters& creation, const Caps& caps);
    ~RecDevice() override;

    Result TestCooperativeLevel() override;
    std::uint32_t GetAvailableTextureMem() override;
    Result EvictManagedResources() override;
    Result GetDirect3D(IShell** shell) override;
    Result GetDeviceCaps(Caps* caps) override;
    Result GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) override;
    Result GetCreationParameters(DeviceCreationParameters* parameters) override;
    Result Reset(PresentParameters* parameters) override;
    Result Present(const Rect* source, const Rect* destination, std::uintptr_t window, const void* dirty) override;
    Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type, ISurface** surface) override;
    Result GetFrontBufferData(std::uint32_t swapChain, ISurface* destination) override;
    void SetGammaRamp(std::uint32_t swapChain, std::uint32_t flags, const GammaRamp* ramp) override;
    void GetGammaRamp(std::uint32_t swapChain, GammaRamp* ramp) override;
    Result SetSoftwareVertexProcessing(bool software) override;
    bool GetSoftwareVertexProcessing() override { return softwareVertexProcessing_; }

    Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                         gfx::Format format, Pool pool, ITexture** texture) override;
    Result CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t levels,
                               std::uint32_t usage, gfx::Format format, Pool pool, IVolumeTexture** texture) override;
    Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, gfx::Format format,
                             Pool pool, ICubeTexture** texture) override;
    Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                              IVertexBuffer** buffer) override;
    Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, gfx::Format format, Pool pool,
                             IIndexBuffer** buffer) override;
    Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, gfx::Format format,
                              MultisampleType multiSample, std::uint32_t quality, bool lockable,
                              ISurface** surface) override;
    Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, gfx::Format format,
                                     MultisampleType multiSample, std::uint32_t quality, bool discard,
                                     ISurface** surface) override;
    Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, gfx::Format format, Pool pool,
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
    Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                           std::uint32_t stride) override;
    Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                  std::uint32_t primitiveCount, const void* indices, gfx::Format indexFormat,
                                  const void* vertices, std::uint32_t stride) override;
    Result CreateEffect(const void* data, std::uint32_t size, IInclude* include, std::uint32_t flags,
                        IEffectPool* pool, IEffect** effect, IBuffer** errors) override;

    // Backend side.
    Result Log(Result result, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Appends without looking for duplicates. The DeviceChild constructor calls it once for each
    // object, which keeps entries unique.
    void Track(RecObject* object) { live_.push_back(object); }
    // Reached on two paths: from FinalRelease just before an object is destroyed, and from the
    // RecSurface constructor for a texture level that its base class has just listed.
    void Untrack(RecObject* object);
    std::vector<std::string> Live() const;
    void Lose(std::uint32_t lostPolls);
    // Resources know only their device, so this and GetScript supply the time and the delay that
    // RecQuery::GetData compares.
    std::uint64_t Now() const;
    const Script& GetScript() const;
    std::uint32_t Id() const { return id_; }

protected:
    void FinalRelease() override;

private:
    // IsDown treats Lost and NotReset alike; code that must tell them apart has to look at loss_
    // itself.
    enum class Loss { None, Lost, NotReset };

    bool Fails(const char* name, Result* result);
    bool IsDown() const { return loss_ != Loss::None; }
    Result CheckDraw(std::uint32_t primitiveCount, bool indexed) const;
    void ReleaseBindings();
    void ResetViewportToTarget();
    std::uint32_t LiveDefaultPoolObjects() const;

    RecShell* shell_;
    std::uint32_t id_;
    PresentParameters parameters_;
    DeviceCreationParameters creation_;
    Caps caps_;
    StateStore states_;
    // Typed as RecSurface rather than ISurface, so Resize, Desc and IsLocked can be reached
    // without a cast.
    RecSurface* backBuffer_ = nullptr;
    RecSurface* autoDepth_ = nullptr;
    // This and the other bindings below are raw interface pointers. No member destructor drops a
    // reference, so code that replaces or clears a slot must release whatever reference it took.
    // The braces start every slot at null.
    std::array<ISurface*, kMaxRenderTargets> renderTargets_{};
    ISurface* depthStencil_ = nullptr;
    std::array<IBaseTexture*, kSamplerCount> textures_{};
    // Keeps offset and stride with their buffer, as SetStreamSource and GetStreamSource pass the
    // three together. A slot starts with no buffer and zeros.
    struct Stream {
        IVertexBuffer* buffer = nullptr;
        std::uint32_t offset = 0, stride = 0;
    };
    std::array<Stream, kMaxStreams> streams_{};
    IIndexBuffer* indices_ = nullptr;
    IVertexDeclaration* declaration_ = nullptr;
    IVertexShader* vertexShader_ = nullptr;
    IPixelShader* pixelShader_ = nullptr;
    GammaRamp gamma_;
    bool softwareVertexProcessing_ = false;
    bool inScene_ = false;
    Loss loss_ = Loss::None;
    std::uint32_t lostPollsLeft_ = 0;
    // Owns nothing. A texture is one entry however many levels it has.
    std::vector<RecObject*> live_;
};

Result CreateRecordingEffect(RecDevice* device, const Effect& script, IEffect** effect);

// The attribute lets the compiler check arguments against the format, which is argument 1 here.
// RecDevice::Log uses 3 and 4 because the hidden this pointer is argument 1 and the result is
// argument 2.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gfx::recording
