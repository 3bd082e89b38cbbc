// The same draws written straight in GL, as the yardstick of the device's
// GL benchmark: indexed triangle lists with blend, cull and depth-function
// changes between draws, ending on a fence.
#pragma once

#include <cstdint>
#include <memory>

namespace gfx::gl {

class ReferenceScene {
public:
    // Vertices of 28 bytes (position float4, BGRA colour, float2), 16-bit
    // indices, shaders as GLSL 4.50 sources. Null without a GL 4.5 context.
    static std::unique_ptr<ReferenceScene> Create(std::uint32_t width, std::uint32_t height, const void* vertices,
                                                  std::uint32_t vertexBytes, const std::uint16_t* indices,
                                                  std::uint32_t indexCount, const char* vertexShader,
                                                  const char* pixelShader);
    virtual ~ReferenceScene() = default;
    // Draw d takes triangles [d x perDraw, (d + 1) x perDraw) with the states
    // of d: blending on odd draws, culling every third, depth less or equal
    // alternating with always.
    virtual void Draw(std::uint32_t draws, std::uint32_t trianglesPerDraw) = 0;
    // Fences the work and waits for it.
    virtual void Finish() = 0;
};

}  // namespace gfx::gl
