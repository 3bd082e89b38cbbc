/*
 * Wraps a real graphics device: calls go through to it and, while Recording() holds, are logged
 * with a text of the arguments and a closure that repeats the call. The real call runs first, so
 * the log has its result. Replays use the real device directly, with copies of caller memory and
 * out variables of their own. Buffers, queries, effects and the shell reach the caller as
 * wrappers, and buffers are unwrapped on the way in; textures, surfaces, shaders and declarations
 * pass as real pointers. Objects named in the log go to the recorder to hold, since closures keep
 * bare pointers.
 */
#include "render/support/forwarding/forwarding_device.h"

#include <cstring>
#include <vector>

namespace gfx::forwarding {

namespace {

// A replayed Get hands out a reference nobody asked for: give it back.
template <class T>
void Drop(T* object) {
    // A replayed call that fails leaves its out variable at the null it started with, so null has
    // to be accepted here.
    if (object) object->Release();
}

// Passes on the raw bytes of the value, sizeof T of them. T must be plain data and the same type
// the live call records with AddOutput, or the two byte counts differ. Taking a reference keeps an
// array an array, so a float[4] gives 16 bytes and not the size of a pointer.
template <class T>
void Output(ReplayContext& context, const T& value) {
    context.Output(&value, sizeof value);
}

// Caller memory may be gone or changed by the time of a replay, so closures keep this copy. Null
// gives an empty vector whatever the size says, which lets callers pass a size that belongs to a
// null pointer.
std::vector<std::uint8_t> CopyBytes(const void* data, std::size_t size) {
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    return data ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{};
}

// The way back from CopyBytes: an empty copy becomes null, so a null argument is replayed as null.
// A pointer given with size 0 is replayed as null too.
const void* DataOf(const std::vector<std::uint8_t>& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

// The bytes a declaration spans, end marker included.
std::size_t DeclarationBytes(const VertexElement* elements) {
    // CopyBytes and DescribeBytes then get a size of 0 along with the null pointer.
    if (!elements) return 0;
    // The count includes the element being looked at, so it ends on the marker and not before it.
    // Two elements and a marker give 3. The limit of 65 ends the scan when no marker turns up.
    std::size_t count = 1;
    while (elements[count - 1].stream != 0xFF && count < 65) ++count;
    return count * sizeof(VertexElement);
}

}  // namespace

// The real device is created into a local, so the caller sees the wrapper and not the real
// pointer. When creation fails the local stays null and the caller gets null with the real result.
Result FwdShell::CreateDevice(std::uint32_t adapter, DeviceType type, std::uintptr_t focusWindow,
                              std::uint32_t behaviorFlags, PresentParameters* parameters, IDevice** device) {
    IDevice* real = nullptr;
    const Result result = real_->CreateDevice(adapter, type, focusWindow, behaviorFlags, parameters, &real);
    if (device) *device = real ? new FwdDevice(this, real) : nullptr;
    return result;
}

// Takes over the caller's reference to the real device without adding one, and adds one to the
// shell, because GetDirect3D hands that shell out for as long as this device lives.
FwdDevice::FwdDevice(FwdShell* shell, IDevice* real) : shell_(shell), real_(real) { shell_->AddRef(); }

FwdDevice::~FwdDevice() {
    // The log goes first: its closures hold the bare pointer of the real device, and the objects
    // it holds came from that device. Only then are the device and the shell released.
    recorder_.Clear();
    real_->Release();
    shell_->Release();
}

// Gives the name an object has in the log and hands the object to the recorder to hold. Replay
// closures keep bare pointers, so an argument left out of the description would also lose this
// hold. The name goes by the real pointer, while the hold is on the object the caller knows.
std::string FwdDevice::Object(ICounted* object, const void* real) {
    if (!object) return "null";
    recorder_.Hold(object);
    return recorder_.Name(real);
}

// Buffers may come as wrappers, so the name is taken from the buffer underneath and the wrapper is
// what gets held.
std::string FwdDevice::Object(IVertexBuffer* buffer) { return Object(buffer, Unwrap(buffer)); }
std::string FwdDevice::Object(IIndexBuffer* buffer) { return Object(buffer, Unwrap(buffer)); }

// Turns a real buffer that carries one reference into the wrapper for it. The first time, a new
// wrapper takes over that reference. Later the known wrapper gets one more reference and the real
// one is given back, so the real count does not grow with each Get. One real buffer thus keeps one
// wrapper, and callers can compare pointers.
IVertexBuffer* FwdDevice::Wrap(IVertexBuffer* real) {
    if (!real) return nullptr;
    const auto found = vertexBuffers_.find(real);
    if (found == vertexBuffers_.end()) return vertexBuffers_[real] = new FwdVertexBuffer(this, real);
    found->second->AddRef();
    // The wrapper already has its own reference to the real buffer; keeping this one as well would
    // leak the buffer.
    real->Release();
    return found->second;
}

// Same ownership rule as for vertex buffers, with a map of its own: the reference that comes in
// ends up in a new wrapper or is released.
IIndexBuffer* FwdDevice::Wrap(IIndexBuffer* real) {
    if (!real) return nullptr;
    const auto found = indexBuffers_.find(real);
    if (found == indexBuffers_.end()) return indexBuffers_[real] = new FwdIndexBuffer(this, real);
    found->second->AddRef();
    real->Release();
    return found->second;
}

// A buffer that is not one of these wrappers comes back unchanged. Null does too, since
// dynamic_cast of null is null, so unbinding works through the same path.
IVertexBuffer* FwdDevice::Unwrap(IVertexBuffer* buffer) {
    auto* const wrapped = dynamic_cast<FwdVertexBuffer*>(buffer);
    return wrapped ? wrapped->Real() : buffer;
}

IIndexBuffer* FwdDevice::Unwrap(IIndexBuffer* buffer) {
    auto* const wrapped = dynamic_cast<FwdIndexBuffer*>(buffer);
    return wrapped ? wrapped->Real() : buffer;
}

// Shell, state and lifetime.

Result FwdDevice::TestCooperativeLevel() {
    const Result result = real_->TestCooperativeLevel();
    // The closure copies the real device pointer instead of capturing this, so a replay goes past
    // the wrapper and does not log itself again. Other closures here do the same.
    if (Recording()) Log("TestCooperativeLevel", Describe(result), [] { return std::string(); },
        [d = real_](ReplayContext&) { d->TestCooperativeLevel(); });
    return result;
}

std::uint32_t FwdDevice::GetAvailableTextureMem() {
    const std::uint32_t memory = real_->GetAvailableTextureMem();
    if (Recording()) Log("GetAvailableTextureMem", Describe(memory), [] { return std::string(); },
        [d = real_](ReplayContext& c) { Output(c, d->GetAvailableTextureMem()); });
    // AddOutput takes bytes without a name, so its place straight after Log is what ties them to
    // this call. The replay gives the same type through Output, here four bytes.
    if (Recording()) recorder_.AddOutput(&memory, sizeof memory);
    return memory;
}

Result FwdDevice::EvictManagedResources() {
    const Result result = real_->EvictManagedResources();
    if (Recording()) Log("EvictManagedResources", Describe(result), [] { return std::string(); },
        [d = real_](ReplayContext&) { d->EvictManagedResources(); });
    return result;
}

Result FwdDevice::GetDirect3D(IShell** shell) {
    // With nowhere to write, the call is only passed on and is not logged.
    if (!shell) return real_->GetDirect3D(nullptr);
    IShell* real = nullptr;
    const Result result = real_->GetDirect3D(&real);
    // The real shell was fetched just for the result. The caller is given the wrapping shell
    // below, so this reference has to go back.
    Drop(real);
    *shell = nullptr;
    if (result == OK) {
        // The caller owns what a Get returns and will release it, so the shared shell needs one
        // more reference per successful call.
        shell_->AddRef();
        *shell = shell_;
    }
    if (Recording()) Log("GetDirect3D", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext&) {
        IShell* again = nullptr;
        d->GetDirect3D(&again);
        Drop(again);
    });
    return result;
}

// The capabilities are an output that can be compared: the live bytes go in with AddOutput and a
// replay gives its own through Output.
Result FwdDevice::GetDeviceCaps(Caps* caps) {
    const Result result = real_->GetDeviceCaps(caps);
    if (Recording()) Log("GetDeviceCaps", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext& c) {
        Caps again;
        d->GetDeviceCaps(&again);
        Output(c, again);
    });
    if (Recording()) {
        // Stands in when the caller passed null, so that sizeof(Caps) bytes are recorded either
        // way. A const object without an initialiser compiles only if the type has a constructor
        // or defaults for its members; the same holds for the other getters that do this.
        const Caps none;
        recorder_.AddOutput(caps ? caps : &none, sizeof(Caps));
    }
    return result;
}

Result FwdDevice::GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) {
    const Result result = real_->GetDisplayMode(swapChain, mode);
    // The describing lambda captures by reference and so must run before Log returns. The replay
    // lambda outlives the call and captures by value. Keep this split when adding a method.
    if (Recording()) Log("GetDisplayMode", Describe(result), [&] { return Describe(swapChain); },
        [d = real_, swapChain](ReplayContext&) {
            // The mode is neither recorded nor given to Output. Adding one of the two without the
            // other would put the log and the replay out of step.
            DisplayMode again;
            d->GetDisplayMode(swapChain, &again);
        });
    return result;
}

Result FwdDevice::GetCreationParameters(DeviceCreationParameters* parameters) {
    const Result result = real_->GetCreationParameters(parameters);
    // As with the display mode, the replay repeats the call into a local and reports no bytes.
    if (Recording()) Log("GetCreationParameters", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext&) {
        DeviceCreationParameters again;
        d->GetCreationParameters(&again);
    });
    return result;
}

Result FwdDevice::Reset(PresentParameters* parameters) {
    // Copied before the call, because Reset takes the parameters by a pointer it may write
    // through. A copy made afterwards could hold the changed values and not what the caller asked
    // for.
    const Copied<PresentParameters> copy(parameters);
    const Result result = real_->Reset(parameters);
    if (Recording()) Log("Reset", Describe(result), [] { return std::string("parameters"); }, [d = real_, copy](ReplayContext&) {
        // A fresh copy for each run keeps the captured one unchanged, so a second replay starts
        // from the same values. When the caller passed null, the local is unused and null is
        // passed again.
        PresentParameters again = copy.Get() ? *copy.Get() : PresentParameters{};
        d->Reset(copy.Get() ? &again : nullptr);
    });
    return result;
}

Result FwdDevice::Present(const Rect* source, const Rect* destination, std::uintptr_t window, const void* dirty) {
    const Result result = real_->Present(source, destination, window, dirty);
    // The dirty argument is an untyped pointer without a size, so it reaches the live call but is
    // neither described nor copied; the replay passes null for it. The two rectangles are copied,
    // and a null one stays null.
    if (Recording()) Log("Present", Describe(result),
        [&] { return Join(Describe(source), Describe(destination), std::to_string(window)); },
        [d = real_, s = Copied<Rect>(source), t = Copied<Rect>(destination), window](ReplayContext&) {
            d->Present(s.Get(), t.Get(), window, nullptr);
        });
    return result;
}

// The surface is the real one and its reference belongs to the caller. The log has just the
// inputs, and a replay fetches the surface again and gives its own reference back.
Result FwdDevice::GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type,
                                ISurface** surface) {
    const Result result = real_->GetBackBuffer(swapChain, index, type, surface);
    if (Recording()) Log("GetBackBuffer", Describe(result), [&] { return Join(Describe(swapChain), Describe(index), Describe(type)); },
        [d = real_, swapChain, index, type](ReplayContext&) {
            ISurface* again = nullptr;
            d->GetBackBuffer(swapChain, index, type, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::GetFrontBufferData(std::uint32_t swapChain, ISurface* destination) {
    const Result result = real_->GetFrontBufferData(swapChain, destination);
    // The replay writes into the same destination again, so its earlier contents are lost. Object,
    // called in the description, is what has the recorder hold that surface for the bare pointer
    // in the closure.
    if (Recording()) Log("GetFrontBufferData", Describe(result), [&] { return Join(Describe(swapChain), Object(destination)); },
        [d = real_, swapChain, destination](ReplayContext&) { d->GetFrontBufferData(swapChain, destination); });
    return result;
}

void FwdDevice::SetGammaRamp(std::uint32_t swapChain, std::uint32_t flags, const GammaRamp* ramp) {
    real_->SetGammaRamp(swapChain, flags, ramp);
    // There is no result to describe, so the log gets the word void. The ramp is logged by its
    // bytes and copied whole for the replay.
    if (Recording()) Log("SetGammaRamp", "void",
        [&] { return Join(Describe(swapChain), Describe(flags), ramp ? DescribeBytes(ramp, sizeof *ramp) : "null"); },
        [d = real_, swapChain, flags, copy = Copied<GammaRamp>(ramp)](ReplayContext&) {
            d->SetGammaRamp(swapChain, flags, copy.Get());
        });
}

void FwdDevice::GetGammaRamp(std::uint32_t swapChain, GammaRamp* ramp) {
    real_->GetGammaRamp(swapChain, ramp);
    if (Recording()) Log("GetGammaRamp", "void", [&] { return Describe(swapChain); }, [d = real_, swapChain](ReplayContext& c) {
        GammaRamp again;
        d->GetGammaRamp(swapChain, &again);
        Output(c, again);
    });
    // Needs the ramp the live call has filled in, so it comes after that call. A null ramp is
    // recorded as a default one of the same size.
    if (Recording()) {
        const GammaRamp none;
        recorder_.AddOutput(ramp ? ramp : &none, sizeof(GammaRamp));
    }
}

Result FwdDevice::SetSoftwareVertexProcessing(bool software) {
    const Result result = real_->SetSoftwareVertexProcessing(software);
    if (Recording()) Log("SetSoftwareVertexProcessing", Describe(result), [&] { return Describe(software); },
        [d = real_, software](ReplayContext&) { d->SetSoftwareVertexProcessing(software); });
    return result;
}

bool FwdDevice::GetSoftwareVertexProcessing() {
    const bool software = real_->GetSoftwareVertexProcessing();
    if (Recording()) Log("GetSoftwareVertexProcessing", Describe(software), [] { return std::string(); },
        [d = real_](ReplayContext& c) { Output(c, d->GetSoftwareVertexProcessing()); });
    // The recorded type is bool, as in the replay's Output. Changing one of them to a wider type
    // would change the byte count on one side.
    if (Recording()) recorder_.AddOutput(&software, sizeof software);
    return software;
}

// Resources. A replayed creation makes and drops an object of the same kind;
// the logged calls after it go to the object the recording made.

Result FwdDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                                Format format, Pool pool, ITexture** texture) {
    // The texture goes to the caller unwrapped, so later calls can pass it to the real device as
    // it is.
    const Result result = real_->CreateTexture(width, height, levels, usage, format, pool, texture);
    // The description runs after the creation, so it can name the new texture, and naming it also
    // has the recorder hold it. Later entries that bind the texture use the same name and pointer.
    if (Recording()) Log("CreateTexture", Describe(result),
        [&] {
            return Join(Describe(width), Describe(height), Describe(levels), Describe(usage), Describe(format),
                        Describe(pool), texture ? Object(*texture) : "null");
        },
        [=, d = real_](ReplayContext&) {
            // The default capture by value takes the sizes and formats, and the new object lands
            // in a local. The caller's out pointer is not used here, as it may point into a stack
            // frame that has ended.
            ITexture* again = nullptr;
            d->CreateTexture(width, height, levels, usage, format, pool, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                      std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                                      IVolumeTexture** texture) {
    const Result result = real_->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture);
    // Depth is the one argument more than for a flat texture; the new object is named and held in
    // the same way.
    if (Recording()) Log("CreateVolumeTexture", Describe(result),
        [&] {
            return Join(Describe(width), Describe(height), Describe(depth), Describe(levels), Describe(usage),
                        Describe(format), Describe(pool), texture ? Object(*texture) : "null");
        },
        [=, d = real_](ReplayContext&) {
            IVolumeTexture* again = nullptr;
            d->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format,
                                    Pool pool, ICubeTexture** texture) {
    const Result result = real_->CreateCubeTexture(edge, levels, usage, format, pool, texture);
    // One edge length stands for width and height, and the replay passes the same single value.
    if (Recording()) Log("CreateCubeTexture", Describe(result),
        [&] {
            return Join(Describe(edge), Describe(levels), Describe(usage), Describe(format), Describe(pool),
                        texture ? Object(*texture) : "null");
        },
        [=, d = real_](ReplayContext&) {
            ICubeTexture* again = nullptr;
            d->CreateCubeTexture(edge, levels, usage, format, pool, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                                     IVertexBuffer** buffer) {
    // The local keeps the unwrapped buffer away from the caller. Null is passed on when the caller
    // gave no out pointer, so the real device sees the same kind of call and makes its own
    // decision.
    IVertexBuffer* real = nullptr;
    const Result result = real_->CreateVertexBuffer(length, usage, fvf, pool, buffer ? &real : nullptr);
    // On failure the local is still null and Wrap returns null, so the caller's pointer is set
    // either way.
    if (buffer) *buffer = Wrap(real);
    if (Recording()) Log("CreateVertexBuffer", Describe(result),
        [&] {
            return Join(Describe(length), Describe(usage), Describe(fvf), Describe(pool),
                        buffer ? Object(*buffer) : "null");
        },
        [=, d = real_](ReplayContext&) {
            // The replayed buffer is not wrapped: it is dropped at once, and an entry in the map
            // would outlast it.
            IVertexBuffer* again = nullptr;
            d->CreateVertexBuffer(length, usage, fvf, pool, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                                    IIndexBuffer** buffer) {
    IIndexBuffer* real = nullptr;
    const Result result = real_->CreateIndexBuffer(length, usage, format, pool, buffer ? &real : nullptr);
    // Must come before the log entry, whose description reads the wrapper from the caller's
    // pointer.
    if (buffer) *buffer = Wrap(real);
    if (Recording()) Log("CreateIndexBuffer", Describe(result),
        [&] {
            return Join(Describe(length), Describe(usage), Describe(format), Describe(pool),
                        buffer ? Object(*buffer) : "null");
        },
        [=, d = real_](ReplayContext&) {
            IIndexBuffer* again = nullptr;
            d->CreateIndexBuffer(length, usage, format, pool, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                                     MultisampleType multiSample, std::uint32_t quality, bool lockable,
                                     ISurface** surface) {
    const Result result = real_->CreateRenderTarget(width, height, format, multiSample, quality, lockable, surface);
    // Surfaces are not wrapped, so the name in the log comes from the pointer the caller holds.
    if (Recording()) Log("CreateRenderTarget", Describe(result),
        [&] {
            return Join(Describe(width), Describe(height), Describe(format), Describe(multiSample),
                        Describe(quality), Describe(lockable), surface ? Object(*surface) : "null");
        },
        [=, d = real_](ReplayContext&) {
            ISurface* again = nullptr;
            d->CreateRenderTarget(width, height, format, multiSample, quality, lockable, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                            MultisampleType multiSample, std::uint32_t quality, bool discard,
                                            ISurface** surface) {
    const Result result =
        real_->CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface);
    // The replay needs no bind or unbind: it creates a second surface beside the live one and
    // drops it, leaving the bound depth surface as it was.
    if (Recording()) Log("CreateDepthStencilSurface", Describe(result),
        [&] {
            return Join(Describe(width), Describe(height), Describe(format), Describe(multiSample),
                        Describe(quality), Describe(discard), surface ? Object(*surface) : "null");
        },
        [=, d = real_](ReplayContext&) {
            ISurface* again = nullptr;
            d->CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                             ISurface** surface) {
    const Result result = real_->CreateOffscreenPlainSurface(width, height, format, pool, surface);
    // The pool is part of the description and of the replay, so the repeated surface is asked for
    // in the same kind of memory.
    if (Recording()) Log("CreateOffscreenPlainSurface", Describe(result),
        [&] {
            return Join(Describe(width), Describe(height), Describe(format), Describe(pool),
                        surface ? Object(*surface) : "null");
        },
        [=, d = real_](ReplayContext&) {
            ISurface* again = nullptr;
            d->CreateOffscreenPlainSurface(width, height, format, pool, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::GetRenderTargetData(ISurface* renderTarget, ISurface* destination) {
    const Result result = real_->GetRenderTargetData(renderTarget, destination);
    // Both surfaces are named, and so held, because the replay copies between these same two and
    // not between new ones.
    if (Recording()) Log("GetRenderTargetData", Describe(result), [&] { return Join(Object(renderTarget), Object(destination)); },
        [=, d = real_](ReplayContext&) { d->GetRenderTargetData(renderTarget, destination); });
    return result;
}

Result FwdDevice::StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination,
                              const Rect* destinationRect, TextureFilterType filter) {
    const Result result = real_->StretchRect(source, sourceRect, destination, destinationRect, filter);
    // The rectangles are copied since callers may build them on the stack. Null stays null, so a
    // call without rectangles is replayed without them.
    if (Recording()) Log("StretchRect", Describe(result),
        [&] {
            return Join(Object(source), Describe(sourceRect), Object(destination), Describe(destinationRect),
                        Describe(filter));
        },
        [=, d = real_, s = Copied<Rect>(sourceRect), t = Copied<Rect>(destinationRect)](ReplayContext&) {
            d->StretchRect(source, s.Get(), destination, t.Get(), filter);
        });
    return result;
}

Result FwdDevice::CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) {
    const Result result = real_->CreateVertexDeclaration(elements, declaration);
    // The array has no length argument, so its size has to be found from the end marker.
    // Description and copy share this one number and so cover the same bytes.
    const std::size_t bytes = DeclarationBytes(elements);
    if (Recording()) Log("CreateVertexDeclaration", Describe(result),
        [&] { return Join(DescribeBytes(elements, bytes), declaration ? Object(*declaration) : "null"); },
        [d = real_, copy = CopyBytes(elements, bytes)](ReplayContext&) {
            IVertexDeclaration* again = nullptr;
            // The copy includes the end marker. Without it the real device would read past the end
            // of the vector while looking for it.
            d->CreateVertexDeclaration(static_cast<const VertexElement*>(DataOf(copy)), &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateVertexShader(const void* code, std::uint32_t size, IVertexShader** shader) {
    const Result result = real_->CreateVertexShader(code, size, shader);
    // The size is in bytes and serves both the description and the copy. It is also captured by
    // itself, so a call with null code is replayed with null and the original size.
    if (Recording()) Log("CreateVertexShader", Describe(result),
        [&] { return Join(DescribeBytes(code, size), shader ? Object(*shader) : "null"); },
        [d = real_, copy = CopyBytes(code, size), size](ReplayContext&) {
            IVertexShader* again = nullptr;
            d->CreateVertexShader(DataOf(copy), size, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreatePixelShader(const void* code, std::uint32_t size, IPixelShader** shader) {
    const Result result = real_->CreatePixelShader(code, size, shader);
    // Works as for vertex shaders: the bytecode is copied into the closure, so the caller may free
    // its own after the call.
    if (Recording()) Log("CreatePixelShader", Describe(result),
        [&] { return Join(DescribeBytes(code, size), shader ? Object(*shader) : "null"); },
        [d = real_, copy = CopyBytes(code, size), size](ReplayContext&) {
            IPixelShader* again = nullptr;
            d->CreatePixelShader(DataOf(copy), size, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::CreateQuery(QueryType type, IQuery** query) {
    IQuery* real = nullptr;
    const Result result = real_->CreateQuery(type, query ? &real : nullptr);
    // A query gets a new wrapper without a lookup, since the device calls here have none that
    // hands an existing query back. The wrapper takes over the reference in the local.
    if (query) *query = real ? new FwdQuery(this, real) : nullptr;
    if (Recording()) Log("CreateQuery", Describe(result),
        [&] { return Join(Describe(type), query && *query ? Object(*query, real) : "null"); },
        [d = real_, type](ReplayContext&) {
            IQuery* again = nullptr;
            d->CreateQuery(type, &again);
            Drop(again);
        });
    return result;
}

// Targets and scenes.

Result FwdDevice::SetRenderTarget(std::uint32_t index, ISurface* surface) {
    const Result result = real_->SetRenderTarget(index, surface);
    // The replay binds the recorded surface itself, so draws that follow in the log go to the same
    // target. A null surface is logged as null and passed on as null.
    if (Recording()) Log("SetRenderTarget", Describe(result), [&] { return Join(Describe(index), Object(surface)); },
        [d = real_, index, surface](ReplayContext&) { d->SetRenderTarget(index, surface); });
    return result;
}

Result FwdDevice::GetRenderTarget(std::uint32_t index, ISurface** surface) {
    const Result result = real_->GetRenderTarget(index, surface);
    // What came back is not logged. The replay drops its own reference; without that, each replay
    // would raise the count of the bound surface by one.
    if (Recording()) Log("GetRenderTarget", Describe(result), [&] { return Describe(index); },
        [d = real_, index](ReplayContext&) {
            ISurface* again = nullptr;
            d->GetRenderTarget(index, &again);
            Drop(again);
        });
    return result;
}

Result FwdDevice::SetDepthStencilSurface(ISurface* surface) {
    const Result result = real_->SetDepthStencilSurface(surface);
    // The surface may be null, to bind none; Object then holds nothing and the replay passes null
    // again.
    if (Recording()) Log("SetDepthStencilSurface", Describe(result), [&] { return Object(surface); },
        [d = real_, surface](ReplayContext&) { d->SetDepthStencilSurface(surface); });
    return result;
}

Result FwdDevice::GetDepthStencilSurface(ISurface** surface) {
    const Result result = real_->GetDepthStencilSurface(surface);
    if (Recording()) Log("GetDepthStencilSurface", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext&) {
        // The local starts at null, so a call that finds no surface bound leaves nothing to drop.
        ISurface* again = nullptr;
        d->GetDepthStencilSurface(&again);
        Drop(again);
    });
    return result;
}

Result FwdDevice::BeginScene() {
    const Result result = real_->BeginScene();
    // Begin and end are separate entries. Draws logged between them depend on the replay keeping
    // that order.
    if (Recording()) Log("BeginScene", Describe(result), [] { return std::string(); },
        [d = real_](ReplayContext&) { d->BeginScene(); });
    return result;
}

Result FwdDevice::EndScene() {
    const Result result = real_->EndScene();
    if (Recording()) Log("EndScene", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext&) { d->EndScene(); });
    return result;
}

Result FwdDevice::Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                        std::uint32_t stencil) {
    const Result result = real_->Clear(count, rects, flags, color, z, stencil);
    // Without rectangles the count says nothing about memory, so no bytes are taken. Widening the
    // count first keeps the product from wrapping in 32 bits where size_t is wider.
    const std::size_t bytes = rects ? std::size_t{count} * sizeof(Rect) : 0;
    if (Recording()) Log("Clear", Describe(result),
        [&] {
            return Join(Describe(count), DescribeBytes(rects, bytes), Describe(flags), Describe(color), Describe(z),
                        Describe(stencil));
        },
        [=, d = real_, copy = CopyBytes(rects, bytes)](ReplayContext&) {
            // The count is passed as the caller gave it, even beside a null pointer, so the real
            // device judges the same arguments in the replay.
            d->Clear(count, static_cast<const Rect*>(DataOf(copy)), flags, color, z, stencil);
        });
    return result;
}

Result FwdDevice::SetViewport(const Viewport* viewport) {
    const Result result = real_->SetViewport(viewport);
    // The copy remembers whether a viewport was given: Get returns null for a null argument, so
    // that case is repeated as well.
    if (Recording()) Log("SetViewport", Describe(result), [&] { return Describe(viewport); },
        [d = real_, copy = Copied<Viewport>(viewport)](ReplayContext&) { d->SetViewport(copy.Get()); });
    return result;
}

Result FwdDevice::GetViewport(Viewport* viewport) {
    const Result result = real_->GetViewport(viewport);
    if (Recording()) Log("GetViewport", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext& c) {
        Viewport again;
        d->GetViewport(&again);
        Output(c, again);
    });
    // Recorded after the live call has written the viewport. A default one stands in for a null
    // argument, and the size is the same as in the replay's Output.
    if (Recording()) {
        const Viewport none;
        recorder_.AddOutput(viewport ? viewport : &none, sizeof(Viewport));
    }
    return result;
}

Result FwdDevice::SetScissorRect(const Rect* rect) {
    const Result result = real_->SetScissorRect(rect);
    // The rectangle is copied into the closure, as the caller's may have ended by the time of a
    // replay.
    if (Recording()) Log("SetScissorRect", Describe(result), [&] { return Describe(rect); },
        [d = real_, copy = Copied<Rect>(rect)](ReplayContext&) { d->SetScissorRect(copy.Get()); });
    return result;
}

Result FwdDevice::GetScissorRect(Rect* rect) {
    const Result result = real_->GetScissorRect(rect);
    if (Recording()) Log("GetScissorRect", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext& c) {
        Rect again;
        d->GetScissorRect(&again);
        Output(c, again);
    });
    if (Recording()) {
        const Rect none;
        recorder_.AddOutput(rect ? rect : &none, sizeof(Rect));
    }
    return result;
}

// State.

Result FwdDevice::SetTransform(TransformState state, const Matrix* matrix) {
    const Result result = real_->SetTransform(state, matrix);
    // The matrix is both described and copied while the caller's pointer is still good; the
    // closure keeps the copy.
    if (Recording()) Log("SetTransform", Describe(result), [&] { return Join(Describe(state), Describe(matrix)); },
        [d = real_, state, copy = Copied<Matrix>(matrix)](ReplayContext&) { d->SetTransform(state, copy.Get()); });
    return result;
}

Result FwdDevice::GetTransform(TransformState state, Matrix* matrix) {
    const Result result = real_->GetTransform(state, matrix);
    if (Recording()) Log("GetTransform", Describe(result), [&] { return Describe(state); },
        [d = real_, state](ReplayContext& c) {
            Matrix again;
            d->GetTransform(state, &again);
            Output(c, again);
        });
    // The recorded matrix has to be the one this state had at this point of the log. A replay gets
    // the same bytes only if the transforms before it were replayed too.
    if (Recording()) {
        const Matrix none;
        recorder_.AddOutput(matrix ? matrix : &none, sizeof(Matrix));
    }
    return result;
}

Result FwdDevice::SetClipPlane(std::uint32_t index, const float* plane) {
    const Result result = real_->SetClipPlane(index, plane);
    // A plane comes as a bare float pointer, which would lose its length of four. Seen as a Plane,
    // it can be copied whole, with null kept as null, and turned back into a float pointer for the
    // replay.
    const Copied<Plane> copy(reinterpret_cast<const Plane*>(plane));
    // The 16 bytes are the four floats of the plane.
    if (Recording()) Log("SetClipPlane", Describe(result), [&] { return Join(Describe(index), DescribeBytes(plane, 16)); },
        [d = real_, index, copy](ReplayContext&) {
            d->SetClipPlane(index, reinterpret_cast<const float*>(copy.Get()));
        });
    return result;
}

Result FwdDevice::GetClipPlane(std::uint32_t index, float* plane) {
    const Result result = real_->GetClipPlane(index, plane);
    if (Recording()) Log("GetClipPlane", Describe(result), [&] { return Describe(index); }, [d = real_, index](ReplayContext& c) {
        // Set to zero first, so a call that writes nothing still gives defined bytes. It stays an
        // array when passed to Output, which therefore sees 16 bytes.
        float again[4] = {};
        d->GetClipPlane(index, again);
        Output(c, again);
    });
    if (Recording()) {
        const float none[4] = {};
        // The size is taken from the array: sizeof of the parameter would be the size of a
        // pointer, not the 16 bytes of four floats.
        recorder_.AddOutput(plane ? plane : none, sizeof none);
    }
    return result;
}

Result FwdDevice::SetRenderState(RenderState state, std::uint32_t value) {
    const Result result = real_->SetRenderState(state, value);
    // State and value are plain numbers, so the closure needs no copies on the heap and no held
    // objects.
    if (Recording()) Log("SetRenderState", Describe(result), [&] { return Join(Describe(state), Describe(value)); },
        [d = real_, state, value](ReplayContext&) { d->SetRenderState(state, value); });
    return result;
}

Result FwdDevice::GetRenderState(RenderState state, std::uint32_t* value) {
    const Result result = real_->GetRenderState(state, value);
    if (Recording()) Log("GetRenderState", Describe(result), [&] { return Describe(state); }, [d = real_, state](ReplayContext& c) {
        std::uint32_t again = 0;
        d->GetRenderState(state, &again);
        Output(c, again);
    });
    // For a null pointer four zero bytes are recorded, the same count the replay gives.
    if (Recording()) {
        const std::uint32_t none = 0;
        recorder_.AddOutput(value ? value : &none, sizeof none);
    }
    return result;
}

Result FwdDevice::SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) {
    const Result result = real_->SetSamplerState(sampler, state, value);
    // The sampler index is logged with the state, since the same state has a separate value for
    // each sampler.
    if (Recording()) Log("SetSamplerState", Describe(result), [&] { return Join(Describe(sampler), Describe(state), Describe(value)); },
        [d = real_, sampler, state, value](ReplayContext&) { d->SetSamplerState(sampler, state, value); });
    return result;
}

Result FwdDevice::GetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t* value) {
    const Result result = real_->GetSamplerState(sampler, state, value);
    if (Recording()) Log("GetSamplerState", Describe(result), [&] { return Join(Describe(sampler), Describe(state)); },
        [d = real_, sampler, state](ReplayContext& c) {
            // Starts at zero so that Output has defined bytes even if the call fails without
            // writing.
            std::uint32_t again = 0;
            d->GetSamplerState(sampler, state, &again);
            Output(c, again);
        });
    // Pairs with the Output in the replay; the sampler and state are in the description, so the
    // bytes alone are enough here.
    if (Recording()) {
        const std::uint32_t none = 0;
        recorder_.AddOutput(value ? value : &none, sizeof none);
    }
    return result;
}

Result FwdDevice::SetTexture(std::uint32_t sampler, IBaseTexture* texture) {
    const Result result = real_->SetTexture(sampler, texture);
    // Textures are not wrapped, so the pointer can be bound again as it is. Naming it has the
    // recorder hold it, which matters when the caller releases the texture before the replay.
    if (Recording()) Log("SetTexture", Describe(result), [&] { return Join(Describe(sampler), Object(texture)); },
        [d = real_, sampler, texture](ReplayContext&) { d->SetTexture(sampler, texture); });
    return result;
}

Result FwdDevice::GetTexture(std::uint32_t sampler, IBaseTexture** texture) {
    const Result result = real_->GetTexture(sampler, texture);
    if (Recording()) Log("GetTexture", Describe(result), [&] { return Describe(sampler); }, [d = real_, sampler](ReplayContext&) {
        // The replay must give this reference back, or each run would keep the bound texture alive
        // a little longer.
        IBaseTexture* again = nullptr;
        d->GetTexture(sampler, &again);
        Drop(again);
    });
    return result;
}

Result FwdDevice::SetVertexDeclaration(IVertexDeclaration* declaration) {
    const Result result = real_->SetVertexDeclaration(declaration);
    // The replay sets the recorded declaration, not one made by a replayed creation, since those
    // are dropped at once.
    if (Recording()) Log("SetVertexDeclaration", Describe(result), [&] { return Object(declaration); },
        [d = real_, declaration](ReplayContext&) { d->SetVertexDeclaration(declaration); });
    return result;
}

Result FwdDevice::GetVertexDeclaration(IVertexDeclaration** declaration) {
    const Result result = real_->GetVertexDeclaration(declaration);
    // The declaration found is left out of the log; the entry repeats the cost and effect of the
    // call, not its answer.
    if (Recording()) Log("GetVertexDeclaration", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext&) {
        IVertexDeclaration* again = nullptr;
        d->GetVertexDeclaration(&again);
        Drop(again);
    });
    return result;
}

Result FwdDevice::SetVertexShader(IVertexShader* shader) {
    const Result result = real_->SetVertexShader(shader);
    // A null shader is logged as null and set as null again. Otherwise the recorder holds the
    // shader that the closure points to.
    if (Recording()) Log("SetVertexShader", Describe(result), [&] { return Object(shader); },
        [d = real_, shader](ReplayContext&) { d->SetVertexShader(shader); });
    return result;
}

Result FwdDevice::GetVertexShader(IVertexShader** shader) {
    const Result result = real_->GetVertexShader(shader);
    // The caller keeps the reference from the live call, and the replay fetches and drops another.
    if (Recording()) Log("GetVertexShader", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext&) {
        IVertexShader* again = nullptr;
        d->GetVertexShader(&again);
        Drop(again);
    });
    return result;
}

Result FwdDevice::SetPixelShader(IPixelShader* shader) {
    const Result result = real_->SetPixelShader(shader);
    // Same holding rule as for the vertex shader: the description and the bare pointer in the
    // closure belong together.
    if (Recording()) Log("SetPixelShader", Describe(result), [&] { return Object(shader); },
        [d = real_, shader](ReplayContext&) { d->SetPixelShader(shader); });
    return result;
}

Result FwdDevice::GetPixelShader(IPixelShader** shader) {
    const Result result = real_->GetPixelShader(shader);
    // Nothing goes to Output, so there is no AddOutput after it either.
    if (Recording()) Log("GetPixelShader", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext&) {
        IPixelShader* again = nullptr;
        d->GetPixelShader(&again);
        Drop(again);
    });
    return result;
}

Result FwdDevice::SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t vector4Count) {
    const Result result = real_->SetVertexShaderConstantF(start, data, vector4Count);
    // A constant is four floats, 16 bytes, so 3 vectors make 48 bytes. The start register moves
    // where they go on the device, not where they are read from, and so takes no part in the size.
    const std::size_t bytes = data ? std::size_t{vector4Count} * 16 : 0;
    if (Recording()) Log("SetVertexShaderConstantF", Describe(result),
        [&] { return Join(Describe(start), DescribeBytes(data, bytes), Describe(vector4Count)); },
        [d = real_, start, vector4Count, copy = CopyBytes(data, bytes)](ReplayContext&) {
            // The values are those of the time of the call. Callers often reuse one array for many
            // uploads, and a kept pointer would replay the last contents for all of them.
            d->SetVertexShaderConstantF(start, static_cast<const float*>(DataOf(copy)), vector4Count);
        });
    return result;
}

Result FwdDevice::SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t vector4Count) {
    const Result result = real_->SetPixelShaderConstantF(start, data, vector4Count);
    // The size is counted in the same way as for vertex constants: null data gives 0 bytes, while
    // the count is still logged and replayed.
    const std::size_t bytes = data ? std::size_t{vector4Count} * 16 : 0;
    if (Recording()) Log("SetPixelShaderConstantF", Describe(result),
        [&] { return Join(Describe(start), DescribeBytes(data, bytes), Describe(vector4Count)); },
        [d = real_, start, vector4Count, copy = CopyBytes(data, bytes)](ReplayContext&) {
            d->SetPixelShaderConstantF(start, static_cast<const float*>(DataOf(copy)), vector4Count);
        });
    return result;
}

Result FwdDevice::SetStreamSource(std::uint32_t stream, IVertexBuffer* buffer, std::uint32_t offset,
                                  std::uint32_t stride) {
    // The real device must get its own buffer, not the wrapper around it. Null comes through as
    // null and unbinds the stream.
    IVertexBuffer* const real = Unwrap(buffer);
    const Result result = real_->SetStreamSource(stream, real, offset, stride);
    // The description names and holds the wrapper, while the replay uses the real buffer. That
    // works because the wrapper took over a reference to the real one in Wrap.
    if (Recording()) Log("SetStreamSource", Describe(result),
        [&] { return Join(Describe(stream), Object(buffer), Describe(offset), Describe(stride)); },
        [=, d = real_](ReplayContext&) { d->SetStreamSource(stream, real, offset, stride); });
    return result;
}

Result FwdDevice::GetStreamSource(std::uint32_t stream, IVertexBuffer** buffer, std::uint32_t* offset,
                                  std::uint32_t* stride) {
    // The real pointer stays in a local until it is wrapped. Offset and stride go straight to the
    // caller's memory, as they need no translation.
    IVertexBuffer* real = nullptr;
    const Result result = real_->GetStreamSource(stream, buffer ? &real : nullptr, offset, stride);
    // For a buffer made through this device, this gives back the wrapper the caller bound, with
    // one more reference, and not a second wrapper.
    if (buffer) *buffer = Wrap(real);
    if (Recording()) Log("GetStreamSource", Describe(result), [&] { return Describe(stream); }, [d = real_, stream](ReplayContext&) {
        IVertexBuffer* again = nullptr;
        // These hide the parameters of the same name: the caller's pointers may be gone, so the
        // replay writes to its own.
        std::uint32_t offset = 0, stride = 0;
        d->GetStreamSource(stream, &again, &offset, &stride);
        Drop(again);
    });
    return result;
}

Result FwdDevice::SetIndices(IIndexBuffer* buffer) {
    // Unwrapped once for both uses, so the live call and the replay bind the same real buffer.
    IIndexBuffer* const real = Unwrap(buffer);
    const Result result = real_->SetIndices(real);
    if (Recording()) Log("SetIndices", Describe(result), [&] { return Object(buffer); },
        [d = real_, real](ReplayContext&) { d->SetIndices(real); });
    return result;
}

Result FwdDevice::GetIndices(IIndexBuffer** buffer) {
    IIndexBuffer* real = nullptr;
    const Result result = real_->GetIndices(buffer ? &real : nullptr);
    // Wrapping also settles the reference from the real device. If no index buffer is bound, the
    // caller gets null.
    if (buffer) *buffer = Wrap(real);
    if (Recording()) Log("GetIndices", Describe(result), [] { return std::string(); }, [d = real_](ReplayContext&) {
        IIndexBuffer* again = nullptr;
        d->GetIndices(&again);
        Drop(again);
    });
    return result;
}

// Draws.

Result FwdDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    const Result result = real_->DrawPrimitive(type, startVertex, primitiveCount);
    // The entry has just numbers; the vertices come from the stream bound at that moment. A replay
    // therefore needs the state entries before it to draw the same thing.
    if (Recording()) Log("DrawPrimitive", Describe(result),
        [&] { return Join(Describe(type), Describe(startVertex), Describe(primitiveCount)); },
        [=, d = real_](ReplayContext&) { d->DrawPrimitive(type, startVertex, primitiveCount); });
    return result;
}

Result FwdDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                       std::uint32_t vertexCount, std::uint32_t startIndex,
                                       std::uint32_t primitiveCount) {
    const Result result =
        real_->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
    // The base vertex is signed and may be negative, so it has to keep its type on the way into
    // the closure.
    if (Recording()) Log("DrawIndexedPrimitive", Describe(result),
        [&] {
            return Join(Describe(type), Describe(baseVertex), Describe(minIndex), Describe(vertexCount),
                        Describe(startIndex), Describe(primitiveCount));
        },
        [=, d = real_](ReplayContext&) {
            d->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
        });
    return result;
}

Result FwdDevice::DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                  std::uint32_t stride) {
    const Result result = real_->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    // The vertex count follows from the primitive type and count. With 6 vertices and a stride of
    // 20, 120 bytes are copied. A count that is too small would have the replay read past the end
    // of the copy.
    const std::size_t bytes = vertices ? std::size_t{VertexCountOf(type, primitiveCount)} * stride : 0;
    if (Recording()) Log("DrawPrimitiveUP", Describe(result),
        [&] { return Join(Describe(type), Describe(primitiveCount), DescribeBytes(vertices, bytes), Describe(stride)); },
        [=, d = real_, copy = CopyBytes(vertices, bytes)](ReplayContext&) {
            // The vertices are in caller memory and not in a buffer, so the closure has to bring
            // its own copy.
            d->DrawPrimitiveUP(type, primitiveCount, DataOf(copy), stride);
        });
    return result;
}

Result FwdDevice::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                         std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                         const void* vertices, std::uint32_t stride) {
    const Result result = real_->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices,
                                                        indexFormat, vertices, stride);
    // One index per vertex drawn, 4 bytes each for FMT_INDEX32 and 2 otherwise: 6 indices take 24
    // or 12 bytes.
    const std::size_t indexBytes =
        indices ? std::size_t{VertexCountOf(type, primitiveCount)} * (indexFormat == FMT_INDEX32 ? 4 : 2) : 0;
    // The pointer is to vertex 0, not to the lowest one used, so the unused vertices in front are
    // copied as well to keep the indices right. A lowest index of 4, 8 vertices and a stride of 16
    // give 12 * 16 = 192 bytes.
    const std::size_t vertexBytes = vertices ? (std::size_t{minIndex} + vertexCount) * stride : 0;
    if (Recording()) Log("DrawIndexedPrimitiveUP", Describe(result),
        [&] {
            return Join(Describe(type), Describe(minIndex), Describe(vertexCount), Describe(primitiveCount),
                        DescribeBytes(indices, indexBytes), Describe(indexFormat),
                        DescribeBytes(vertices, vertexBytes), Describe(stride));
        },
        [=, d = real_, i = CopyBytes(indices, indexBytes), v = CopyBytes(vertices, vertexBytes)](ReplayContext&) {
            d->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, DataOf(i), indexFormat,
                                      DataOf(v), stride);
        });
    return result;
}

Result FwdDevice::CreateEffect(const void* data, std::uint32_t size, IInclude* include, std::uint32_t flags,
                               IEffectPool* pool, IEffect** effect, IBuffer** errors) {
    IEffect* real = nullptr;
    const Result result = real_->CreateEffect(data, size, include, flags, pool, effect ? &real : nullptr, errors);
    // The new wrapper takes over the reference in the local. A failed compile leaves the local
    // null, so the caller gets null, while the error text goes straight into the caller's errors.
    if (effect) *effect = real ? new FwdEffect(this, real) : nullptr;
    // The include handler lives only through the call, so the replay compiles
    // without it: effects are made before a frame, not inside one.
    if (Recording()) Log("CreateEffect", Describe(result),
        [&] {
            // The pool is named so that the recorder holds it, as the replay passes the same
            // pointer. The effect is named by its real pointer and held by its wrapper.
            return Join(DescribeBytes(data, size), Describe(flags), Object(pool),
                        effect && *effect ? Object(*effect, real) : "null");
        },
        [d = real_, copy = CopyBytes(data, size), size, flags, pool](ReplayContext&) {
            IEffect* again = nullptr;
            // The copy keeps the source or bytecode alive for the replay. The errors argument is
            // null, so no error buffer comes back that would have to be released.
            d->CreateEffect(DataOf(copy), size, nullptr, flags, pool, &again, nullptr);
            Drop(again);
        });
    return result;
}

}  // namespace gfx::forwarding
