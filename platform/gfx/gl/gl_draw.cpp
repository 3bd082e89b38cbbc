// State mapping, clears and draws of the GL device.
#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/gl/gl_device.h"

namespace gfx::gl {

namespace {

// Translates the renderer's state values into OpenGL's and carries out clears and draws. The small
// mapping functions feed ApplyStates, which sends render states, samplers and textures when their
// dirty flags are set. PrepareDraw calls it once the target is bound, then adds shaders, uniforms,
// constants and vertex streams; the four draw methods check their arguments, call PrepareDraw and
// issue the GL draw. Clear bypasses that path, changes masks and scissor directly, and marks the
// states dirty so that the next draw restores them. Mapping functions give a fixed fallback for
// values they do not list.
GLenum CompareOf(std::uint32_t func) {
    switch (func) {
        case CMP_NEVER: return GL_NEVER;
        case CMP_LESS: return GL_LESS;
        case CMP_EQUAL: return GL_EQUAL;
        case CMP_LESSEQUAL: return GL_LEQUAL;
        case CMP_GREATER: return GL_GREATER;
        case CMP_NOTEQUAL: return GL_NOTEQUAL;
        case CMP_GREATEREQUAL: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// An unlisted factor becomes GL_ONE. The blend factor entries read the constant colour that
// ApplyStates sets with glBlendColor.
GLenum BlendOf(std::uint32_t blend) {
    switch (blend) {
        case BLEND_ZERO: return GL_ZERO;
        case BLEND_ONE: return GL_ONE;
        case BLEND_SRCCOLOR: return GL_SRC_COLOR;
        case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case BLEND_SRCALPHA: return GL_SRC_ALPHA;
        case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case BLEND_DESTALPHA: return GL_DST_ALPHA;
        case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case BLEND_DESTCOLOR: return GL_DST_COLOR;
        case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        case BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

GLenum BlendOpOf(std::uint32_t op) {
    switch (op) {
        case BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case BLENDOP_MIN: return GL_MIN;
        case BLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// Saturating ops are GL's plain INCR/DECR; the wrapping ones its _WRAP.
GLenum StencilOpOf(std::uint32_t op) {
    // The two kinds differ only at the ends of the range: in an 8-bit stencil holding 255, INCRSAT
    // leaves 255 while INCR goes round to 0.
    switch (op) {
        case STENCILOP_ZERO: return GL_ZERO;
        case STENCILOP_REPLACE: return GL_REPLACE;
        case STENCILOP_INCRSAT: return GL_INCR;
        case STENCILOP_DECRSAT: return GL_DECR;
        case STENCILOP_INVERT: return GL_INVERT;
        case STENCILOP_INCR: return GL_INCR_WRAP;
        case STENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum AddressOf(std::uint32_t address) {
    switch (address) {
        case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

// Float states travel as raw bits in an integer. The bits 0x3F800000 give 1.0, where a numeric
// cast would give 1065353216. Copying the bytes keeps clear of the aliasing rules that a pointer
// cast would break.
float AsFloat(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

GLenum ModeOf(PrimitiveType type) {
    switch (type) {
        case PT_POINTLIST: return GL_POINTS;
        case PT_LINELIST: return GL_LINES;
        case PT_LINESTRIP: return GL_LINE_STRIP;
        case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
        // Triangle lists arrive here along with unknown values; the draw methods have turned the
        // unknown ones away with ValidType first.
        default: return GL_TRIANGLES;
    }
}

// A range test, so it relies on the primitive types being numbered without gaps between these two.
bool ValidType(PrimitiveType type) { return type >= PT_POINTLIST && type <= PT_TRIANGLEFAN; }

// The GL name to sample, its automatic mips brought up to date.
GLuint SampledName(IBaseTexture* texture) {
    // Name 0 unbinds the unit when ApplyStates passes it to glBindTextureUnit.
    if (!texture) return 0;
    if (texture->GetType() == RTYPE_CUBETEXTURE) {
        // The cast goes down through the interface in two steps, each to a directly related type.
        // The object must be one of this backend's own, as nothing checks that at run time.
        auto* const cube = static_cast<GLCubeTexture*>(static_cast<ICubeTexture*>(texture));
        cube->PrepareForSampling();
        return cube->Name();
    }
    if (texture->GetType() == RTYPE_VOLUMETEXTURE) {
        // Volume textures have no preparation step here, unlike the cube and plain ones.
        return static_cast<GLVolumeTexture*>(static_cast<IVolumeTexture*>(texture))->Name();
    }
    auto* const plain = static_cast<GLTexture*>(static_cast<ITexture*>(texture));
    plain->PrepareForSampling();
    return plain->Name();
}

void SetEnabled(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

}  // namespace

// Render states, samplers and textures each have their own flag, so changing a texture does not
// send the blend or depth setup again.
void GLDevice::ApplyStates() {
    const StateStore& s = states_;
    if (statesDirty_) {
    const Viewport& v = s.viewport;
    glViewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    // Depth is mapped to the viewport's own range: with minZ 0 and maxZ 0.5, the farthest point
    // lands at 0.5.
    glDepthRangef(v.minZ, v.maxZ);

    // Without a usable depth surface the test stays off even if the renderer has asked for it. GL
    // writes no depth while the test is off, so the mask below then has no effect.
    const bool depth = UsableDepth() && s.RenderState(RS_ZENABLE) != 0;
    SetEnabled(GL_DEPTH_TEST, depth);
    glDepthMask(s.RenderState(RS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareOf(s.RenderState(RS_ZFUNC)));

    // With the upper-left origin GL sees windings as they are on screen; the
    // renderer's front faces are the clockwise ones.
    const std::uint32_t cull = s.RenderState(RS_CULLMODE);
    // Any mode other than these two disables culling, and the face chosen below no longer matters.
    SetEnabled(GL_CULL_FACE, cull == CULL_CW || cull == CULL_CCW);
    glFrontFace(GL_CW);
    // Clockwise faces are GL's front, so CULL_CW removes the front and CULL_CCW the back.
    glCullFace(cull == CULL_CW ? GL_FRONT : GL_BACK);

    const std::uint32_t fill = s.RenderState(RS_FILLMODE);
    glPolygonMode(GL_FRONT_AND_BACK, fill == FILL_POINT ? GL_POINT : fill == FILL_WIREFRAME ? GL_LINE : GL_FILL);

    SetEnabled(GL_BLEND, s.RenderState(RS_ALPHABLENDENABLE) != 0);
    // Without separate alpha blending the alpha channel takes the colour factors and operation. GL
    // takes both sets in each call, so the colour states are passed twice.
    const bool separate = s.RenderState(RS_SEPARATEALPHABLENDENABLE) != 0;
    glBlendFuncSeparate(BlendOf(s.RenderState(RS_SRCBLEND)), BlendOf(s.RenderState(RS_DESTBLEND)),
                        BlendOf(s.RenderState(separate ? RS_SRCBLENDALPHA : RS_SRCBLEND)),
                        BlendOf(s.RenderState(separate ? RS_DESTBLENDALPHA : RS_DESTBLEND)));
    glBlendEquationSeparate(BlendOpOf(s.RenderState(RS_BLENDOP)),
                            BlendOpOf(s.RenderState(separate ? RS_BLENDOPALPHA : RS_BLENDOP)));
    const Color factor = s.RenderState(RS_BLENDFACTOR);
    // The colour is packed as alpha, red, green, blue from the top byte down, while GL wants red
    // first. 0x80FF0000 becomes red 1, green 0, blue 0 and alpha 128/255, about 0.5.
    glBlendColor(((factor >> 16) & 0xFF) / 255.0f, ((factor >> 8) & 0xFF) / 255.0f, (factor & 0xFF) / 255.0f,
                 (factor >> 24) / 255.0f);
    const std::uint32_t mask = s.RenderState(RS_COLORWRITEENABLE);
    // Bits 0 to 3 stand for red, green, blue and alpha: a mask of 7 writes the colour and leaves
    // the target's alpha alone.
    glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                mask & 8 ? GL_TRUE : GL_FALSE);

    SetEnabled(GL_STENCIL_TEST, s.RenderState(RS_STENCILENABLE) != 0);
    const GLint reference = static_cast<GLint>(s.RenderState(RS_STENCILREF));
    const GLuint readMask = s.RenderState(RS_STENCILMASK);
    const bool twoSided = s.RenderState(RS_TWOSIDEDSTENCILMODE) != 0;
    // GL's front is the clockwise face, so the plain stencil states go to it and the CCW ones to
    // the back.
    glStencilFuncSeparate(GL_FRONT, CompareOf(s.RenderState(RS_STENCILFUNC)), reference, readMask);
    glStencilOpSeparate(GL_FRONT, StencilOpOf(s.RenderState(RS_STENCILFAIL)), StencilOpOf(s.RenderState(RS_STENCILZFAIL)),
                        StencilOpOf(s.RenderState(RS_STENCILPASS)));
    // In one-sided mode the back face gets the front's settings, because GL keeps state for both
    // faces and would otherwise apply an older back setup. Reference and read mask are shared in
    // either mode.
    glStencilFuncSeparate(GL_BACK, CompareOf(s.RenderState(twoSided ? RS_CCW_STENCILFUNC : RS_STENCILFUNC)), reference,
                          readMask);
    glStencilOpSeparate(GL_BACK, StencilOpOf(s.RenderState(twoSided ? RS_CCW_STENCILFAIL : RS_STENCILFAIL)),
                        StencilOpOf(s.RenderState(twoSided ? RS_CCW_STENCILZFAIL : RS_STENCILZFAIL)),
                        StencilOpOf(s.RenderState(twoSided ? RS_CCW_STENCILPASS : RS_STENCILPASS)));
    glStencilMask(s.RenderState(RS_STENCILWRITEMASK));

    // Depth bias in depth units; GL's unit is one step of the 24-bit buffer.
    const float bias = AsFloat(s.RenderState(RS_DEPTHBIAS));
    // Both values are floats stored as bits, so they go through AsFloat and not a cast.
    const float slope = AsFloat(s.RenderState(RS_SLOPESCALEDEPTHBIAS));
    const bool offset = bias != 0 || slope != 0;
    // GL has a separate switch for each polygon mode; setting all three keeps the bias working in
    // wireframe and point fill too.
    SetEnabled(GL_POLYGON_OFFSET_FILL, offset);
    SetEnabled(GL_POLYGON_OFFSET_LINE, offset);
    SetEnabled(GL_POLYGON_OFFSET_POINT, offset);
    // 16777216 is 2 to the 24th. A bias of 0.0001 becomes about 1678 units; the slope factor needs
    // no scaling.
    glPolygonOffset(slope, bias * 16777216.0f);

    const std::uint32_t clipPlanes = s.RenderState(RS_CLIPPLANEENABLE);
    for (std::uint32_t plane = 0; plane < kMaxClipPlanes; ++plane) {
        // Bit n of the mask drives clip distance n: a mask of 5 enables planes 0 and 2 and
        // disables the rest.
        SetEnabled(GL_CLIP_DISTANCE0 + plane, (clipPlanes >> plane) & 1);
    }

    SetEnabled(GL_SCISSOR_TEST, s.RenderState(RS_SCISSORTESTENABLE) != 0);
    const Rect& r = s.scissor;
    // Sent even while the test is off. The rectangle is stored as edges and GL wants a size, so
    // 100, 50, 300, 200 becomes a box of 200 by 150 at 100, 50.
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    statesDirty_ = false;
    }

    if (samplersDirty_) {
        for (std::uint32_t unit = 0; unit < kSamplerCount; ++unit) {
            const GLuint sampler = samplers_[unit];
            // The parameters go to the sampler object, which overrides the texture's own settings
            // while it is bound to the unit.
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressOf(s.SamplerValue(unit, SAMP_ADDRESSU))));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressOf(s.SamplerValue(unit, SAMP_ADDRESSV))));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressOf(s.SamplerValue(unit, SAMP_ADDRESSW))));
            const Color border = s.SamplerValue(unit, SAMP_BORDERCOLOR);
            // The same byte order as the blend factor, alpha on top, rearranged to red, green,
            // blue, alpha.
            const float borderColour[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f,
                                           (border & 0xFF) / 255.0f, (border >> 24) / 255.0f};
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, borderColour);
            const std::uint32_t magnify = s.SamplerValue(unit, SAMP_MAGFILTER);
            const std::uint32_t minify = s.SamplerValue(unit, SAMP_MINFILTER);
            const std::uint32_t mip = s.SamplerValue(unit, SAMP_MIPFILTER);
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magnify <= TEXF_POINT ? GL_NEAREST : GL_LINEAR);
            const bool linear = minify >= TEXF_LINEAR;
            // GL folds the minify and mip filters into one value. Linear minify with a point mip
            // gives GL_LINEAR_MIPMAP_NEAREST; with no mip filter, GL reads only the base level. An
            // anisotropic minify filter counts as linear here.
            const GLint minFilter = mip == TEXF_NONE ? (linear ? GL_LINEAR : GL_NEAREST)
                                    : mip == TEXF_POINT ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                                        : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            // Held between 1 and the device's limit: a request of 16 on a device that allows 8
            // gives 8, and 0 gives 1. The limit itself must be at least 1 for the clamp to be
            // valid. Other minify filters use 1, which turns anisotropy off.
            const float anisotropy = minify == TEXF_ANISOTROPIC
                                         ? static_cast<float>(std::clamp<std::uint32_t>(s.SamplerValue(unit, SAMP_MAXANISOTROPY), 1, caps_.maxAnisotropy))
                                         : 1.0f;
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
            // The largest mip allowed is the most detailed one, which is the lowest level number
            // in GL: a value of 2 keeps levels 0 and 1 from being sampled.
            glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s.SamplerValue(unit, SAMP_MAXMIPLEVEL)));
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(s.SamplerValue(unit, SAMP_MIPMAPLODBIAS)));
        }
        samplersDirty_ = false;
    }
    if (texturesDirty_) {
        for (std::uint32_t unit = 0; unit < kSamplerCount; ++unit) {
            // All units are bound again, empty ones included, so that no unit keeps a texture the
            // renderer has removed.
            glBindTextureUnit(unit, SampledName(textures_[unit]));
            glBindSampler(unit, samplers_[unit]);
        }
        texturesDirty_ = false;
    } else {
        // Targets drawn into since the bind need their automatic mips again.
        for (IBaseTexture* const texture : textures_) SampledName(texture);
    }
}

// Makes GL ready for one draw, or returns an error with nothing drawn. The binding checks come
// before any GL call, and the context has to be current before the target is bound.
Result GLDevice::PrepareDraw(bool indexed) {
    if (!inScene_ || !declaration_ || !vertexShader_ || !pixelShader_) return ERR_INVALIDCALL;
    if (indexed && !indices_) return ERR_INVALIDCALL;
    MakeCurrent();
    if (!BindTarget()) return ERR_INVALIDCALL;
    // Tells the target that its contents are about to change. The automatic mips that SampledName
    // brings up to date depend on knowing about such draws.
    renderTarget_->MarkDrawn();
    ApplyStates();
    const auto* vertex = static_cast<GLVertexShader*>(vertexShader_);
    const auto* pixel = static_cast<GLPixelShader*>(pixelShader_);
    // Compared by address. The result is also needed further down, because a change of program
    // calls for new constants.
    const bool newShaders = boundShaders_[0] != vertex || boundShaders_[1] != pixel;
    if (newShaders) {
        // Vertex and pixel programs are separate GL objects joined in one pipeline, so either can
        // be paired with another without linking. That is also why uniforms are set with
        // glProgramUniform, which names its program.
        glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vertex->Program());
        glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, pixel->Program());
        glBindProgramPipeline(pipeline_);
        boundShaders_[0] = vertex;
        boundShaders_[1] = pixel;
    }
    // A location below 0 means the program has no such uniform, and the upload is skipped; the
    // later blocks test theirs in the same way.
    if (vertex->PixelOffsetLocation() >= 0) {
        // Clip space is 2 wide across the viewport, so 1/width is half a pixel: a 1280 by 720
        // viewport gives 0.00078125 and about 0.00139. It is sent at each draw because it depends
        // on both the viewport and the program.
        glProgramUniform2f(vertex->Program(), vertex->PixelOffsetLocation(), 1.0f / static_cast<float>(states_.viewport.width),
                           1.0f / static_cast<float>(states_.viewport.height));
    }
    if (vertex->ClipPlanesLocation() >= 0) {
        // Mesa clips by every distance a shader writes, enabled or not: a
        // plane not in use measures w, which is positive inside the view.
        const std::uint32_t enabled = states_.RenderState(RS_CLIPPLANEENABLE);
        constexpr float kKeepAll[4] = {0, 0, 0, 1};
        float planes[kMaxClipPlanes * 4];
        for (std::uint32_t plane = 0; plane < kMaxClipPlanes; ++plane) {
            // An unused plane is replaced by 0, 0, 0, 1, whose product with a position is just its
            // w. With a mask of 1, plane 0 is the renderer's and the rest are this one.
            const float* const source = (enabled >> plane) & 1 ? states_.ClipPlane(plane) : kKeepAll;
            std::memcpy(planes + 4 * plane, source, 4 * sizeof(float));
        }
        glProgramUniform4fv(vertex->Program(), vertex->ClipPlanesLocation(), kMaxClipPlanes, planes);
    }
    if (pixel->AlphaFuncLocation() >= 0) {
        const bool test = states_.RenderState(RS_ALPHATESTENABLE) != 0;
        // With the alpha test off the shader is told CMP_ALWAYS, so it needs no second switch. The
        // function goes over as the renderer's own number, not through CompareOf.
        glProgramUniform1i(pixel->Program(), pixel->AlphaFuncLocation(),
                           static_cast<GLint>(test ? states_.RenderState(RS_ALPHAFUNC) : CMP_ALWAYS));
        // Only the low byte counts: 0x180 is sent as 128. AlphaRefLocation is used without a test
        // of its own, on the strength of AlphaFuncLocation.
        glProgramUniform1i(pixel->Program(), pixel->AlphaRefLocation(),
                           static_cast<GLint>(states_.RenderState(RS_ALPHAREF) & 0xFF));
    }
    // Uniform values belong to a program, so a newly installed one may hold old constants even if
    // none has changed since the last draw. The flag is read here before the next line clears it.
    const bool uploadConstants = newShaders || constantsDirty_;
    constantsDirty_ = false;
    if (uploadConstants && vertex->ConstantsLocation() >= 0) {
        glProgramUniform4fv(vertex->Program(), vertex->ConstantsLocation(), kMaxShaderConstants, vertexConstants_.data());
    }
    if (uploadConstants && pixel->ConstantsLocation() >= 0) {
        glProgramUniform4fv(pixel->Program(), pixel->ConstantsLocation(), kMaxShaderConstants, pixelConstants_.data());
    }
    // Compiled effects read their constants from a block: the registers'
    // bytes at the block's own offsets (vertex block 0, pixel block 1).
    const GLint blockBytes[2] = {vertex->ConstantBlockBytes(), pixel->ConstantBlockBytes()};
    const float* const registers[2] = {vertexConstants_.data(), pixelConstants_.data()};
    for (GLuint stage = 0; stage < 2; ++stage) {
        if (!uploadConstants || blockBytes[stage] <= 0) continue;
        // Capped at the size of the register array, so the upload cannot read past its end. A
        // block of 20 registers takes 20 * 16 = 320 bytes.
        const GLsizeiptr bytes = std::min<GLsizeiptr>(blockBytes[stage], sizeof(float) * 4 * kMaxShaderConstants);
        // Replaces the buffer's whole store, so draws already queued keep the constants they were
        // issued with.
        glNamedBufferData(constantBuffers_[stage], bytes, registers[stage], GL_STREAM_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, stage, constantBuffers_[stage]);
    }
    if (streamsDirty_) {
        // Buffer attachments belong to the declaration's vertex array, not to the device. Another
        // declaration therefore needs the streams and the index buffer attached again, even if
        // they are the same ones.
        const auto* declaration = static_cast<GLDeclaration*>(declaration_);
        const GLuint vertexArray = declaration->VertexArray();
        for (std::uint32_t stream = 0; stream < kMaxStreams; ++stream) {
            const Stream& bound = streams_[stream];
            const GLuint name = bound.buffer ? static_cast<GLVertexBuffer*>(bound.buffer)->Name() : 0;
            // Goes through all streams, so that an attachment left in this vertex array from
            // earlier use is replaced or cleared.
            glVertexArrayVertexBuffer(vertexArray, stream, name, bound.offset, static_cast<GLsizei>(bound.stride));
        }
        glVertexArrayElementBuffer(vertexArray, indices_ ? static_cast<GLIndexBuffer*>(indices_)->Name() : 0);
        glBindVertexArray(vertexArray);
        streamsDirty_ = false;
    }
    return OK;
}

// Runs after PrepareDraw has succeeded, so rejected draws are not counted. Nothing is sent again
// between the hook and the GL call, so any GL state the hook alters affects that draw.
void GLDevice::BeforeDraw(std::uint32_t primitiveCount) {
    ++counters_.draws;
    counters_.primitives += primitiveCount;
    if (drawHook_) drawHook_(this, false, drawHookUser_);
}

void GLDevice::AfterDraw() {
    if (drawHook_) drawHook_(this, true, drawHookUser_);
}

Result GLDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    // A draw with no primitives is an error, not a silent success. Stream 0 must have a buffer;
    // the other streams are not checked.
    if (!ValidType(type) || primitiveCount == 0 || !streams_[0].buffer) return ERR_INVALIDCALL;
    if (const Result result = PrepareDraw(false); result != OK) return result;
    BeforeDraw(primitiveCount);
    // GL counts vertices, not primitives: 10 triangles are 30 vertices as a list but 12 as a
    // strip.
    glDrawArrays(ModeOf(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(VertexCountOf(type, primitiveCount)));
    AfterDraw();
    return OK;
}

// The two unnamed arguments, the lowest index and the vertex count, are not used: this GL call
// takes no index range.
Result GLDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t, std::uint32_t,
                                      std::uint32_t startIndex, std::uint32_t primitiveCount) {
    if (!ValidType(type) || primitiveCount == 0 || !streams_[0].buffer) return ERR_INVALIDCALL;
    if (const Result result = PrepareDraw(true); result != OK) return result;
    BufferDesc desc;
    indices_->GetDesc(&desc);
    // Needed for the offset below, which GL takes in bytes although the caller counts in indices:
    // startIndex 6 is byte 12 with 16-bit indices and byte 24 with 32-bit ones.
    const std::uintptr_t indexBytes = desc.format == FMT_INDEX32 ? 4 : 2;
    BeforeDraw(primitiveCount);
    // GL adds baseVertex after reading an index: with a base of 100, index 5 fetches vertex 105.
    // The offset travels as a pointer because of the function's old signature; it is relative to
    // the bound index buffer.
    glDrawElementsBaseVertex(ModeOf(type), static_cast<GLsizei>(VertexCountOf(type, primitiveCount)),
                             indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(startIndex * indexBytes), baseVertex);
    AfterDraw();
    return OK;
}

Result GLDevice::DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                 std::uint32_t stride) {
    if (!ValidType(type) || primitiveCount == 0 || !vertices || stride == 0) return ERR_INVALIDCALL;
    // Unbinds stream 0, as the original platform does after a UP draw.
    SetStreamSource(0, nullptr, 0, 0);
    // Stream 0 has been unbound by now, so it stays so even if the draw is refused here.
    if (const Result result = PrepareDraw(false); result != OK) return result;
    const std::uint32_t count = VertexCountOf(type, primitiveCount);
    // The product is taken in 64 bits so that a large count times stride does not wrap. New
    // storage at each draw lets GL finish earlier draws from the old one.
    glNamedBufferData(streamBuffer_, static_cast<GLsizeiptr>(std::uint64_t{count} * stride), vertices, GL_STREAM_DRAW);
    // Must follow PrepareDraw, which may have just attached name 0 to stream 0 of this vertex
    // array.
    glVertexArrayVertexBuffer(static_cast<GLDeclaration*>(declaration_)->VertexArray(), 0, streamBuffer_, 0,
                              static_cast<GLsizei>(stride));
    BeforeDraw(primitiveCount);
    glDrawArrays(ModeOf(type), 0, static_cast<GLsizei>(count));
    AfterDraw();
    // The vertex array still points at the streaming buffer; without this the next ordinary draw
    // could read these vertices instead of its own.
    streamsDirty_ = true;
    return OK;
}

Result GLDevice::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                        std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                        const void* vertices, std::uint32_t stride) {
    if (!ValidType(type) || primitiveCount == 0 || !vertices || !indices || stride == 0 ||
        (indexFormat != FMT_INDEX16 && indexFormat != FMT_INDEX32)) {
        return ERR_INVALIDCALL;
    }
    SetStreamSource(0, nullptr, 0, 0);
    // The renderer's index buffer is dropped as well, since the vertex array is about to take the
    // streaming one.
    SetIndices(nullptr);
    // Passes false although the draw is indexed: the line above has cleared indices_, and true
    // would make PrepareDraw fail.
    if (const Result result = PrepareDraw(false); result != OK) return result;
    const std::uint32_t count = VertexCountOf(type, primitiveCount);
    const std::uint32_t indexBytes = indexFormat == FMT_INDEX32 ? 4 : 2;
    // Indices count from the start of the caller's array, so the vertices before minIndex are
    // copied too: minIndex 10 and vertexCount 20 upload 30 vertices.
    glNamedBufferData(streamBuffer_, static_cast<GLsizeiptr>(std::uint64_t{minIndex + vertexCount} * stride), vertices,
                      GL_STREAM_DRAW);
    glNamedBufferData(streamIndexBuffer_, static_cast<GLsizeiptr>(std::uint64_t{count} * indexBytes), indices,
                      GL_STREAM_DRAW);
    const GLuint vertexArray = static_cast<GLDeclaration*>(declaration_)->VertexArray();
    glVertexArrayVertexBuffer(vertexArray, 0, streamBuffer_, 0, static_cast<GLsizei>(stride));
    glVertexArrayElementBuffer(vertexArray, streamIndexBuffer_);
    BeforeDraw(primitiveCount);
    // The null pointer is offset 0 in the streaming index buffer. No base vertex is needed, as the
    // copy starts at vertex 0.
    glDrawElements(ModeOf(type), static_cast<GLsizei>(count), indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   nullptr);
    AfterDraw();
    // Both the vertex and the index attachment of the vertex array are now temporary, and the next
    // draw has to put the renderer's own back.
    streamsDirty_ = true;
    return OK;
}

// Clears are clipped to the viewport, to each rectangle and, when the
// scissor test is on, to the scissor; write masks do not apply.
Result GLDevice::Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                       std::uint32_t stencil) {
    // Rectangles and count must come together or not at all, and unknown flag bits are refused.
    // Depth and stencil can be cleared only if the target has them. All this is checked before GL
    // is touched.
    if ((count == 0) != (rects == nullptr) || flags == 0 || (flags & ~(clear::TARGET | clear::ZBUFFER | clear::STENCIL)) ||
        ((flags & clear::ZBUFFER) && !UsableDepth()) || ((flags & clear::STENCIL) && !TargetHasStencil()) || z < 0 ||
        z > 1) {
        return ERR_INVALIDCALL;
    }
    MakeCurrent();
    if (!BindTarget()) return ERR_INVALIDCALL;
    const GLuint framebuffer = FramebufferFor(renderTarget_, UsableDepth());
    if (flags & clear::TARGET) renderTarget_->MarkDrawn();
    const Viewport& v = states_.viewport;
    Rect area{static_cast<std::int32_t>(v.x), static_cast<std::int32_t>(v.y), static_cast<std::int32_t>(v.x + v.width),
              static_cast<std::int32_t>(v.y + v.height)};
    if (states_.RenderState(RS_SCISSORTESTENABLE)) {
        const Rect& s = states_.scissor;
        // Intersects by taking the larger left and top and the smaller right and bottom. The
        // result can be empty or inverted, which the loop below handles.
        area = Rect{std::max(area.left, s.left), std::max(area.top, s.top), std::min(area.right, s.right),
                    std::min(area.bottom, s.bottom)};
    }
    // GL clears obey the write masks and the scissor, so the masks are opened fully and the
    // scissor test is switched on to do the clipping.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glEnable(GL_SCISSOR_TEST);
    statesDirty_ = true;  // the masks and the scissor go back at the next draw
    const float colour[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                             (color >> 24) / 255.0f};
    const GLint stencilValue = static_cast<GLint>(stencil);
    // Without rectangles the loop runs once, over the whole area.
    const std::uint32_t pieces = count ? count : 1;
    for (std::uint32_t piece = 0; piece < pieces; ++piece) {
        Rect clip = area;
        if (count) {
            // With an area of 0, 0, 800, 600 and a rectangle of 700, 500, 900, 700 the clip is
            // 700, 500, 800, 600, which glScissor gets as 100 by 100 at 700, 500.
            clip = Rect{std::max(clip.left, rects[piece].left), std::max(clip.top, rects[piece].top),
                        std::min(clip.right, rects[piece].right), std::min(clip.bottom, rects[piece].bottom)};
        }
        // An inverted rectangle would give glScissor a negative size, which is a GL error and
        // would leave the previous box in force for the clear.
        if (clip.left >= clip.right || clip.top >= clip.bottom) continue;
        glScissor(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
        if (flags & clear::TARGET) glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, colour);
        if ((flags & clear::ZBUFFER) && (flags & clear::STENCIL)) {
            // Depth and stencil are cleared in one call when both are asked for, as they may share
            // one packed buffer.
            glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, z, stencilValue);
        } else if (flags & clear::ZBUFFER) {
            glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &z);
        } else if (flags & clear::STENCIL) {
            glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &stencilValue);
        }
    }
    return OK;
}

}  // namespace gfx::gl
