// Render targets of the GL device: the surfaces drawn into, the depth-stencil
// surfaces, the framebuffers made of each pair, readbacks and stretches.
// Rows run from the top in every surface, so rectangles carry over as given.
#include <algorithm>

#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/gl/gl_device.h"

namespace gfx::gl {

namespace {

// The cast is unchecked, so a surface handed to the device must be a GLSurface; null stays null,
// and the callers test for it.
GLSurface* AsSurface(ISurface* surface) { return static_cast<GLSurface*>(surface); }

// A renderbuffer wins over a texture, and a negative layer attaches the level as a whole. With
// level 2 and layer 3, draws go to the third mip of slice or face 3 alone.
void Attach(GLuint framebuffer, GLenum point, const GLAttachment& attachment) {
    if (attachment.renderbuffer) {
        glNamedFramebufferRenderbuffer(framebuffer, point, GL_RENDERBUFFER, attachment.renderbuffer);
    } else if (attachment.layer >= 0) {
        glNamedFramebufferTextureLayer(framebuffer, point, attachment.texture, attachment.level, attachment.layer);
    } else {
        glNamedFramebufferTexture(framebuffer, point, attachment.texture, attachment.level);
    }
}

// Right and bottom are exclusive, and empty or reversed rectangles fail. On a 640x480 surface {0,
// 0, 640, 480} passes, while {0, 0, 641, 480} and {5, 5, 5, 9} do not.
bool Inside(const Rect& rect, const SurfaceDesc& desc) {
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           rect.right <= static_cast<std::int32_t>(desc.width) && rect.bottom <= static_cast<std::int32_t>(desc.height);
}

Rect Whole(const SurfaceDesc& desc) {
    return Rect{0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
}

}  // namespace

// Framebuffers are built on first use and kept per pair of surface pointers, where either side may
// be null. The context is made current only when a new one is built, so a caller that goes on to
// issue GL calls can't count on this for it.
GLuint GLDevice::FramebufferFor(GLSurface* colour, GLSurface* depth) {
    const std::pair<const GLSurface*, const GLSurface*> key(colour, depth);
    if (const auto found = framebuffers_.find(key); found != framebuffers_.end()) return found->second;
    MakeCurrent();
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    if (colour) {
        Attach(framebuffer, GL_COLOR_ATTACHMENT0, colour->Attachment());
    } else {
        // With no colour image, the default draw and read buffers would name an empty attachment,
        // which desktop GL can report as incomplete.
        glNamedFramebufferDrawBuffer(framebuffer, GL_NONE);
        glNamedFramebufferReadBuffer(framebuffer, GL_NONE);
    }
    if (depth) {
        Attach(framebuffer, gfx::HasStencil(depth->Desc().format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
               depth->Attachment());
    }
    // A pair the driver refuses is deleted and not cached, so 0 comes back and the next request
    // tries again.
    if (glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &framebuffer);
        return 0;
    }
    framebuffers_.emplace(key, framebuffer);
    return framebuffer;
}

// The cache is keyed by raw pointers, so a dying surface must drop its entries; otherwise a new
// surface at the same address would be given the old framebuffer. Both sides of the pair are
// compared, and the target is marked dirty because the deleted framebuffer may be the bound one.
void GLDevice::ForgetFramebuffers(const GLSurface* surface) {
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
        if (it->first.first != surface && it->first.second != surface) {
            ++it;
            continue;
        }
        MakeCurrent();
        glDeleteFramebuffers(1, &it->second);
        it = framebuffers_.erase(it);
        targetDirty_ = true;
    }
}

// A depth surface smaller than the colour target would shrink every draw and
// clear to the smaller size; the platform does not allow the pair, and the
// target is drawn without depth instead.
GLSurface* GLDevice::UsableDepth() const {
    if (!depthStencil_ || !renderTarget_) return nullptr;
    const SurfaceDesc& depth = depthStencil_->Desc();
    const SurfaceDesc& colour = renderTarget_->Desc();
    // Both sides must be covered. For an 800x600 target a 1024x1024 depth surface is used, but a
    // 1024x512 one is dropped for its height.
    return depth.width >= colour.width && depth.height >= colour.height ? depthStencil_ : nullptr;
}

// The binding is put off until it is needed, so several target changes cost one bind. On failure
// the dirty flag stays set and the next call tries again.
bool GLDevice::BindTarget() {
    if (!targetDirty_) return true;
    const GLuint framebuffer = FramebufferFor(renderTarget_, UsableDepth());
    if (!framebuffer) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    targetDirty_ = false;
    return true;
}

// A depth surface too small for the target counts as no stencil, just as BindTarget leaves it out.
bool GLDevice::TargetHasStencil() const { return UsableDepth() && gfx::HasStencil(depthStencil_->Desc().format); }

Result GLDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                           MultisampleType multiSample, std::uint32_t, bool, ISurface** surface) {
    if (surface) *surface = nullptr;
    if (!surface || width == 0 || height == 0 || !IsDepthFormat(format) || width > caps_.maxTextureWidth ||
        height > caps_.maxTextureHeight) {
        return ERR_INVALIDCALL;
    }
    // Malformed arguments were refused above as invalid; a valid depth format without a GL
    // counterpart, or any multisampling, is reported as not available instead.
    const GLenum internal = DepthInternalFormat(format);
    if (!internal || multiSample != MULTISAMPLE_NONE) return ERR_NOTAVAILABLE;
    MakeCurrent();
    SurfaceDesc desc;
    desc.format = format;
    desc.usage = usage::DEPTHSTENCIL;
    desc.pool = POOL_DEFAULT;
    desc.width = width;
    desc.height = height;
    GLuint renderbuffer = 0;
    glCreateRenderbuffers(1, &renderbuffer);
    glNamedRenderbufferStorage(renderbuffer, internal, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    GLSurface* const made = MakeHeld<GLSurface>(this, GLSurface::Kind::DepthStencil, desc, nullptr, nullptr, 0);
    // Attach looks at the renderbuffer first, so the texture fields stay empty and are not read.
    made->SetAttachment(GLAttachment{0, 0, -1, renderbuffer});
    *surface = made;
    return OK;
}

Result GLDevice::SetRenderTarget(std::uint32_t index, ISurface* surface) {
    GLSurface* const target = AsSurface(surface);
    if (index != 0 || !target || !target->IsColourTarget()) return ERR_INVALIDCALL;
    Rebind(renderTarget_, target);
    // The depth surface is not checked here: BindTarget asks UsableDepth again for the new pair,
    // so a depth surface dropped for one target can return with the next.
    targetDirty_ = true;
    ResetViewportToTarget();
    statesDirty_ = true;
    return OK;
}

Result GLDevice::GetRenderTarget(std::uint32_t index, ISurface** surface) {
    if (index != 0) return ERR_INVALIDCALL;
    return HandOut<ISurface>(renderTarget_, surface);
}

Result GLDevice::SetDepthStencilSurface(ISurface* surface) {
    GLSurface* const depth = AsSurface(surface);
    // Null is allowed and unbinds the depth surface.
    if (depth && depth->GetKind() != GLSurface::Kind::DepthStencil) return ERR_INVALIDCALL;
    Rebind(depthStencil_, depth);
    targetDirty_ = true;
    statesDirty_ = true;
    return OK;
}

Result GLDevice::GetDepthStencilSurface(ISurface** surface) {
    if (!depthStencil_) {
        if (surface) *surface = nullptr;
        return ERR_NOTFOUND;
    }
    return HandOut<ISurface>(depthStencil_, surface);
}

Result GLDevice::GetRenderTargetData(ISurface* renderTarget, ISurface* destination) {
    GLSurface* const from = AsSurface(renderTarget);
    GLSurface* const to = AsSurface(destination);
    GLFormat gl;
    if (!from || !to || !from->IsColourTarget() || to->GetKind() != GLSurface::Kind::SystemMemory ||
        to->Desc().width != from->Desc().width || to->Desc().height != from->Desc().height ||
        to->Desc().format != from->Desc().format || !GLFormatOf(from->Desc().format, &gl)) {
        return ERR_INVALIDCALL;
    }
    // Only colour is read, so the framebuffer is the one without depth, which StretchRect uses
    // too.
    const GLuint framebuffer = FramebufferFor(from, nullptr);
    if (!framebuffer) return ERR_INVALIDCALL;
    MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // Rows are written without padding. Under GL's default alignment of 4, a row of three 2-byte
    // pixels would take 8 bytes instead of 6.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    const SurfaceDesc& desc = from->Desc();
    glReadPixels(0, 0, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), gl.format, gl.type,
                 to->Memory().data());
    // The read binding now points at the source, so the next BindTarget must bind the target's
    // framebuffer again.
    targetDirty_ = true;
    return OK;
}

Result GLDevice::GetFrontBufferData(std::uint32_t swapChain, ISurface* destination) {
    GLSurface* const to = AsSurface(destination);
    const SurfaceDesc& back = backBuffer_->Desc();
    if (swapChain != 0 || !to || to->GetKind() != GLSurface::Kind::SystemMemory || to->Desc().format != FMT_A8R8G8B8 ||
        to->Desc().width < back.width || to->Desc().height < back.height || !frontTexture_) {
        return ERR_INVALIDCALL;
    }
    MakeCurrent();
    std::vector<std::uint8_t> frame(std::size_t{back.width} * back.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // BGRA bytes are the memory order of A8R8G8B8 on a little-endian machine, so rows can be
    // copied unchanged. Passing the buffer size makes GL refuse a larger image instead of writing
    // past the end.
    glGetTextureImage(frontTexture_, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(frame.size()), frame.data());
    const SurfaceDesc& desc = to->Desc();
    const std::size_t pitch = SurfacePitch(desc.format, desc.width);
    std::vector<std::uint8_t>& memory = to->Memory();
    // The destination may be larger than the frame, so it is first filled with opaque black, which
    // remains as the border.
    for (std::size_t i = 0; i + 3 < memory.size(); i += 4) {
        memory[i] = memory[i + 1] = memory[i + 2] = 0;
        memory[i + 3] = 0xFF;
    }
    // The frame is centred. A 1280x720 frame in a 1920x1080 surface gets left 320 and top 180, so
    // its first row starts 1280 bytes into row 180.
    const std::size_t left = (desc.width - back.width) >> 1;
    const std::size_t top = (desc.height - back.height) >> 1;
    const std::size_t rowBytes = std::size_t{back.width} * 4;
    for (std::size_t row = 0; row < back.height; ++row) {
        std::copy_n(frame.data() + row * rowBytes, rowBytes, memory.data() + (top + row) * pitch + left * 4);
    }
    return OK;
}

// Point and no filtering copy the nearest texel, linear filters.
Result GLDevice::StretchRect(ISurface* source, const Rect* sourceRect, ISurface* destination,
                             const Rect* destinationRect, TextureFilterType filter) {
    GLSurface* const from = AsSurface(source);
    GLSurface* const to = AsSurface(destination);
    if (!from || !to || from == to || !from->IsColourTarget() || !to->IsColourTarget() || filter > TEXF_LINEAR) {
        return ERR_INVALIDCALL;
    }
    const Rect read = sourceRect ? *sourceRect : Whole(from->Desc());
    const Rect write = destinationRect ? *destinationRect : Whole(to->Desc());
    if (!Inside(read, from->Desc()) || !Inside(write, to->Desc())) return ERR_INVALIDCALL;
    // Both framebuffers are fetched before any GL state changes, so a refused pair leaves the
    // scissor and mask as they were.
    const GLuint readFramebuffer = FramebufferFor(from, nullptr);
    const GLuint drawFramebuffer = FramebufferFor(to, nullptr);
    if (!readFramebuffer || !drawFramebuffer) return ERR_INVALIDCALL;
    MakeCurrent();
    // A blit obeys the scissor test and would otherwise be clipped to the rectangle of an earlier
    // draw.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    statesDirty_ = true;  // the scissor and the mask go back at the next draw
    // The named blit leaves the framebuffer bindings alone, so the target need not be marked
    // dirty.
    glBlitNamedFramebuffer(readFramebuffer, drawFramebuffer, read.left, read.top, read.right, read.bottom, write.left,
                           write.top, write.right, write.bottom, GL_COLOR_BUFFER_BIT,
                           filter == TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    to->MarkDrawn();
    return OK;
}

}  // namespace gfx::gl
