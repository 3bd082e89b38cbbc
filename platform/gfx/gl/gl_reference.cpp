/*
 * Draws a fixed workload of indexed triangles with plain GL calls into an offscreen colour texture
 * with a depth-stencil buffer; nothing is presented. ReferenceScene::Create makes a context for
 * the scene alone and returns the scene only once Build has succeeded. Build leaves the
 * framebuffer, vertex array and program pipeline bound in that context, and Draw and Finish count
 * on those bindings, so Build has to come first. Each of these methods makes the context current
 * again, because GL calls act on whichever context the thread has current.
 */
#include "platform/gfx/gl/gl_reference.h"

#include "platform/gfx/gl/gl_objects.h"

namespace gfx::gl {

namespace {

class RawScene final : public ReferenceScene {
public:
    explicit RawScene(std::unique_ptr<Context> context) : context_(std::move(context)) {}

    // Makes every GL object and all the state that does not change between draws. On failure it
    // returns false and frees nothing itself: the names made so far stay in the members for the
    // destructor.
    bool Build(std::uint32_t width, std::uint32_t height, const void* vertices, std::uint32_t vertexBytes,
               const std::uint16_t* indices, std::uint32_t indexCount, const char* vertexShader, const char* pixelShader) {
        context_->MakeCurrent();
        // Puts row 0 of the target at the top and takes clip depth as 0 to 1 instead of GL's
        // default -1 to 1.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glCreateTextures(GL_TEXTURE_2D, 1, &colour_);
        glTextureStorage2D(colour_, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glCreateRenderbuffers(1, &depth_);
        glNamedRenderbufferStorage(depth_, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glCreateFramebuffers(1, &framebuffer_);
        glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, colour_, 0);
        glNamedFramebufferRenderbuffer(framebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glCreateBuffers(1, &vertices_);
        glNamedBufferData(vertices_, vertexBytes, vertices, GL_STATIC_DRAW);
        glCreateBuffers(1, &indices_);
        glNamedBufferData(indices_, GLsizeiptr{indexCount} * 2, indices, GL_STATIC_DRAW);
        glCreateVertexArrays(1, &vertexArray_);
        glEnableVertexArrayAttrib(vertexArray_, 0);
        // All three attributes read binding 0. Position takes bytes 0 to 15, colour 16 to 19 and
        // the float pair 20 to 27, which gives the stride of 28 set below.
        glVertexArrayAttribFormat(vertexArray_, 0, 4, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vertexArray_, 0, 0);
        glEnableVertexArrayAttrib(vertexArray_, 4);
        glVertexArrayAttribFormat(vertexArray_, 4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
        glVertexArrayAttribBinding(vertexArray_, 4, 0);
        glEnableVertexArrayAttrib(vertexArray_, 8);
        glVertexArrayAttribFormat(vertexArray_, 8, 2, GL_FLOAT, GL_FALSE, 20);
        glVertexArrayAttribBinding(vertexArray_, 8, 0);
        glVertexArrayVertexBuffer(vertexArray_, 0, vertices_, 0, 28);
        glVertexArrayElementBuffer(vertexArray_, indices_);
        glBindVertexArray(vertexArray_);
        // This call compiles and links in one step and gives a separable program, as the pipeline
        // needs. Errors show only in the link status read below.
        vertexProgram_ = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &vertexShader);
        pixelProgram_ = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &pixelShader);
        GLint linked[2] = {};
        glGetProgramiv(vertexProgram_, GL_LINK_STATUS, &linked[0]);
        glGetProgramiv(pixelProgram_, GL_LINK_STATUS, &linked[1]);
        glCreateProgramPipelines(1, &pipeline_);
        glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vertexProgram_);
        glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, pixelProgram_);
        glBindProgramPipeline(pipeline_);
        const GLint constants = glGetUniformLocation(vertexProgram_, "qv_constants");
        // Scale in the first two values, offset in the last two: scaling x = 320 at width 640 and
        // adding the offset gives 320 * 2 / 640 - 1 = 0, the centre. The y scale is negative
        // because pixel rows grow downwards while clip y grows upwards.
        const float scale[4] = {2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), -1, 1};
        if (constants >= 0) glProgramUniform4fv(vertexProgram_, constants, 1, scale);
        glEnable(GL_DEPTH_TEST);
        glFrontFace(GL_CW);
        // Set once here; additive blending takes effect only in the draws that enable GL_BLEND.
        glBlendFunc(GL_ONE, GL_ONE);
        return linked[0] == GL_TRUE && linked[1] == GL_TRUE &&
               glCheckNamedFramebufferStatus(framebuffer_, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // Also runs after a Build that failed. Names never made are still 0, which the GL delete calls
    // ignore, and the context outlives this body because members are destroyed after it.
    ~RawScene() override {
        context_->MakeCurrent();
        glDeleteProgramPipelines(1, &pipeline_);
        glDeleteProgram(vertexProgram_);
        glDeleteProgram(pixelProgram_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteBuffers(1, &vertices_);
        glDeleteBuffers(1, &indices_);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &depth_);
        glDeleteTextures(1, &colour_);
    }

    // The depth function changes in pairs: draws 0 and 1 use GL_LEQUAL, 2 and 3 GL_ALWAYS. With
    // blending at period 2 and culling at period 3, the states repeat every 12 draws. The index
    // buffer must hold draws * trianglesPerDraw * 3 indices.
    void Draw(std::uint32_t draws, std::uint32_t trianglesPerDraw) override {
        context_->MakeCurrent();
        for (std::uint32_t draw = 0; draw < draws; ++draw) {
            if (draw & 1) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
            if (draw % 3 == 0) {
                glEnable(GL_CULL_FACE);
            } else {
                glDisable(GL_CULL_FACE);
            }
            glDepthFunc(draw & 2 ? GL_ALWAYS : GL_LEQUAL);
            // A byte offset into the bound element buffer, at 3 indices of 2 bytes per triangle:
            // draw 2 with 100 triangles starts at 2 * 100 * 3 * 2 = 1200.
            const std::uintptr_t first = std::uintptr_t{draw} * trianglesPerDraw * 3 * 2;
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(trianglesPerDraw * 3), GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(first), 0);
        }
    }

    void Finish() override {
        context_->MakeCurrent();
        const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // Polls with a zero timeout. The flush bit matters: without it the fence might sit
        // unsubmitted and the loop would not end.
        while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) {
        }
        glDeleteSync(fence);
    }

private:
    std::unique_ptr<Context> context_;
    GLuint colour_ = 0, depth_ = 0, framebuffer_ = 0, vertices_ = 0, indices_ = 0, vertexArray_ = 0;
    GLuint vertexProgram_ = 0, pixelProgram_ = 0, pipeline_ = 0;
};

}  // namespace

std::unique_ptr<ReferenceScene> ReferenceScene::Create(std::uint32_t width, std::uint32_t height, const void* vertices,
                                                       std::uint32_t vertexBytes, const std::uint16_t* indices,
                                                       std::uint32_t indexCount, const char* vertexShader,
                                                       const char* pixelShader) {
    std::unique_ptr<Context> context = Context::Create();
    if (!context) return nullptr;
    auto scene = std::make_unique<RawScene>(std::move(context));
    // A failed build destroys the scene here, and its destructor releases the GL objects and then
    // the context.
    if (!scene->Build(width, height, vertices, vertexBytes, indices, indexCount, vertexShader, pixelShader)) return nullptr;
    return scene;
}

}  // namespace gfx::gl
