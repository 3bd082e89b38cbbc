#include <cstring>
#include <string>

#include "platform/gfx/gfx_attributes.h"
#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/gl/gl_device.h"

namespace gfx::gl {

template <class Interface>
GLChild<Interface>::GLChild(GLDevice* device) : device_(device) {
    device_->Track(this);
}

template <class Interface>
void GLChild<Interface>::FinalRelease() {
    device_->MakeCurrent();
    device_->Untrack(this);
    DropObject(this);
}

template class GLChild<ISurface>;
template class GLChild<ITexture>;
template class GLChild<IVertexBuffer>;
template class GLChild<IIndexBuffer>;
template class GLChild<IVertexDeclaration>;
template class GLChild<IVertexShader>;
template class GLChild<IPixelShader>;
template class GLChild<IQuery>;

// --- surfaces and textures ------------------------------------------------------

GLSurface::GLSurface(GLDevice* device, Kind kind, const SurfaceDesc& desc, GLTexture* container, std::uint32_t level)
    : GLChild(device), kind_(kind), desc_(desc), container_(container), level_(level) {
    if (kind != Kind::BackBuffer) memory_.resize(static_cast<std::size_t>(SurfaceBytes(desc.format, desc.width, desc.height)));
    if (container_) device_->Untrack(this);
}

std::uint32_t GLSurface::AddRef() { return container_ ? container_->AddRef() : GLChild::AddRef(); }
std::uint32_t GLSurface::Release() { return container_ ? container_->Release() : GLChild::Release(); }

Result GLSurface::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

Result GLSurface::GetDesc(SurfaceDesc* desc) {
    if (!desc) return ERR_INVALIDCALL;
    *desc = desc_;
    return OK;
}

Result GLSurface::LockRect(LockedRect* locked, const Rect* rect, std::uint32_t) {
    const bool lockable = kind_ == Kind::SystemMemory ||
                          (kind_ == Kind::TextureLevel && (desc_.pool != POOL_DEFAULT || (desc_.usage & usage::DYNAMIC)));
    if (!locked || locked_ || !lockable) return ERR_INVALIDCALL;
    const std::uint32_t pitch = SurfacePitch(desc_.format, desc_.width);
    std::uint64_t offset = 0;
    if (rect) {
        const bool blocks = IsBlockFormat(desc_.format);
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<std::int32_t>(desc_.width) ||
            rect->bottom > static_cast<std::int32_t>(desc_.height) || rect->left >= rect->right ||
            rect->top >= rect->bottom || (blocks && ((rect->left | rect->top) & 3))) {
            return ERR_INVALIDCALL;
        }
        const auto top = static_cast<std::uint32_t>(rect->top), left = static_cast<std::uint32_t>(rect->left);
        offset = std::uint64_t{blocks ? top / 4 : top} * pitch + std::uint64_t{blocks ? left / 4 : left} * FormatBytes(desc_.format);
    }
    locked_ = true;
    locked->pitch = static_cast<std::int32_t>(pitch);
    locked->bits = memory_.data() + offset;
    return OK;
}

Result GLSurface::UnlockRect() {
    if (!locked_) return ERR_INVALIDCALL;
    locked_ = false;
    if (container_) container_->Upload(level_);
    return OK;
}

void GLSurface::SetSize(std::uint32_t width, std::uint32_t height) {
    desc_.width = width;
    desc_.height = height;
}

GLTexture::GLTexture(GLDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                     std::uint32_t usage, Format format, Pool pool)
    : GLChild(device), format_(format), pool_(pool) {
    GLenum internal = GL_RGBA8;
    if (format == FMT_DXT1) internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    if (format == FMT_DXT3) internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    if (format == FMT_DXT5) internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    glCreateTextures(GL_TEXTURE_2D, 1, &name_);
    glTextureStorage2D(name_, static_cast<GLsizei>(levels), internal, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glTextureParameteri(name_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    if (format == FMT_X8R8G8B8) glTextureParameteri(name_, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    for (std::uint32_t level = 0; level < levels; ++level) {
        SurfaceDesc desc;
        desc.format = format;
        desc.usage = usage;
        desc.pool = pool;
        desc.width = MipSide(width, level);
        desc.height = MipSide(height, level);
        levels_.push_back(std::make_unique<GLSurface>(device, GLSurface::Kind::TextureLevel, desc, this, level));
    }
}

GLTexture::~GLTexture() { glDeleteTextures(1, &name_); }

Result GLTexture::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return OK;
}

void GLTexture::GenerateMipSubLevels() {
    device_->MakeCurrent();
    glGenerateTextureMipmap(name_);
}

Result GLTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) {
    return level < levels_.size() ? levels_[level]->GetDesc(desc) : ERR_INVALIDCALL;
}

Result GLTexture::GetSurfaceLevel(std::uint32_t level, ISurface** surface) {
    if (level >= levels_.size() || !surface) return ERR_INVALIDCALL;
    AddRef();
    *surface = levels_[level].get();
    return OK;
}

Result GLTexture::LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) {
    return level < levels_.size() ? levels_[level]->LockRect(locked, rect, flags) : ERR_INVALIDCALL;
}

Result GLTexture::UnlockRect(std::uint32_t level) {
    return level < levels_.size() ? levels_[level]->UnlockRect() : ERR_INVALIDCALL;
}

void GLTexture::Upload(std::uint32_t level) {
    device_->MakeCurrent();
    GLSurface& surface = *levels_[level];
    const SurfaceDesc& desc = surface.Desc();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (IsBlockFormat(format_)) {
        const GLenum internal = format_ == FMT_DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                : format_ == FMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                      : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        glCompressedTextureSubImage2D(name_, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(desc.width),
                                      static_cast<GLsizei>(desc.height), internal,
                                      static_cast<GLsizei>(surface.Memory().size()), surface.Memory().data());
    } else {
        glTextureSubImage2D(name_, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(desc.width),
                            static_cast<GLsizei>(desc.height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface.Memory().data());
    }
}

// --- buffers ----------------------------------------------------------------------

template <class Interface, ResourceType kType>
GLBuffer<Interface, kType>::GLBuffer(GLDevice* device, const BufferDesc& desc) : GLChild<Interface>(device), desc_(desc) {
    shadow_.resize(desc.size);
    glCreateBuffers(1, &name_);
    glNamedBufferData(name_, desc.size, nullptr, (desc.usage & usage::DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

template <class Interface, ResourceType kType>
GLBuffer<Interface, kType>::~GLBuffer() {
    glDeleteBuffers(1, &name_);
}

template <class Interface, ResourceType kType>
Result GLBuffer<Interface, kType>::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    this->device_->AddRef();
    *device = this->device_;
    return OK;
}

template <class Interface, ResourceType kType>
Result GLBuffer<Interface, kType>::Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) {
    const std::uint64_t end = size == 0 ? desc_.size : std::uint64_t{offset} + size;
    if (!data || locked_ || offset > desc_.size || end > desc_.size) return ERR_INVALIDCALL;
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = static_cast<std::uint32_t>(end - offset);
    lockFlags_ = flags;
    *data = shadow_.data() + offset;
    return OK;
}

// The locked range goes up at Unlock; a discard first orphans the storage so
// draws still reading the old contents keep them.
template <class Interface, ResourceType kType>
Result GLBuffer<Interface, kType>::Unlock() {
    if (!locked_) return ERR_INVALIDCALL;
    locked_ = false;
    this->device_->MakeCurrent();
    if ((lockFlags_ & lock::DISCARD) && (desc_.usage & usage::DYNAMIC)) {
        glInvalidateBufferData(name_);
    }
    if (lockSize_) glNamedBufferSubData(name_, lockOffset_, lockSize_, shadow_.data() + lockOffset_);
    return OK;
}

template class GLBuffer<IVertexBuffer, RTYPE_VERTEXBUFFER>;
template class GLBuffer<IIndexBuffer, RTYPE_INDEXBUFFER>;

// --- declarations, shaders, queries ----------------------------------------------------

GLDeclaration::GLDeclaration(GLDevice* device, std::vector<VertexElement> elements)
    : GLChild(device), elements_(std::move(elements)) {
    glCreateVertexArrays(1, &vertexArray_);
    for (const VertexElement& element : elements_) {
        if (IsDeclEnd(element)) break;
        const std::int32_t location = AttributeLocation(element.usage, element.usageIndex);
        if (location < 0) continue;
        const auto index = static_cast<GLuint>(location);
        glEnableVertexArrayAttrib(vertexArray_, index);
        glVertexArrayAttribBinding(vertexArray_, index, element.stream);
        const GLuint offset = element.offset;
        switch (element.type) {
            case DECLTYPE_FLOAT1: case DECLTYPE_FLOAT2: case DECLTYPE_FLOAT3: case DECLTYPE_FLOAT4:
                glVertexArrayAttribFormat(vertexArray_, index, element.type + 1, GL_FLOAT, GL_FALSE, offset);
                break;
            case DECLTYPE_D3DCOLOR: glVertexArrayAttribFormat(vertexArray_, index, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset); break;
            case DECLTYPE_UBYTE4: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_UNSIGNED_BYTE, GL_FALSE, offset); break;
            case DECLTYPE_UBYTE4N: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_UNSIGNED_BYTE, GL_TRUE, offset); break;
            case DECLTYPE_SHORT2: glVertexArrayAttribFormat(vertexArray_, index, 2, GL_SHORT, GL_FALSE, offset); break;
            case DECLTYPE_SHORT4: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_SHORT, GL_FALSE, offset); break;
            case DECLTYPE_SHORT2N: glVertexArrayAttribFormat(vertexArray_, index, 2, GL_SHORT, GL_TRUE, offset); break;
            case DECLTYPE_SHORT4N: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_SHORT, GL_TRUE, offset); break;
            case DECLTYPE_USHORT2N: glVertexArrayAttribFormat(vertexArray_, index, 2, GL_UNSIGNED_SHORT, GL_TRUE, offset); break;
            case DECLTYPE_USHORT4N: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_UNSIGNED_SHORT, GL_TRUE, offset); break;
            case DECLTYPE_FLOAT16_2: glVertexArrayAttribFormat(vertexArray_, index, 2, GL_HALF_FLOAT, GL_FALSE, offset); break;
            case DECLTYPE_FLOAT16_4: glVertexArrayAttribFormat(vertexArray_, index, 4, GL_HALF_FLOAT, GL_FALSE, offset); break;
            default: break;
        }
    }
}

GLDeclaration::~GLDeclaration() { glDeleteVertexArrays(1, &vertexArray_); }

Result GLDeclaration::GetDeclaration(VertexElement* elements, std::uint32_t* count) {
    if (!count) return ERR_INVALIDCALL;
    if (elements) std::memcpy(elements, elements_.data(), elements_.size() * sizeof(VertexElement));
    *count = static_cast<std::uint32_t>(elements_.size());
    return OK;
}

namespace {

// D3D9 puts pixel centres on whole coordinates, GL half a pixel further:
// every vertex moves by half a pixel of the viewport (the device sets
// qv_pixelOffset to 1/width, 1/height), and positions are invariant so that
// passes drawn with an equal depth test match.
std::string WithVertexEpilogue(const std::string& source) {
    const std::size_t main = source.find("void main");
    if (main == std::string::npos) return source;
    std::string text = source;
    text.replace(main, 9, "void qv_userMain");
    const std::size_t block = text.find("out gl_PerVertex");
    if (block != std::string::npos) {
        const std::size_t member = text.find("vec4 gl_Position;", block);
        if (member != std::string::npos) text.insert(member, "invariant ");
    } else {
        const std::size_t version = text.find("#version");
        std::size_t afterVersion = 0;
        if (version != std::string::npos) {
            afterVersion = text.find('\n', version);
            afterVersion = afterVersion == std::string::npos ? text.size() : afterVersion + 1;
        }
        text.insert(afterVersion, "out gl_PerVertex { invariant vec4 gl_Position; float gl_PointSize; float gl_ClipDistance[]; };\n");
    }
    text += "\nuniform vec2 qv_pixelOffset;\n"
            "void main() {\n"
            "    qv_userMain();\n"
            "    gl_Position.xy += vec2(qv_pixelOffset.x, -qv_pixelOffset.y) * gl_Position.w;\n"
            "}\n";
    return text;
}

GLuint BuildProgram(GLenum stage, const std::string& source) {
    const char* const text = source.c_str();
    const GLuint program = glCreateShaderProgramv(stage, 1, &text);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

Result GLDevice::CreateVertexShader(const void* code, std::uint32_t size, IVertexShader** shader) {
    if (shader) *shader = nullptr;
    if (!code || !size || !shader) return ERR_INVALIDCALL;
    MakeCurrent();
    const GLuint program = BuildProgram(GL_VERTEX_SHADER, WithVertexEpilogue(std::string(static_cast<const char*>(code), size)));
    if (!program) return ERR_INVALIDCALL;
    *shader = MakeHeld<GLVertexShader>(this, program);
    return OK;
}

Result GLDevice::CreatePixelShader(const void* code, std::uint32_t size, IPixelShader** shader) {
    if (shader) *shader = nullptr;
    if (!code || !size || !shader) return ERR_INVALIDCALL;
    MakeCurrent();
    const GLuint program = BuildProgram(GL_FRAGMENT_SHADER, std::string(static_cast<const char*>(code), size));
    if (!program) return ERR_INVALIDCALL;
    *shader = MakeHeld<GLPixelShader>(this, program);
    return OK;
}

GLQuery::~GLQuery() {
    if (fence_) glDeleteSync(fence_);
}

Result GLQuery::Issue(std::uint32_t flags) {
    if (!(flags & issue::END)) return OK;
    device_->MakeCurrent();
    if (fence_) glDeleteSync(fence_);
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return OK;
}

Result GLQuery::GetData(void* data, std::uint32_t size, std::uint32_t flags) {
    if (size && (!data || size < 4)) return ERR_INVALIDCALL;
    if (fence_) {
        device_->MakeCurrent();
        const GLenum state = glClientWaitSync(fence_, (flags & GETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (state == GL_TIMEOUT_EXPIRED) return S_NOTDONE;
        if (state == GL_WAIT_FAILED) return ERR_DEVICELOST;
        glDeleteSync(fence_);
        fence_ = nullptr;
    }
    if (data) {
        const std::uint32_t done = 1;
        std::memcpy(data, &done, 4);
    }
    return OK;
}

}  // namespace gfx::gl
