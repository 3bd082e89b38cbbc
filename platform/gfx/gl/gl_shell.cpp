/*
 * Answers a D3D9-style caller's questions about one adapter and creates devices for it, on top of
 * OpenGL contexts. A context factory supplies the contexts: one for the shell, used to read the
 * driver's name and limits at construction, and a separate one for each device. The query methods
 * then answer from those stored values or from fixed format rules, without touching GL themselves.
 * The headless factory builds its contexts on a single process-wide EGL display and needs no
 * window or surface.
 */
#include <cstdio>
#include <cstring>

#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/gl/gl_device.h"
#include "platform/gfx/gl/gl_shell.h"

namespace gfx::gl {

namespace {

// The display lives as long as the process: terminating it would unload the
// driver, and leak checkers could no longer name what the driver keeps.
EGLDisplay HeadlessDisplay() {
    // The static initializer runs once, and its result is kept even when it is EGL_NO_DISPLAY, so
    // a failed first attempt is not retried later in the process.
    static const EGLDisplay display = [] {
        // This is an extension entry point, so it has to be looked up at run time and may be
        // absent.
        const auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return EGL_NO_DISPLAY;
        EGLDisplay made = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (made == EGL_NO_DISPLAY || !eglInitialize(made, &major, &minor)) return EGL_NO_DISPLAY;
        return made;
    }();
    return display;
}

struct ModeSize {
    std::uint32_t width, height;
};
// Stands in for the mode list when the context can't supply one.
constexpr ModeSize kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1600, 900}, {1920, 1080}};

}  // namespace

std::unique_ptr<Context> Context::Create() {
    const EGLDisplay display = HeadlessDisplay();
    // The bound API is per-thread EGL state that starts as OpenGL ES, and eglCreateContext obeys
    // it. Binding on every call lets any thread create a desktop GL context.
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return nullptr;
    auto made = std::make_unique<HeadlessContext>(display, context);
    // Callers can issue GL calls as soon as they get the context, but whatever was current on this
    // thread is displaced.
    made->MakeCurrent();
    return made;
}

HeadlessContext::~HeadlessContext() {
    // EGL puts off destroying a context that is still current, so it is unbound first. If another
    // context is current, that one is left alone.
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
}

void HeadlessContext::MakeCurrent() const {
    if (eglGetCurrentContext() != context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

std::unique_ptr<Context> MakeHeadlessContext(void*) { return Context::Create(); }

IShell* CreateHeadlessShell() { return CreateShellWith(MakeHeadlessContext, nullptr); }

// The factory and window are kept by the shell as well as used here, because CreateDevice calls
// the factory again with the same window.
IShell* CreateShellWith(ContextFactory factory, void* window) {
    std::unique_ptr<Context> context = factory(window);
    if (!context) return nullptr;
    return MakeHeld<GLShell>(std::move(context), factory, window);
}

GLShell::GLShell(std::unique_ptr<Context> context, ContextFactory factory, void* window)
    : context_(std::move(context)), factory_(factory), window_(window) {
    // glGetString and glGetIntegerv need a current context, so this comes before every query
    // below. For a headless context that is already current it does nothing.
    context_->MakeCurrent();
    const char* const renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(identifier_.description, sizeof(identifier_.description), "%s", renderer ? renderer : "OpenGL");
    std::snprintf(identifier_.driver, sizeof(identifier_.driver), "%s", renderer ? renderer : "OpenGL");
    std::snprintf(identifier_.deviceName, sizeof(identifier_.deviceName), "\\\\.\\DISPLAY1");
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // A failed GL query leaves its output untouched, so a driver that doesn't know this enum
    // yields 1, meaning no anisotropy.
    GLfloat maxAnisotropy = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy);
    caps_.devCaps = caps::DEV_HWTRANSFORMANDLIGHT;
    caps_.caps2 = caps::CAPS2_CANAUTOGENMIPMAP;
    caps_.stretchRectFilterCaps =
        caps::PTFILTER_MINFPOINT | caps::PTFILTER_MINFLINEAR | caps::PTFILTER_MAGFPOINT | caps::PTFILTER_MAGFLINEAR;
    caps_.textureCaps = caps::PTEXTURE_MIPCUBEMAP;
    caps_.rasterCaps = caps::PRASTER_SCISSORTEST;
    caps_.maxTextureWidth = caps_.maxTextureHeight = static_cast<std::uint32_t>(maxTexture);
    caps_.maxVolumeExtent = 2048;
    caps_.maxAnisotropy = static_cast<std::uint32_t>(maxAnisotropy);
    caps_.maxUserClipPlanes = 6;
    caps_.maxStreams = kMaxStreams;
    caps_.maxPrimitiveCount = 0xFFFFFF;
    caps_.maxVertexIndex = 0xFFFFFF;
    caps_.vertexShaderVersion = VertexShaderVersion(3, 0);
    caps_.pixelShaderVersion = PixelShaderVersion(3, 0);
    caps_.maxVertexShaderConst = kMaxShaderConstants;
    caps_.numSimultaneousRTs = 1;
    // A failed ListModes may have left partial entries, hence the clear. The fallback gives seven
    // modes, with the desktop equal to the last one, 1920 by 1080.
    if (!context_->ListModes(&modes_, &desktop_) || modes_.empty()) {
        modes_.clear();
        for (const ModeSize& size : kModes) modes_.push_back(DisplayMode{size.width, size.height, 60, FMT_X8R8G8B8});
        desktop_ = DisplayMode{1920, 1080, 60, FMT_X8R8G8B8};
    }
}

Result GLShell::GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t, AdapterIdentifier* identifier) {
    if (adapter != 0 || !identifier) return ERR_INVALIDCALL;
    *identifier = identifier_;
    return OK;
}

// Valid indices for EnumAdapterModes run from 0 to this count minus one. With the seven fallback
// modes, index 6 succeeds and 7 returns ERR_INVALIDCALL.
std::uint32_t GLShell::GetAdapterModeCount(std::uint32_t adapter, Format format) {
    return adapter == 0 && format == FMT_X8R8G8B8 ? static_cast<std::uint32_t>(modes_.size()) : 0;
}

Result GLShell::EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode, DisplayMode* out) {
    if (adapter != 0 || format != FMT_X8R8G8B8 || mode >= modes_.size() || !out) return ERR_INVALIDCALL;
    *out = modes_[mode];
    return OK;
}

Result GLShell::GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) {
    if (adapter != 0 || !mode) return ERR_INVALIDCALL;
    *mode = desktop_;
    return OK;
}

Result GLShell::GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) {
    if (adapter != 0 || type != DEVTYPE_HAL || !caps) return ERR_INVALIDCALL;
    *caps = caps_;
    return OK;
}

// The back buffer format and the windowed flag are ignored; only the display format decides.
Result GLShell::CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat, Format, bool) {
    if (adapter != 0 || type != DEVTYPE_HAL) return ERR_INVALIDCALL;
    return displayFormat == FMT_X8R8G8B8 || displayFormat == FMT_A8R8G8B8 ? OK : ERR_NOTAVAILABLE;
}

Result GLShell::CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format, std::uint32_t usage,
                                  ResourceType resourceType, Format checkFormat) {
    if (adapter != 0 || type != DEVTYPE_HAL) return ERR_INVALIDCALL;
    // Depth is tested first, so usage that also has the render target bit is still judged as
    // depth. Depth formats are offered as surfaces only, not as textures.
    if (usage & usage::DEPTHSTENCIL) {
        const bool depth = checkFormat == FMT_D16 || checkFormat == FMT_D24S8 || checkFormat == FMT_D24X8 ||
                           checkFormat == FMT_D32;
        return depth && resourceType == RTYPE_SURFACE ? OK : ERR_NOTAVAILABLE;
    }
    // Other usage bits are dropped here and don't affect the answer.
    const std::uint32_t kinds = usage & (usage::RENDERTARGET | usage::AUTOGENMIPMAP);
    if (resourceType == RTYPE_TEXTURE || resourceType == RTYPE_CUBETEXTURE) {
        return TextureFormatSupported(checkFormat, kinds) ? OK : ERR_NOTAVAILABLE;
    }
    // Plain surfaces are system-memory copies; targets are texture levels.
    if (resourceType == RTYPE_SURFACE && !kinds) {
        GLFormat gl;
        return GLFormatOf(checkFormat, &gl) && !gl.compressed ? OK : ERR_NOTAVAILABLE;
    }
    // Reached by surfaces asked for as render targets or with automatic mipmaps, and by the
    // remaining resource types, such as volumes.
    return ERR_NOTAVAILABLE;
}

Result GLShell::CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format, bool,
                                           MultisampleType multiSample, std::uint32_t* qualityLevels) {
    if (adapter != 0 || type != DEVTYPE_HAL) return ERR_INVALIDCALL;
    // The count is written even when the type is refused: 1 for no multisampling, otherwise 0.
    if (qualityLevels) *qualityLevels = multiSample == MULTISAMPLE_NONE ? 1 : 0;
    return multiSample == MULTISAMPLE_NONE ? OK : ERR_NOTAVAILABLE;
}

Result GLShell::CreateDevice(std::uint32_t adapter, DeviceType type, std::uintptr_t focusWindow,
                             std::uint32_t behaviorFlags, PresentParameters* parameters, IDevice** device) {
    // Cleared before any check, so each failure return below leaves the caller with null.
    if (device) *device = nullptr;
    // The depth format matters only when an automatic depth buffer is requested. A zero width or
    // height is refused rather than taken from the window.
    if (adapter != 0 || type != DEVTYPE_HAL || !parameters || !device || parameters->backBufferWidth == 0 ||
        parameters->backBufferHeight == 0 || parameters->multiSampleType != MULTISAMPLE_NONE ||
        (parameters->enableAutoDepthStencil && parameters->autoDepthStencilFormat != FMT_D24S8 &&
         parameters->autoDepthStencilFormat != FMT_D24X8 && parameters->autoDepthStencilFormat != FMT_D16 &&
         parameters->autoDepthStencilFormat != FMT_D32)) {
        return ERR_INVALIDCALL;
    }
    // Each device owns its own context, separate from the one the shell holds.
    std::unique_ptr<Context> context = factory_(window_);
    if (!context) return ERR_NOTAVAILABLE;
    const DeviceCreationParameters creation{adapter, type, focusWindow, behaviorFlags};
    GLDevice* const made = MakeHeld<GLDevice>(this, std::move(context), *parameters, creation, caps_);
    if (!made->Ready()) {
        // Construction can't return an error, so Ready reports it afterwards. The half-made device
        // is released here and the caller never sees it.
        made->Release();
        return ERR_NOTAVAILABLE;
    }
    *device = made;
    return OK;
}

}  // namespace gfx::gl
