/*
 * Stands in for a graphics device without drawing anything: calls are checked, applied to bindings
 * and state, and logged with their result. The shell supplies the log, the clock and a script that
 * can make creations and resets fail or provide whole effects. Objects made for the application
 * are listed in live_, which decides whether a reset is allowed and what is reported as leaked at
 * the end. Device loss is a small state machine that TestCooperativeLevel moves on and a
 * successful Reset ends. Draws succeed only between BeginScene and EndScene, with a vertex
 * declaration bound.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/compiler/fx_parse.h"
#include "platform/gfx/effect/effect_object.h"
#include "platform/gfx/effect/fxo_format.h"
#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/recording/recording_objects.h"

namespace gfx::recording {

namespace {

SurfaceDesc MakeSurfaceDesc(std::uint32_t width, std::uint32_t height, Format format, std::uint32_t usage, Pool pool,
                            MultisampleType multiSample) {
    SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.usage = usage;
    desc.pool = pool;
    desc.multiSampleType = multiSample;
    return desc;
}

// Like a real device, nothing larger than the capabilities promise: a
// game's oversized request fails instead of taking the memory it names.
bool Fits(const Caps& caps, std::uint32_t width, std::uint32_t height) {
    return width <= caps.maxTextureWidth && height <= caps.maxTextureHeight;
}

}  // namespace

// The device holds a reference on the shell until its destructor. The implicit surfaces are made
// first, then bound, and the viewport comes last because it is read from target 0.
RecDevice::RecDevice(RecShell* shell, std::uint32_t id, const PresentParameters& parameters,
                     const DeviceCreationParameters& creation, const Caps& caps)
    : shell_(shell), id_(id), parameters_(parameters), creation_(creation), caps_(caps) {
    shell_->AddRef();
    backBuffer_ = MakeHeld<RecSurface>(this, MakeSurfaceDesc(parameters.backBufferWidth, parameters.backBufferHeight,
                                                             parameters.backBufferFormat, usage::RENDERTARGET,
                                                             POOL_DEFAULT, parameters.multiSampleType),
                                       (parameters.flags & present::FLAG_LOCKABLE_BACKBUFFER) != 0, nullptr, true);
    // The implicit back buffer lives in the default pool as long as the device does. Left in the
    // live list, it would block each Reset and show up as a leak; the automatic depth surface is
    // taken out for the same reason.
    Untrack(backBuffer_);
    if (parameters.enableAutoDepthStencil) {
        autoDepth_ = MakeHeld<RecSurface>(this, MakeSurfaceDesc(parameters.backBufferWidth, parameters.backBufferHeight,
                                                                parameters.autoDepthStencilFormat, usage::DEPTHSTENCIL,
                                                                POOL_DEFAULT, parameters.multiSampleType),
                                          false, nullptr, true);
        Untrack(autoDepth_);
    }
    softwareVertexProcessing_ = (creation.behaviorFlags & create::SOFTWARE_VERTEXPROCESSING) != 0;
    Rebind<ISurface>(renderTargets_[0], backBuffer_);
    Rebind<ISurface>(depthStencil_, autoDepth_);
    // Without an automatic depth surface there is nothing to test against, so depth testing starts
    // switched off.
    if (!autoDepth_) states_.SetRenderState(RS_ZENABLE, 0);
    ResetViewportToTarget();
}

RecDevice::~RecDevice() { shell_->Release(); }

void RecDevice::FinalRelease() {
    // Bindings go first: what only they held ends as usual. Whatever the
    // application still holds is a leak: list it, then end it.
    ReleaseBindings();
    Rebind<ISurface>(renderTargets_[0], nullptr);
    Rebind<ISurface>(depthStencil_, nullptr);
    std::vector<RecObject*> leaked;
    // The list is moved to a local first, so objects that touch live_ while they end can't disturb
    // the loops below.
    leaked.swap(live_);
    // All descriptions are written before the first object is orphaned, so each line shows the
    // object as the application left it.
    for (RecObject* object : leaked) shell_->Report().push_back(Printf("device %u leaked: %s", id_, object->Describe().c_str()));
    for (RecObject* object : leaked) object->Orphan();
    // The implicit surfaces are no longer in the live list and have to be dropped by hand, after
    // the bindings that referred to them are gone.
    DropObject(backBuffer_);
    if (autoDepth_) DropObject(autoDepth_);
    // The shell is told while the device still exists. Dropping the device comes last, and no
    // member may be used after it.
    shell_->DeviceGone(this);
    DropObject(this);
}

// Gives the result back unchanged, so a method can log and return in one statement. Text beyond
// 399 characters is cut. Device 1 logs plain lines such as "EndScene() = " and the result number,
// while device 2 puts "[2] " in front.
Result RecDevice::Log(Result result, const char* format, ...) {
    char buffer[400];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    shell_->Log(id_ > 1 ? Printf("[%u] %s = %d", id_, buffer, result) : Printf("%s = %d", buffer, result));
    return result;
}

// An object that is not in the list leaves it unchanged; the others keep their order.
void RecDevice::Untrack(RecObject* object) { live_.erase(std::remove(live_.begin(), live_.end(), object), live_.end()); }

std::vector<std::string> RecDevice::Live() const {
    std::vector<std::string> lines;
    for (const RecObject* object : live_) lines.push_back(object->Describe());
    return lines;
}

// Lose(2) makes the next two TestCooperativeLevel calls report a lost device and the third one a
// device ready for reset. Lose(0) skips the lost phase, so Reset can work at once.
void RecDevice::Lose(std::uint32_t lostPolls) {
    loss_ = lostPolls > 0 ? Loss::Lost : Loss::NotReset;
    lostPollsLeft_ = lostPolls;
}

std::uint64_t RecDevice::Now() const { return shell_->Now(); }
const Script& RecDevice::GetScript() const { return shell_->GetScript(); }

// Creation methods ask this after their own argument checks, so an invalid call never reaches the
// script. When it returns true, the result holds the error to report.
bool RecDevice::Fails(const char* name, Result* result) { return shell_->FailThisTry(name, result); }

// Counts what Reset must not find: default-pool objects still alive, whether the application or
// only a binding holds them.
std::uint32_t RecDevice::LiveDefaultPoolObjects() const {
    return static_cast<std::uint32_t>(std::count_if(live_.begin(), live_.end(), [](const RecObject* object) {
        return object->InDefaultPool();
    }));
}

// Targets and the depth surface are left alone, because the callers treat them differently:
// FinalRelease clears them and Reset binds the implicit ones again.
void RecDevice::ReleaseBindings() {
    // The loop takes the slots by reference, so Rebind clears the slot itself and not a copy of
    // the pointer.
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

// Target 0 must be bound, as its size is read without a null check. Viewport and scissor both go
// back to the full surface, with depth from 0 to 1.
void RecDevice::ResetViewportToTarget() {
    SurfaceDesc desc;
    renderTargets_[0]->GetDesc(&desc);
    states_.viewport = Viewport{0, 0, desc.width, desc.height, 0, 1};
    states_.scissor = Rect{0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
}

// --- shell, state and lifetime -----------------------------------------------

Result RecDevice::TestCooperativeLevel() {
    Result result = OK;
    if (loss_ == Loss::Lost) {
        result = ERR_DEVICELOST;
        // The result was chosen before the count drops, so the last lost poll still reports a lost
        // device and the change shows on the next one.
        if (lostPollsLeft_ > 0 && --lostPollsLeft_ == 0) loss_ = Loss::NotReset;
    } else if (loss_ == Loss::NotReset) {
        result = ERR_DEVICENOTRESET;
    }
    return Log(result, "TestCooperativeLevel()");
}

std::uint32_t RecDevice::GetAvailableTextureMem() {
    Log(OK, "GetAvailableTextureMem()");
    return GetScript().availableTextureMem;
}

Result RecDevice::EvictManagedResources() { return Log(OK, "EvictManagedResources()"); }

// The log line is written after the shell has been handed out, so it carries the outcome of
// HandOut.
Result RecDevice::GetDirect3D(IShell** shell) { return Log(HandOut<IShell>(shell_, shell), "GetDirect3D()"); }

Result RecDevice::GetDeviceCaps(Caps* caps) {
    if (!caps) return Log(ERR_INVALIDCALL, "GetDeviceCaps()");
    *caps = caps_;
    return Log(OK, "GetDeviceCaps()");
}

Result RecDevice::GetDisplayMode(std::uint32_t swapChain, DisplayMode* mode) {
    if (swapChain != 0 || !mode) return Log(ERR_INVALIDCALL, "GetDisplayMode(%u)", swapChain);
    // A windowed device shares the desktop and reports the scripted mode of its adapter. A
    // full-screen one reports its own back buffer size and refresh rate, with the format fixed to
    // X8R8G8B8.
    if (parameters_.windowed) {
        *mode = GetScript().adapters[creation_.adapterOrdinal].desktop;
    } else {
        *mode = DisplayMode{parameters_.backBufferWidth, parameters_.backBufferHeight, parameters_.fullScreenRefreshRate,
                            FMT_X8R8G8B8};
    }
    return Log(OK, "GetDisplayMode(%u)", swapChain);
}

Result RecDevice::GetCreationParameters(DeviceCreationParameters* parameters) {
    if (!parameters) return Log(ERR_INVALIDCALL, "GetCreationParameters()");
    *parameters = creation_;
    return Log(OK, "GetCreationParameters()");
}

// All refusals come before the first change to parameters, bindings or states, so a failed reset
// leaves those as they were. The order of the checks decides which error is seen: bad sizes, then
// live objects, then a lost device, then the script.
Result RecDevice::Reset(PresentParameters* parameters) {
    const char* const name = "Reset(%ux%u)";
    // The size is read with a fallback, so a null argument can still be logged, as Reset(0x0).
    const std::uint32_t width = parameters ? parameters->backBufferWidth : 0;
    const std::uint32_t height = parameters ? parameters->backBufferHeight : 0;
    if (!parameters || width == 0 || height == 0) return Log(ERR_INVALIDCALL, name, width, height);
    // Bindings are released only further down, so a default-pool texture the application has let
    // go of but left bound still refuses the reset.
    if (LiveDefaultPoolObjects() > 0) return Log(ERR_INVALIDCALL, name, width, height);
    if (loss_ == Loss::Lost) return Log(ERR_DEVICELOST, name, width, height);
    Result result = OK;
    if (Fails("Reset", &result)) {
        // A scripted failure leaves the device waiting for a reset, even if it was working before;
        // TestCooperativeLevel then says so and the application can try again.
        loss_ = Loss::NotReset;
        return Log(result, name, width, height);
    }
    parameters_ = *parameters;
    ReleaseBindings();
    // The defaults must come before ResetViewportToTarget, since viewport and scissor are part of
    // the same states.
    states_.ResetToDefaults();
    // The surface is resized in place rather than replaced, so backBuffer_ stays the same object
    // across resets.
    backBuffer_->Resize(width, height, parameters->backBufferFormat);
    Rebind<ISurface>(renderTargets_[0], backBuffer_);
    if (autoDepth_) {
        autoDepth_->Resize(width, height, parameters->autoDepthStencilFormat);
        Rebind<ISurface>(depthStencil_, autoDepth_);
    }
    ResetViewportToTarget();
    // A scene left open does not survive the reset, so draws need a new BeginScene.
    inScene_ = false;
    loss_ = Loss::None;
    return Log(OK, name, width, height);
}

Result RecDevice::Present(const Rect* source, const Rect* destination, std::uintptr_t window, const void* dirty) {
    // Presenting reports the loss but does not use up a lost poll; those are counted in
    // TestCooperativeLevel.
    const Result result = IsDown() ? ERR_DEVICELOST : OK;
    return Log(result, "Present(%s, %s, %lu, %s)", source ? "rect" : "null", destination ? "rect" : "null",
               static_cast<unsigned long>(window), dirty ? "region" : "null");
}

Result RecDevice::GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type, ISurface** surface) {
    // There is one swap chain with one back buffer, so other indices are refused.
    if (swapChain != 0 || index != 0 || type != BACKBUFFER_TYPE_MONO) {
        return Log(ERR_INVALIDCALL, "GetBackBuffer(%u, %u)", swapChain, index);
    }
    return Log(HandOut<ISurface>(backBuffer_, surface), "GetBackBuffer(%u, %u)", swapChain, index);
}

// Checks the destination and logs its size, but writes no pixels into it.
Result RecDevice::GetFrontBufferData(std::uint32_t swapChain, ISurface* destination) {
    SurfaceDesc desc;
    if (swapChain != 0 || !destination || Failed(destination->GetDesc(&desc)) || desc.pool != POOL_SYSTEMMEM ||
        desc.format != FMT_A8R8G8B8) {
        return Log(ERR_INVALIDCALL, "GetFrontBufferData(%u)", swapChain);
    }
    return Log(OK, "GetFrontBufferData(%u, %ux%u)", swapChain, desc.width, desc.height);
}

void RecDevice::SetGammaRamp(std::uint32_t swapChain, std::uint32_t flags, const GammaRamp* ramp) {
    // The ramp is only stored, for GetGammaRamp to return. Neither call has a result, so a null
    // ramp shows up in the log alone.
    if (ramp) gamma_ = *ramp;
    Log(ramp ? OK : ERR_INVALIDCALL, "SetGammaRamp(%u, %u)", swapChain, flags);
}

void RecDevice::GetGammaRamp(std::uint32_t swapChain, GammaRamp* ramp) {
    if (ramp) *ramp = gamma_;
    Log(ramp ? OK : ERR_INVALIDCALL, "GetGammaRamp(%u)", swapChain);
}

Result RecDevice::SetSoftwareVertexProcessing(bool software) {
    // A device created for mixed processing may switch freely. Otherwise the request has to match
    // the mode it was created with: without the software flag only false is accepted, with it only
    // true.
    const bool allowed = (creation_.behaviorFlags & create::MIXED_VERTEXPROCESSING) || software ==
                         ((creation_.behaviorFlags & create::SOFTWARE_VERTEXPROCESSING) != 0);
    if (allowed) softwareVertexProcessing_ = software;
    return Log(allowed ? OK : ERR_INVALIDCALL, "SetSoftwareVertexProcessing(%d)", software ? 1 : 0);
}

// --- resources ------------------------------------------------------------------

Result RecDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                                gfx::Format format, Pool pool, ITexture** texture) {
    const char* const name = "CreateTexture(%u, %u, %u, 0x%x, %u, %u)";
    Result result = OK;
    // The output is cleared before any check, so a caller that ignores the error finds null and
    // not an old pointer. The other creation methods do the same.
    if (texture) *texture = nullptr;
    const std::uint32_t full = FullMipCount(width, height, 1);
    // Render targets and depth textures must be in the default pool, and dynamic textures can't be
    // managed. More levels than the full chain has are refused.
    if (!texture || width == 0 || height == 0 || levels > full || FormatBytes(format) == 0 ||
        !Fits(caps_, width, height) || ((usage & (usage::RENDERTARGET | usage::DEPTHSTENCIL)) && pool != POOL_DEFAULT) ||
        ((usage & usage::DYNAMIC) && pool == POOL_MANAGED)) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateTexture", &result)) {
        // Zero levels asks for the full chain, and other counts are taken as given. With automatic
        // mipmaps the texture has a single level whatever was asked, while the log keeps the
        // number requested.
        const std::uint32_t made = (usage & usage::AUTOGENMIPMAP) ? 1 : (levels ? levels : full);
        *texture = MakeHeld<RecTexture>(this, TextureShape{width, height, 1, made, usage, format, pool});
    }
    return Log(result, name, width, height, levels, usage, format, pool);
}

Result RecDevice::CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                      std::uint32_t levels, std::uint32_t usage, gfx::Format format, Pool pool,
                                      IVolumeTexture** texture) {
    Result result = OK;
    if (texture) *texture = nullptr;
    const std::uint32_t full = FullMipCount(width, height, depth);
    // Render target and depth usage are refused for volumes in any pool.
    if (!texture || width == 0 || height == 0 || depth == 0 || levels > full || FormatBytes(format) == 0 ||
        (usage & (usage::RENDERTARGET | usage::DEPTHSTENCIL))) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateVolumeTexture", &result)) {
        *texture = MakeHeld<RecVolumeTexture>(this, TextureShape{width, height, depth, levels ? levels : full, usage, format, pool});
    }
    return Log(result, "CreateVolumeTexture(%u, %u, %u, %u, 0x%x, %u, %u)", width, height, depth, levels, usage, format,
               pool);
}

Result RecDevice::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, gfx::Format format,
                                    Pool pool, ICubeTexture** texture) {
    Result result = OK;
    if (texture) *texture = nullptr;
    const std::uint32_t full = FullMipCount(edge, edge, 1);
    // A cube has one edge length, so it is passed as both width and height to the mip count and
    // the size limit.
    if (!texture || edge == 0 || levels > full || FormatBytes(format) == 0 || !Fits(caps_, edge, edge) ||
        ((usage & usage::RENDERTARGET) && pool != POOL_DEFAULT)) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateCubeTexture", &result)) {
        const std::uint32_t made = (usage & usage::AUTOGENMIPMAP) ? 1 : (levels ? levels : full);
        *texture = MakeHeld<RecCubeTexture>(this, TextureShape{edge, edge, 1, made, usage, format, pool});
    }
    return Log(result, "CreateCubeTexture(%u, %u, 0x%x, %u, %u)", edge, levels, usage, format, pool);
}

Result RecDevice::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                                     IVertexBuffer** buffer) {
    Result result = OK;
    if (buffer) *buffer = nullptr;
    // Dynamic buffers can't be managed, the same rule as for textures and index buffers.
    if (!buffer || length == 0 || ((usage & usage::DYNAMIC) && pool == POOL_MANAGED)) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateVertexBuffer", &result)) {
        BufferDesc desc;
        // Vertex data has no single element format, so the description leaves it unknown; an index
        // buffer records its 16 or 32-bit format there.
        desc.format = FMT_UNKNOWN;
        desc.type = RTYPE_VERTEXBUFFER;
        desc.usage = usage;
        desc.pool = pool;
        desc.size = length;
        desc.fvf = fvf;
        *buffer = MakeHeld<RecVertexBuffer>(this, desc);
    }
    return Log(result, "CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", length, usage, fvf, pool);
}

Result RecDevice::CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, gfx::Format format, Pool pool,
                                    IIndexBuffer** buffer) {
    Result result = OK;
    if (buffer) *buffer = nullptr;
    // The format gives the index size, so anything but the two index formats is refused.
    if (!buffer || length == 0 || (format != FMT_INDEX16 && format != FMT_INDEX32) ||
        ((usage & usage::DYNAMIC) && pool == POOL_MANAGED)) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateIndexBuffer", &result)) {
        BufferDesc desc;
        desc.format = format;
        desc.type = RTYPE_INDEXBUFFER;
        desc.usage = usage;
        desc.pool = pool;
        desc.size = length;
        *buffer = MakeHeld<RecIndexBuffer>(this, desc);
    }
    return Log(result, "CreateIndexBuffer(%u, 0x%x, %u, %u)", length, usage, format, pool);
}

Result RecDevice::CreateRenderTarget(std::uint32_t width, std::uint32_t height, gfx::Format format,
                                     MultisampleType multiSample, std::uint32_t quality, bool lockable,
                                     ISurface** surface) {
    Result result = OK;
    if (surface) *surface = nullptr;
    // Depth formats are turned away here and belong to CreateDepthStencilSurface. The quality is
    // logged but not kept in the surface.
    if (!surface || width == 0 || height == 0 || FormatBytes(format) == 0 || IsDepthFormat(format) ||
        !Fits(caps_, width, height)) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateRenderTarget", &result)) {
        *surface = MakeHeld<RecSurface>(this, MakeSurfaceDesc(width, height, format, usage::RENDERTARGET, POOL_DEFAULT,
                                                              multiSample),
                                        lockable, nullptr, false);
    }
    return Log(result, "CreateRenderTarget(%u, %u, %u, %u, %u, %d)", width, height, format, multiSample, quality,
               lockable ? 1 : 0);
}

Result RecDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, gfx::Format format,
                                            MultisampleType multiSample, std::uint32_t quality, bool discard,
                                            ISurface** surface) {
    Result result = OK;
    if (surface) *surface = nullptr;
    // Only the D16_LOCKABLE format gives a surface that can be locked. Quality and discard have no
    // effect beyond the log line.
    if (!surface || width == 0 || height == 0 || !IsDepthFormat(format) || !Fits(caps_, width, height)) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateDepthStencilSurface", &result)) {
        *surface = MakeHeld<RecSurface>(this, MakeSurfaceDesc(width, height, format, usage::DEPTHSTENCIL, POOL_DEFAULT,
                                                              multiSample),
                                        format == FMT_D16_LOCKABLE, nullptr, false);
    }
    return Log(result, "CreateDepthStencilSurface(%u, %u, %u, %u, %u, %d)", width, height, format, multiSample, quality,
               discard ? 1 : 0);
}

Result RecDevice::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, gfx::Format format, Pool pool,
                                              ISurface** surface) {
    Result result = OK;
    if (surface) *surface = nullptr;
    // These surfaces carry no usage flags, so SetRenderTarget refuses them, and they are lockable
    // in each pool allowed here.
    if (!surface || width == 0 || height == 0 || FormatBytes(format) == 0 || pool == POOL_MANAGED) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateOffscreenPlainSurface", &result)) {
        *surface = MakeHeld<RecSurface>(this, MakeSurfaceDesc(width, height, format, 0, pool, MULTISAMPLE_NONE), true,
                                        nullptr, false);
    }
    return Log(result, "CreateOffscreenPlainSurface(%u, %u, %u, %u)", width, height, format, pool);
}

Result RecDevice::GetRenderTargetData(ISurface* renderTarget, ISurface* destination) {
    SurfaceDesc from, to;
    // The order of the conditions matters: the descriptions are read only after GetDesc has filled
    // them. The target must match a system-memory destination in size and format, and no pixels
    // are copied.
    const bool valid = renderTarget && destination && Succeeded(renderTarget->GetDesc(&from)) &&
                       Succeeded(destination->GetDesc(&to)) && (from.usage & usage::RENDERTARGET) &&
                       to.pool == POOL_SYSTEMMEM && from.width == to.width && from.height == to.height &&
                       from.format == to.format;
    return Log(valid ? OK : ERR_INVALIDCALL, "GetRenderTargetData()");
}

Result RecDevice::StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination,
                              const Rect* destinationRect, TextureFilterType filter) {
    SurfaceDesc from, to;
    // Like the original platform: default-pool colour surfaces only, into a
    // render target, with non-empty rectangles inside both surfaces.
    const auto inside = [](const Rect* rect, const SurfaceDesc& desc) {
        // A missing rectangle means the whole surface and passes. Right and bottom may equal the
        // size, so {0, 0, 64, 64} fits a 64x64 surface, while a zero-width rectangle fails.
        return !rect || (rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
                         rect->right <= static_cast<std::int32_t>(desc.width) &&
                         rect->bottom <= static_cast<std::int32_t>(desc.height));
    };
    const bool valid = source && destination && source != destination && Succeeded(source->GetDesc(&from)) &&
                       Succeeded(destination->GetDesc(&to)) && from.pool == POOL_DEFAULT && to.pool == POOL_DEFAULT &&
                       (to.usage & usage::RENDERTARGET) && !IsDepthFormat(from.format) && !IsDepthFormat(to.format) &&
                       inside(sourceRect, from) && inside(destinationRect, to) && filter <= TEXF_LINEAR;
    // Gives "(0,0,64,64)" for a rectangle and "null" for none, so the log tells a whole-surface
    // copy from an explicit one.
    const auto text = [](const Rect* rect) {
        return rect ? Printf("(%d,%d,%d,%d)", rect->left, rect->top, rect->right, rect->bottom) : std::string("null");
    };
    // The temporary strings live until the end of the full statement, so their characters are
    // still valid while Log formats them.
    return Log(valid ? OK : ERR_INVALIDCALL, "StretchRect(%s, %s, %u)", text(sourceRect).c_str(),
               text(destinationRect).c_str(), filter);
}

Result RecDevice::CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) {
    Result result = OK;
    if (declaration) *declaration = nullptr;
    std::vector<VertexElement> list;
    bool valid = elements && declaration;
    // The array carries no length, so reading goes on to the end marker and gives up after
    // kMaxVertexElements entries, marker included. An invalid element ends the loop before the
    // next one is read.
    for (std::uint32_t i = 0; valid; ++i) {
        if (i >= kMaxVertexElements) {
            valid = false;
            break;
        }
        list.push_back(elements[i]);
        // The marker is tested before the stream range, because its own stream number is no real
        // stream and would be refused.
        if (IsDeclEnd(elements[i])) break;
        if (elements[i].stream >= kMaxStreams || DeclTypeSize(elements[i].type) == 0) valid = false;
    }
    // Counted before the list moves into the declaration.
    const unsigned counted = valid ? static_cast<unsigned>(list.size() - 1) : 0u;
    if (!valid) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateVertexDeclaration", &result)) {
        *declaration = MakeHeld<RecDeclaration>(this, std::move(list));
    }
    return Log(result, "CreateVertexDeclaration(%u elements)", counted);
}

Result RecDevice::CreateVertexShader(const void* code, std::uint32_t size, IVertexShader** shader) {
    Result result = OK;
    if (shader) *shader = nullptr;
    // The code must be present, but its bytes are not examined; the shader object is given only a
    // label and the size. Pixel shaders work the same way.
    if (!code || !size || !shader) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreateVertexShader", &result)) {
        *shader = MakeHeld<RecShader<IVertexShader>>(this, "VertexShader", size);
    }
    return Log(result, "CreateVertexShader(%u bytes)", size);
}

Result RecDevice::CreatePixelShader(const void* code, std::uint32_t size, IPixelShader** shader) {
    Result result = OK;
    if (shader) *shader = nullptr;
    if (!code || !size || !shader) {
        result = ERR_INVALIDCALL;
    } else if (!Fails("CreatePixelShader", &result)) {
        *shader = MakeHeld<RecShader<IPixelShader>>(this, "PixelShader", size);
    }
    return Log(result, "CreatePixelShader(%u bytes)", size);
}

Result RecDevice::CreateQuery(QueryType type, IQuery** query) {
    Result result = OK;
    if (query) *query = nullptr;
    // The type is checked before the pointer, so a support check with a null output gets a true
    // answer for types that are not available.
    if (type != QUERYTYPE_EVENT && type != QUERYTYPE_OCCLUSION) {
        result = ERR_NOTAVAILABLE;
    } else if (!query) {
        result = OK;  // a support check
    } else if (!Fails("CreateQuery", &result)) {
        *query = MakeHeld<RecQuery>(this, type);
    }
    return Log(result, "CreateQuery(%u)", type);
}

// --- targets and scenes ---------------------------------------------------------

Result RecDevice::SetRenderTarget(std::uint32_t index, ISurface* surface) {
    SurfaceDesc desc;
    if (index >= kMaxRenderTargets || !surface || Failed(surface->GetDesc(&desc)) ||
        !(desc.usage & usage::RENDERTARGET)) {
        return Log(ERR_INVALIDCALL, "SetRenderTarget(%u)", index);
    }
    // The new target is bound before the viewport is reset, since the reset reads target 0. It
    // runs for whichever index was set, so a custom viewport has to be set after the targets.
    Rebind(renderTargets_[index], surface);
    ResetViewportToTarget();
    return Log(OK, "SetRenderTarget(%u, %ux%u)", index, desc.width, desc.height);
}

Result RecDevice::GetRenderTarget(std::uint32_t index, ISurface** surface) {
    if (index >= kMaxRenderTargets || !renderTargets_[index]) {
        if (surface) *surface = nullptr;
        // An index out of range is an invalid call, while an empty slot within the range is
        // reported as not found.
        return Log(index >= kMaxRenderTargets ? ERR_INVALIDCALL : ERR_NOTFOUND, "GetRenderTarget(%u)", index);
    }
    return Log(HandOut(renderTargets_[index], surface), "GetRenderTarget(%u)", index);
}

Result RecDevice::SetDepthStencilSurface(ISurface* surface) {
    SurfaceDesc desc;
    // Null is valid and unbinds the depth surface. Any other surface needs the depth-stencil
    // usage.
    if (surface && (Failed(surface->GetDesc(&desc)) || !(desc.usage & usage::DEPTHSTENCIL))) {
        return Log(ERR_INVALIDCALL, "SetDepthStencilSurface()");
    }
    Rebind(depthStencil_, surface);
    return Log(OK, "SetDepthStencilSurface(%s)", surface ? "surface" : "null");
}

Result RecDevice::GetDepthStencilSurface(ISurface** surface) {
    if (!depthStencil_) {
        if (surface) *surface = nullptr;
        return Log(ERR_NOTFOUND, "GetDepthStencilSurface()");
    }
    return Log(HandOut(depthStencil_, surface), "GetDepthStencilSurface()");
}

Result RecDevice::BeginScene() {
    // A second BeginScene fails but leaves the scene open, so draws still pass. In the same way,
    // an EndScene without a scene fails and the scene stays closed.
    const Result result = inScene_ ? ERR_INVALIDCALL : OK;
    inScene_ = true;
    return Log(result, "BeginScene()");
}

Result RecDevice::EndScene() {
    const Result result = inScene_ ? OK : ERR_INVALIDCALL;
    inScene_ = false;
    return Log(result, "EndScene()");
}

Result RecDevice::Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                        std::uint32_t stencil) {
    SurfaceDesc depth;
    // The depth description is filled only when a surface is bound, so the stencil test below
    // looks at hasDepth before the format.
    const bool hasDepth = depthStencil_ && Succeeded(depthStencil_->GetDesc(&depth));
    // The count and the rectangles go together: count 0 with null clears everything, while count 1
    // with null, or count 0 with an array, is refused. At least one known flag is needed, and
    // clearing depth or stencil needs a bound surface that has it.
    const bool valid = (count == 0) == (rects == nullptr) && flags != 0 &&
                       !(flags & ~(clear::TARGET | clear::ZBUFFER | clear::STENCIL)) &&
                       (!(flags & clear::ZBUFFER) || hasDepth) &&
                       (!(flags & clear::STENCIL) || (hasDepth && HasStencil(depth.format))) && z >= 0 && z <= 1;
    return Log(valid ? OK : ERR_INVALIDCALL, "Clear(%u, %u, 0x%08x, %g, %u)", count, flags, color, static_cast<double>(z),
               stencil);
}

Result RecDevice::SetViewport(const Viewport* viewport) {
    SurfaceDesc desc;
    renderTargets_[0]->GetDesc(&desc);
    // The sums are made in 64 bits: an x of 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and
    // seem to fit. An invalid viewport leaves the old one in place.
    const bool valid = viewport && viewport->width > 0 && viewport->height > 0 &&
                       std::uint64_t{viewport->x} + viewport->width <= desc.width &&
                       std::uint64_t{viewport->y} + viewport->height <= desc.height && viewport->minZ >= 0 &&
                       viewport->maxZ <= 1 && viewport->minZ <= viewport->maxZ;
    if (valid) states_.viewport = *viewport;
    return Log(valid ? OK : ERR_INVALIDCALL, "SetViewport(%u, %u, %u, %u)", viewport ? viewport->x : 0,
               viewport ? viewport->y : 0, viewport ? viewport->width : 0, viewport ? viewport->height : 0);
}

Result RecDevice::GetViewport(Viewport* viewport) {
    if (!viewport) return ERR_INVALIDCALL;
    *viewport = states_.viewport;
    return OK;
}

Result RecDevice::SetScissorRect(const Rect* rect) {
    // An empty scissor with left equal to right is accepted, unlike an empty viewport. The
    // rectangle is not compared with the target's size.
    const bool valid = rect && rect->left <= rect->right && rect->top <= rect->bottom;
    if (valid) states_.scissor = *rect;
    return Log(valid ? OK : ERR_INVALIDCALL, "SetScissorRect(%d, %d, %d, %d)", rect ? rect->left : 0,
               rect ? rect->top : 0, rect ? rect->right : 0, rect ? rect->bottom : 0);
}

Result RecDevice::GetScissorRect(Rect* rect) {
    if (!rect) return ERR_INVALIDCALL;
    *rect = states_.scissor;
    return OK;
}

// --- state --------------------------------------------------------------------

Result RecDevice::SetTransform(TransformState state, const Matrix* matrix) {
    // The shared state object decides whether the call is valid; the device adds only the log
    // line. Clip planes, render states and sampler states are set the same way.
    return Log(states_.SetTransform(state, matrix), "SetTransform(%u)", state);
}

// State getters go to the state object and write no log line, so reading state back does not
// disturb a recording.
Result RecDevice::GetTransform(TransformState state, Matrix* matrix) { return states_.GetTransform(state, matrix); }

Result RecDevice::SetClipPlane(std::uint32_t index, const float* plane) {
    return Log(states_.SetClipPlane(index, plane), "SetClipPlane(%u)", index);
}

Result RecDevice::GetClipPlane(std::uint32_t index, float* plane) { return states_.GetClipPlane(index, plane); }

Result RecDevice::SetRenderState(RenderState state, std::uint32_t value) {
    return Log(states_.SetRenderState(state, value), "SetRenderState(%u, %u)", state, value);
}

Result RecDevice::GetRenderState(RenderState state, std::uint32_t* value) { return states_.GetRenderState(state, value); }

Result RecDevice::SetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) {
    return Log(states_.SetSamplerState(sampler, state, value), "SetSamplerState(%u, %u, %u)", sampler, state, value);
}

Result RecDevice::GetSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t* value) {
    return states_.GetSamplerState(sampler, state, value);
}

Result RecDevice::SetTexture(std::uint32_t sampler, IBaseTexture* texture) {
    if (sampler >= kSamplerCount) return Log(ERR_INVALIDCALL, "SetTexture(%u)", sampler);
    // Rebind puts the new texture in the slot, and null empties it. A bound texture counts as
    // alive until it is replaced or ReleaseBindings runs.
    Rebind(textures_[sampler], texture);
    return Log(OK, "SetTexture(%u, %s)", sampler, texture ? "texture" : "null");
}

Result RecDevice::GetTexture(std::uint32_t sampler, IBaseTexture** texture) {
    if (sampler >= kSamplerCount) return ERR_INVALIDCALL;
    // An empty slot is passed to HandOut as it is, without the not-found result that the target
    // getters give.
    return HandOut(textures_[sampler], texture);
}

Result RecDevice::SetVertexDeclaration(IVertexDeclaration* declaration) {
    Rebind(declaration_, declaration);
    return Log(OK, "SetVertexDeclaration(%s)", declaration ? "declaration" : "null");
}

Result RecDevice::GetVertexDeclaration(IVertexDeclaration** declaration) { return HandOut(declaration_, declaration); }

Result RecDevice::SetVertexShader(IVertexShader* shader) {
    Rebind(vertexShader_, shader);
    return Log(OK, "SetVertexShader(%s)", shader ? "shader" : "null");
}

Result RecDevice::GetVertexShader(IVertexShader** shader) { return HandOut(vertexShader_, shader); }

Result RecDevice::SetPixelShader(IPixelShader* shader) {
    Rebind(pixelShader_, shader);
    return Log(OK, "SetPixelShader(%s)", shader ? "shader" : "null");
}

Result RecDevice::GetPixelShader(IPixelShader** shader) { return HandOut(pixelShader_, shader); }

Result RecDevice::SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
    // The 64-bit sum keeps a start of 0xFFFFFFFF with a count of 1 from wrapping to 0 and passing.
    // The values are neither stored nor logged, only the range, and pixel shader constants follow
    // the same rule.
    const bool valid = data && std::uint64_t{start} + count <= kMaxShaderConstants;
    return Log(valid ? OK : ERR_INVALIDCALL, "SetVertexShaderConstantF(%u, %u)", start, count);
}

Result RecDevice::SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
    const bool valid = data && std::uint64_t{start} + count <= kMaxShaderConstants;
    return Log(valid ? OK : ERR_INVALIDCALL, "SetPixelShaderConstantF(%u, %u)", start, count);
}

Result RecDevice::SetStreamSource(std::uint32_t stream, IVertexBuffer* buffer, std::uint32_t offset,
                                  std::uint32_t stride) {
    if (stream >= kMaxStreams) return Log(ERR_INVALIDCALL, "SetStreamSource(%u)", stream);
    Rebind(streams_[stream].buffer, buffer);
    // Offset and stride are stored even for a null buffer, so GetStreamSource returns what was
    // last set.
    streams_[stream].offset = offset;
    streams_[stream].stride = stride;
    return Log(OK, "SetStreamSource(%u, %s, %u, %u)", stream, buffer ? "buffer" : "null", offset, stride);
}

Result RecDevice::GetStreamSource(std::uint32_t stream, IVertexBuffer** buffer, std::uint32_t* offset,
                                  std::uint32_t* stride) {
    // Offset and stride are required here; the buffer pointer is left for HandOut to judge.
    if (stream >= kMaxStreams || !offset || !stride) return ERR_INVALIDCALL;
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    return HandOut(streams_[stream].buffer, buffer);
}

Result RecDevice::SetIndices(IIndexBuffer* buffer) {
    Rebind(indices_, buffer);
    return Log(OK, "SetIndices(%s)", buffer ? "buffer" : "null");
}

Result RecDevice::GetIndices(IIndexBuffer** buffer) { return HandOut(indices_, buffer); }

// --- draws ----------------------------------------------------------------------

Result RecDevice::CheckDraw(std::uint32_t primitiveCount, bool indexed) const {
    // The conditions shared by the four draws: an open scene, at least one primitive and a vertex
    // declaration. Shaders are not required, and streams are left to the callers because the UP
    // draws bring their own vertices.
    if (!inScene_ || primitiveCount == 0 || !declaration_) return ERR_INVALIDCALL;
    if (indexed && !indices_) return ERR_INVALIDCALL;
    return OK;
}

Result RecDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    Result result = CheckDraw(primitiveCount, false);
    // Stream 0 has to be bound, but the vertex range is not compared with the buffer's size.
    if (result == OK && !streams_[0].buffer) result = ERR_INVALIDCALL;
    return Log(result, "DrawPrimitive(%u, %u, %u)", type, startVertex, primitiveCount);
}

Result RecDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                       std::uint32_t vertexCount, std::uint32_t startIndex,
                                       std::uint32_t primitiveCount) {
    // Asking for an indexed check also requires a bound index buffer, on top of stream 0 below.
    Result result = CheckDraw(primitiveCount, true);
    if (result == OK && !streams_[0].buffer) result = ERR_INVALIDCALL;
    return Log(result, "DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertex, minIndex, vertexCount,
               startIndex, primitiveCount);
}

Result RecDevice::DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                  std::uint32_t stride) {
    Result result = CheckDraw(primitiveCount, false);
    // The vertices come from the caller's memory, so a pointer and a stride take the place of a
    // bound stream 0.
    if (result == OK && (!vertices || !stride)) result = ERR_INVALIDCALL;
    // Like the original, a UP draw leaves stream 0 and the indices unbound.
    if (result == OK) {
        Rebind<IVertexBuffer>(streams_[0].buffer, nullptr);
        streams_[0].offset = streams_[0].stride = 0;
    }
    return Log(result, "DrawPrimitiveUP(%u, %u, %u)", type, primitiveCount, stride);
}

Result RecDevice::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                         std::uint32_t primitiveCount, const void* indices, gfx::Format indexFormat,
                                         const void* vertices, std::uint32_t stride) {
    // Checked as not indexed, because the indices come from the caller's memory and no index
    // buffer need be bound.
    Result result = CheckDraw(primitiveCount, false);
    if (result == OK && (!vertices || !stride || !indices || (indexFormat != FMT_INDEX16 && indexFormat != FMT_INDEX32))) {
        result = ERR_INVALIDCALL;
    }
    // Bindings are dropped only after a successful draw. The index buffer goes too, so the next
    // indexed draw from buffers must set both again.
    if (result == OK) {
        Rebind<IVertexBuffer>(streams_[0].buffer, nullptr);
        streams_[0].offset = streams_[0].stride = 0;
        Rebind<IIndexBuffer>(indices_, nullptr);
    }
    return Log(result, "DrawIndexedPrimitiveUP(%u, %u, %u, %u, %u)", type, minIndex, vertexCount, primitiveCount, stride);
}

// A scripted effect when the bytes are its source; otherwise the effect the
// front end reads from the text or the compiled form, without shaders for
// text, its calls in the log.
Result RecDevice::CreateEffect(const void* data, std::uint32_t size, IInclude* include, std::uint32_t flags,
                               IEffectPool* pool, IEffect** effect, IBuffer** errors) {
    if (errors) *errors = nullptr;
    if (effect) *effect = nullptr;
    if (!data || !effect) return Log(ERR_INVALIDCALL, "CreateEffect(%u bytes, 0x%x)", size, flags);
    // The copy uses the given size and not a terminator, so compiled effects with zero bytes are
    // compared in full.
    const std::string source(static_cast<const char*>(data), size);
    Result result = OK;
    // Asked before the data is looked at, so the script can make even a well-formed effect fail.
    if (Fails("CreateEffect", &result)) return Log(result, "CreateEffect(%u bytes, 0x%x)", size, flags);
    for (const Effect& scripted : GetScript().effects) {
        // Only an exact match of all bytes selects a scripted effect; one changed space sends the
        // text to the parser below.
        if (scripted.source != source) continue;
        if (!scripted.compileError.empty()) {
            // The size includes the closing zero, so a message of 20 characters makes a buffer of
            // 21 bytes that can be read as a C string.
            if (errors) CreateBuffer(scripted.compileError.c_str(), static_cast<std::uint32_t>(scripted.compileError.size() + 1), errors);
            return Log(ERR_FAIL, "CreateEffect(%u bytes, 0x%x)", size, flags);
        }
        return Log(CreateRecordingEffect(this, scripted, effect), "CreateEffect(%u bytes, 0x%x)", size, flags);
    }
    auto model = std::make_shared<fx::EffectModel>();
    std::string error;
    bool read = false;
    // The include handler matters only for text; a compiled effect is read without it.
    if (fx::IsCompiledEffect(data, size)) {
        read = fx::ReadCompiledEffect(data, size, model.get(), &error);
    } else {
        fx::ParsedEffect parsed;
        read = fx::ParseEffect(data, size, include, &parsed, &error);
        // Only the model is kept from the parse, moved into the shared object that both paths
        // fill.
        if (read) *model = std::move(parsed.model);
    }
    if (!read) {
        // The reason goes into the caller's error buffer, while the log shows only the failed
        // call.
        fx::SetErrors(errors, error);
        return Log(ERR_FAIL, "CreateEffect(%u bytes, 0x%x)", size, flags);
    }
    fx::EffectOptions options;
    // The effect's own calls go through the device's log this way. The text is passed as an
    // argument to "%s", so a percent sign in it is not read as a format. The lambda holds the bare
    // device pointer and must not run after the device is gone.
    options.trace = [this](Result traced, const std::string& text) { return Log(traced, "%s", text.c_str()); };
    result = fx::CreateEffectObject(this, std::move(model), pool, options, effect, errors);
    return Log(result, "CreateEffect(%u bytes, 0x%x)", size, flags);
}

}  // namespace gfx::recording
