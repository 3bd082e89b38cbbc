/*
 * Clears and draws through the graphics device, reads the target back and compares single pixels
 * with values worked out on the CPU. Most tests follow one path: set states and bindings, clear to
 * a known colour, set the pixel mapping with UsePixelsOf, draw between BeginScene and EndScene,
 * then call ReadPixels. The pixels come back as A8R8G8B8 words, row by row from the top left,
 * kWidth to a row. The device, its shaders and its vertex declaration belong to the base fixture,
 * so a test that resets the device or binds its own objects has to put things right again. The
 * texture tests take their expected values from the project's own decoder and converter, or from
 * small decode functions here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "render/image/dxt_decode.h"
#include "render/image/dxt_encode.h"
#include "render/image/pixel_convert.h"
#include "render/image/pixel_format.h"
#include "support/device_contract.h"
#include "support/dxt_test_util.h"
#include "support/gl_test_util.h"

namespace {

using namespace gfx;
// Adds a textured draw to the device fixture for the tests that compare whole textures. The
// texture must be unlocked first and its side must fit the target.
class GLPixels : public gl_test::GLDevice {
protected:
    // The texture drawn point-sampled over the top-left side x side pixels.
    std::vector<std::uint32_t> DrawnTexels(ITexture* texture, std::uint32_t side) {
        // The texture is still bound to stage 0 on return, so callers unbind it before they
        // release it.
        device_->SetTexture(0, texture);
        // The clear below touches only the colour target. With the depth test off, depths left by
        // an earlier draw can't reject the quad.
        device_->SetRenderState(RS_ZENABLE, 0);
        // EXPECT is used here because the ASSERT macros return without a value and so only compile
        // in functions returning void.
        EXPECT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0, 1, 0), OK);
        UsePixelsOf(kWidth, kHeight, true);
        EXPECT_EQ(device_->BeginScene(), OK);
        // Pixel centres sit on whole coordinates, so the quad reaches half a pixel past the first
        // and last one: side 16 spans -0.5 to 15.5 and covers pixels 0 to 15.
        const float far = static_cast<float>(side) - 0.5f;
        DrawQuad(-0.5f, -0.5f, far, far, 0);
        EXPECT_EQ(device_->EndScene(), OK);
        return ReadPixels();
    }
};

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kWidth = gl_test::GLDevice::kWidth;

// No bounds check: x must be below kWidth, or the index runs on into the next row.
std::uint32_t At(const std::vector<std::uint32_t>& pixels, std::uint32_t x, std::uint32_t y) { return pixels[y * kWidth + x]; }

// Pixels inside [left, right) x [top, bottom) are inside, the rest outside.
void ExpectRegion(const std::vector<std::uint32_t>& pixels, const Rect& region, std::uint32_t inside, std::uint32_t outside,
                  const char* name) {
    for (std::uint32_t y = 0; y < GLPixels::kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // The rectangle's edges are signed, so the coordinates are cast to avoid a mixed
            // comparison in which a negative edge would turn into a huge unsigned number.
            const bool in = static_cast<std::int32_t>(x) >= region.left && static_cast<std::int32_t>(x) < region.right &&
                            static_cast<std::int32_t>(y) >= region.top && static_cast<std::int32_t>(y) < region.bottom;
            // The ASSERT leaves only this function at the first wrong pixel. The calling test goes
            // on with its next case, which is why the message carries the case name.
            ASSERT_EQ(At(pixels, x, y), in ? inside : outside) << name << " at " << x << "," << y;
        }
    }
}

TEST_F(GLPixels, ClearWritesTheColourBytes) {
    // Each channel has a different value, so any swap of two channels shows in the bytes below.
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET | clear::ZBUFFER | clear::STENCIL, 0x80402010u, 1, 0), OK);
    const std::vector<std::uint32_t> pixels = ReadPixels();
    std::uint8_t bytes[4];
    // Copying the word out shows its order in memory, which on a little-endian host puts the
    // lowest byte, blue, first.
    std::memcpy(bytes, &pixels[0], 4);
    EXPECT_EQ(bytes[0], 0x10);  // blue first in memory, as A8R8G8B8
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x40);
    EXPECT_EQ(bytes[3], 0x80);
    // The opposite corner shows that the clear reached the whole target and not just its first
    // pixel.
    EXPECT_EQ(At(pixels, kWidth - 1, GLPixels::kHeight - 1), 0x80402010u);
}

// One clear with its clip settings. The viewport is given as x, y, width, height and depth range,
// the rectangles as left, top, right, bottom, so viewport {4, 2, 8, 6} covers the rectangle {4, 2,
// 12, 8}.
struct ClipCase {
    const char* name;
    Viewport viewport;
    bool scissor;
    Rect scissorRect;
    std::uint32_t rectCount;
    Rect rect;
    Rect expected;
};

// Rows count from the top; clears keep to the viewport, their rectangles and
// the scissor when it is on.
TEST_F(GLPixels, ClearsAreClippedFromTheTopLeft) {
    // The expected region is the overlap of all active limits. In the last case the viewport spans
    // 2 to 22 both ways, the rectangle 10 to 30 by 0 to 5 and the scissor 0 to 12 by 3 to 24,
    // which leaves 10 to 12 by 3 to 5.
    const ClipCase cases[] = {
        {"viewport", {4, 2, 8, 6, 0, 1}, false, {}, 0, {}, {4, 2, 12, 8}},
        {"scissor on", {0, 0, 32, 24, 0, 1}, true, {1, 1, 3, 5}, 0, {}, {1, 1, 3, 5}},
        {"scissor off is ignored", {0, 0, 32, 24, 0, 1}, false, {1, 1, 3, 5}, 0, {}, {0, 0, 32, 24}},
        {"rect inside the viewport", {2, 2, 20, 20, 0, 1}, false, {}, 1, {10, 0, 30, 4}, {10, 2, 22, 4}},
        {"rect, viewport and scissor", {2, 2, 20, 20, 0, 1}, true, {0, 3, 12, 24}, 1, {10, 0, 30, 5}, {10, 3, 12, 5}},
    };
    for (const ClipCase& c : cases) {
        // The scissor goes off and the viewport back to full size before the black clear.
        // Otherwise the previous case's limits would clip it too and leave some of that case's red
        // on the target.
        ASSERT_EQ(device_->SetRenderState(RS_SCISSORTESTENABLE, 0), OK);
        const Viewport full{0, 0, kWidth, GLPixels::kHeight, 0, 1};
        ASSERT_EQ(device_->SetViewport(&full), OK);
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kBlack, 1, 0), OK);
        ASSERT_EQ(device_->SetViewport(&c.viewport), OK);
        ASSERT_EQ(device_->SetScissorRect(&c.scissorRect), OK);
        ASSERT_EQ(device_->SetRenderState(RS_SCISSORTESTENABLE, c.scissor ? 1 : 0), OK);
        // A count of zero goes with a null pointer and means a clear without rectangles, limited
        // by viewport and scissor alone.
        ASSERT_EQ(device_->Clear(c.rectCount, c.rectCount ? &c.rect : nullptr, clear::TARGET, kRed, 1, 0), OK);
        ExpectRegion(ReadPixels(), c.expected, kRed, kBlack, c.name);
    }
}

// A quad from (x - 0.5, y - 0.5) to (x + 0.5, y + 0.5) covers exactly pixel
// (x, y) of its viewport, as pixel centres sit on whole coordinates.
TEST_F(GLPixels, PixelQuadsCoverExactlyTheirPixel) {
    // The second viewport is offset by different amounts in x and y and does not reach the
    // target's edges, so a wrong origin or a row count taken from the bottom moves the pixel.
    const Viewport viewports[] = {{0, 0, kWidth, GLPixels::kHeight, 0, 1}, {5, 3, 21, 17, 0, 1}};
    const std::uint32_t points[][2] = {{0, 0}, {7, 4}, {13, 9}};
    ASSERT_EQ(device_->SetRenderState(RS_ZENABLE, 0), OK);
    for (const Viewport& viewport : viewports) {
        for (const auto& point : points) {
            const Viewport full{0, 0, kWidth, GLPixels::kHeight, 0, 1};
            // Clears keep to the viewport, so the full one is needed to blacken everything before
            // the smaller one is set.
            ASSERT_EQ(device_->SetViewport(&full), OK);
            ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kBlack, 1, 0), OK);
            ASSERT_EQ(device_->SetViewport(&viewport), OK);
            // Quad positions count from the viewport's corner, so the mapping takes the viewport's
            // size and not the target's.
            UsePixelsOf(viewport.width, viewport.height, false);
            ASSERT_EQ(device_->BeginScene(), OK);
            const float x = static_cast<float>(point[0]), y = static_cast<float>(point[1]);
            DrawQuad(x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f, kGreen);
            ASSERT_EQ(device_->EndScene(), OK);
            // Back to target coordinates for the check: point (7, 4) in the viewport at (5, 3) is
            // pixel (12, 7).
            const std::int32_t px = static_cast<std::int32_t>(viewport.x + point[0]);
            const std::int32_t py = static_cast<std::int32_t>(viewport.y + point[1]);
            ExpectRegion(ReadPixels(), Rect{px, py, px + 1, py + 1}, kGreen, kBlack, "pixel quad");
        }
    }
}

// Point-sampled texels land one to one on the pixels of a quad over them;
// X8R8G8B8 samples with alpha 1 whatever its fourth byte holds.
TEST_F(GLPixels, TexelsMapToPixels) {
    for (const Format format : {FMT_A8R8G8B8, FMT_X8R8G8B8}) {
        ITexture* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, format, POOL_MANAGED, &texture), OK);
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), OK);
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                // Each texel encodes its own position, so a shifted or flipped image can't match.
                // At x 3, y 2 the red is 180 and the green 120, giving 0x40B47811, and 180 is the
                // largest value, so no channel spills into the next.
                const std::uint32_t texel = 0x40000000u | (x * 60) << 16 | (y * 60) << 8 | 0x11;
                // Rows are addressed by the pitch from the lock, as a row may take more bytes than
                // its four texels.
                std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * static_cast<std::uint32_t>(locked.pitch) + x * 4,
                            &texel, 4);
            }
        }
        ASSERT_EQ(texture->UnlockRect(0), OK);
        device_->SetTexture(0, texture);
        device_->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
        device_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
        device_->SetRenderState(RS_ZENABLE, 0);
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kBlack, 1, 0), OK);
        UsePixelsOf(kWidth, GLPixels::kHeight, true);
        ASSERT_EQ(device_->BeginScene(), OK);
        // The edges lie halfway between pixel centres: 1.5 to 5.5 covers columns 2 to 5, and 2.5
        // to 6.5 covers rows 3 to 6.
        DrawQuad(1.5f, 2.5f, 5.5f, 6.5f, 0);
        ASSERT_EQ(device_->EndScene(), OK);
        const std::vector<std::uint32_t> pixels = ReadPixels();
        // The stored fourth byte is 0x40 for both formats, so a sampler that read it for X8R8G8B8
        // would show here.
        const std::uint32_t alpha = format == FMT_X8R8G8B8 ? 0xFF000000u : 0x40000000u;
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(At(pixels, 2 + x, 3 + y), alpha | (x * 60) << 16 | (y * 60) << 8 | 0x11) << format << " " << x << "," << y;
            }
        }
        // The columns just left and right of the quad must still hold the clear colour, which
        // rules out a quad one pixel too wide.
        EXPECT_EQ(At(pixels, 1, 3), kBlack);
        EXPECT_EQ(At(pixels, 6, 3), kBlack);
        device_->SetTexture(0, nullptr);
        texture->Release();
    }
}

struct CullCase {
    std::uint32_t mode;
    bool clockwiseOnScreen;
    bool drawn;
};

TEST_F(GLPixels, CullModesFollowTheWindingOnScreen) {
    // The mode names the winding that is dropped: CULL_CCW keeps clockwise triangles and CULL_CW
    // keeps the others. Each mode is tried with both windings, so a backend that never culls fails
    // as well.
    const CullCase cases[] = {
        {CULL_CCW, true, true}, {CULL_CCW, false, false}, {CULL_CW, true, false},
        {CULL_CW, false, true}, {CULL_NONE, true, true},  {CULL_NONE, false, true},
    };
    device_->SetRenderState(RS_ZENABLE, 0);
    for (const CullCase& c : cases) {
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kBlack, 1, 0), OK);
        ASSERT_EQ(device_->SetRenderState(RS_CULLMODE, c.mode), OK);
        // Top left, top right, bottom left: clockwise with y running down.
        gl_test::Vertex vertices[3] = {{0, 0, 0, 1, kGreen, 0, 0}, {32, 0, 0, 1, kGreen, 0, 0}, {0, 24, 0, 1, kGreen, 0, 0}};
        // Swapping two corners reverses the winding but covers the same area, so culling alone
        // decides the result.
        if (!c.clockwiseOnScreen) std::swap(vertices[1], vertices[2]);
        ASSERT_EQ(device_->BeginScene(), OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, vertices, sizeof(gl_test::Vertex)), OK);
        ASSERT_EQ(device_->EndScene(), OK);
        // Pixel (2, 2) lies well inside the triangle, near its right angle and away from the
        // edges.
        EXPECT_EQ(At(ReadPixels(), 2, 2), c.drawn ? kGreen : kBlack)
            << "cull " << c.mode << (c.clockwiseOnScreen ? " clockwise" : " counter-clockwise");
    }
}

// One draw on top of a cleared target. The states are applied over the device's defaults, so an
// empty list tests the defaults themselves.
struct StateCase {
    const char* name;
    std::vector<std::pair<RenderState, std::uint32_t>> states;
    std::uint32_t clearColour;
    float clearZ;
    std::uint32_t clearStencil;
    std::uint32_t drawColour;
    float drawZ;
    std::uint32_t expected;
};

// Render states are 32-bit integers, and a float state such as the depth bias travels as its bit
// pattern: 0.5f is passed as 0x3F000000, where a plain conversion would give 0.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST_F(GLPixels, StatesMapToTheirEffect) {
    // The numbers are picked so that ignoring the state changes the pixel. The red mask puts white
    // over 0xFF102030 and changes only 0x10 to 0xFF. Adding 0xFF100000 and 0xFF200010 gives
    // 0xFF300010, with alpha held at 0xFF. Source alpha 0 leaves the target as it was. The bias
    // moves depth 0.25 to 0.75, behind the cleared 0.6. In the two-sided case only the
    // counter-clockwise function would let the draw through, so black proves the clockwise side
    // used the other one.
    const StateCase cases[] = {
        {"z less-equal passes nearer", {}, kBlack, 0.5f, 0, kGreen, 0.25f, kGreen},
        {"z less-equal fails farther", {}, kBlack, 0.5f, 0, kGreen, 0.75f, kBlack},
        {"z greater", {{RS_ZFUNC, CMP_GREATER}}, kBlack, 0.5f, 0, kGreen, 0.75f, kGreen},
        {"z off", {{RS_ZENABLE, 0}}, kBlack, 0.0f, 0, kGreen, 0.75f, kGreen},
        {"z write off keeps the depth",
         {{RS_ZWRITEENABLE, 0}}, kBlack, 0.5f, 0, kGreen, 0.25f, kGreen},
        {"colour mask red only", {{RS_COLORWRITEENABLE, 1}}, 0xFF102030u, 1, 0, 0xFFFFFFFFu, 0.5f, 0xFFFF2030u},
        {"blend one one adds",
         {{RS_ALPHABLENDENABLE, 1}, {RS_SRCBLEND, BLEND_ONE}, {RS_DESTBLEND, BLEND_ONE}}, 0xFF100000u, 1, 0, 0xFF200010u,
         0.5f, 0xFF300010u},
        {"blend source alpha",
         {{RS_ALPHABLENDENABLE, 1}, {RS_SRCBLEND, BLEND_SRCALPHA}, {RS_DESTBLEND, BLEND_INVSRCALPHA}}, 0xFF000000u, 1, 0,
         0x00FF0000u, 0.5f, 0xFF000000u},
        {"stencil equal passes",
         {{RS_STENCILENABLE, 1}, {RS_STENCILFUNC, CMP_EQUAL}, {RS_STENCILREF, 3}}, kBlack, 1, 3, kGreen, 0.5f, kGreen},
        {"stencil equal fails",
         {{RS_STENCILENABLE, 1}, {RS_STENCILFUNC, CMP_EQUAL}, {RS_STENCILREF, 2}}, kBlack, 1, 3, kGreen, 0.5f, kBlack},
        {"two-sided: the clockwise side uses the front state",
         {{RS_CULLMODE, CULL_NONE}, {RS_STENCILENABLE, 1}, {RS_TWOSIDEDSTENCILMODE, 1}, {RS_STENCILFUNC, CMP_NEVER},
          {RS_CCW_STENCILFUNC, CMP_ALWAYS}},
         kBlack, 1, 0, kGreen, 0.5f, kBlack},
        {"depth bias pushes behind",
         {{RS_DEPTHBIAS, Bits(0.5f)}}, kBlack, 0.6f, 0, kGreen, 0.25f, kBlack},
        {"fill mode point draws no interior", {{RS_FILLMODE, FILL_POINT}}, kBlack, 1, 0, kGreen, 0.5f, kBlack},
    };
    for (const StateCase& c : cases) {
        PresentParameters parameters;
        parameters.backBufferWidth = kWidth;
        parameters.backBufferHeight = GLPixels::kHeight;
        parameters.backBufferFormat = FMT_A8R8G8B8;
        parameters.windowed = true;
        parameters.enableAutoDepthStencil = true;
        parameters.autoDepthStencilFormat = FMT_D24S8;
        ASSERT_EQ(device_->Reset(&parameters), OK);  // back to the default states
        // The shaders, the vertex declaration and the pixel mapping are set again after each
        // reset, as the draw can't count on bindings made before it.
        device_->SetVertexShader(vertexShader_);
        device_->SetPixelShader(pixelShader_);
        device_->SetVertexDeclaration(declaration_);
        UsePixelsOf(kWidth, GLPixels::kHeight, false);
        // The clear comes before the case's states, so that a colour mask or a depth write switch
        // under test can't affect the starting contents.
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET | clear::ZBUFFER | clear::STENCIL, c.clearColour, c.clearZ,
                                 c.clearStencil),
                  OK);
        // Each state is also read back, so a value the device accepts but does not keep fails here
        // and not only through the pixel.
        for (const auto& [state, value] : c.states) {
            ASSERT_EQ(device_->SetRenderState(state, value), OK) << c.name;
            std::uint32_t back = 0;
            ASSERT_EQ(device_->GetRenderState(state, &back), OK);
            ASSERT_EQ(back, value) << c.name;
        }
        ASSERT_EQ(device_->BeginScene(), OK);
        DrawQuad(4, 4, 12, 12, c.drawColour, c.drawZ);
        ASSERT_EQ(device_->EndScene(), OK);
        // Pixel (8, 8) is the middle of the quad from 4 to 12, far from its corners, which is why
        // point fill leaves it black.
        EXPECT_EQ(At(ReadPixels(), 8, 8), c.expected) << c.name;
    }
}

TEST_F(GLPixels, FencesReportCompletion) {
    IQuery* query = nullptr;
    ASSERT_EQ(device_->CreateQuery(QUERYTYPE_EVENT, &query), OK);
    std::uint32_t done = 0;
    // An event query that was never issued already reports success, unlike the occlusion query at
    // the end of this test, which returns an error in the same situation.
    EXPECT_EQ(query->GetData(&done, 4, GETDATA_FLUSH), OK);
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kRed, 1, 0), OK);
    ASSERT_EQ(query->Issue(issue::END), OK);
    // Starting at S_NOTDONE makes the loop poll at least once. The limit on polls turns a fence
    // that never completes into a failed test and not a hang.
    Result result = S_NOTDONE;
    for (int poll = 0; poll < 10000000 && result == S_NOTDONE; ++poll) result = query->GetData(&done, 4, GETDATA_FLUSH);
    EXPECT_EQ(result, OK);
    EXPECT_EQ(done, 1u);
    query->Release();
    IQuery* occlusion = nullptr;
    ASSERT_EQ(device_->CreateQuery(QUERYTYPE_OCCLUSION, &occlusion), OK);
    EXPECT_EQ(occlusion->GetData(&done, 4, GETDATA_FLUSH), ERR_INVALIDCALL) << "never issued";
    occlusion->Release();
}

TEST_F(GLPixels, ReferencesFollowGetAndBindingRules) { gfx_test::ExpectReferenceRules(device_, shell_); }

TEST_F(GLPixels, InvalidCallsKeepStatesBindingsAndCounts) { gfx_test::ExpectInvalidCallsChangeNothing(device_); }

TEST_F(GLPixels, ResetIsRefusedWhileADefaultPoolBufferLives) {
    IVertexBuffer* ring = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(4096, usage::DYNAMIC | usage::WRITEONLY, 0, POOL_DEFAULT, &ring), OK);
    PresentParameters parameters;
    parameters.backBufferWidth = 16;
    parameters.backBufferHeight = 16;
    parameters.backBufferFormat = FMT_A8R8G8B8;
    parameters.windowed = true;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = FMT_D24S8;
    // The same parameters are refused here and accepted after the release below, so the living
    // buffer is the only difference between the two results.
    EXPECT_EQ(device_->Reset(&parameters), ERR_INVALIDCALL);
    ring->Release();
    EXPECT_EQ(device_->Reset(&parameters), OK);
    Viewport viewport;
    device_->GetViewport(&viewport);
    // A successful reset also moves the viewport to the new back buffer size, although no viewport
    // was set here.
    EXPECT_EQ(viewport.width, 16u);
    // Put the size back for the fixture's readback.
    parameters.backBufferWidth = kWidth;
    parameters.backBufferHeight = GLPixels::kHeight;
    EXPECT_EQ(device_->Reset(&parameters), OK);
}

TEST_F(GLPixels, IndexedDrawsFromManagedAndDynamicBuffers) {
    IVertexBuffer* vertices = nullptr;
    IIndexBuffer* indices = nullptr;
    // Room for two quads, of which only the second can be seen. The index buffer of 12 bytes holds
    // six 16-bit indices.
    ASSERT_EQ(device_->CreateVertexBuffer(8 * sizeof(gl_test::Vertex), usage::WRITEONLY, 0, POOL_MANAGED, &vertices), OK);
    ASSERT_EQ(device_->CreateIndexBuffer(12, usage::DYNAMIC | usage::WRITEONLY, FMT_INDEX16, POOL_DEFAULT, &indices), OK);
    void* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), OK);
    // The first four vertices all sit at the origin and span no area. If the base vertex were
    // ignored, the draw would use these and leave the target black.
    const gl_test::Vertex quad[8] = {{0, 0, 0, 1, 0, 0, 0},       {0, 0, 0, 1, 0, 0, 0},
                                     {0, 0, 0, 1, 0, 0, 0},       {0, 0, 0, 1, 0, 0, 0},
                                     {10, 10, 0, 1, kRed, 0, 0},  {20, 10, 0, 1, kRed, 0, 0},
                                     {10, 20, 0, 1, kRed, 0, 0},  {20, 20, 0, 1, kRed, 0, 0}};
    std::memcpy(data, quad, sizeof(quad));
    ASSERT_EQ(vertices->Unlock(), OK);
    ASSERT_EQ(indices->Lock(0, 0, &data, lock::DISCARD), OK);
    // Two triangles that share the edge between corners 1 and 2. Both run clockwise on screen, so
    // they are kept or culled together.
    const std::uint16_t list[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, list, sizeof(list));
    ASSERT_EQ(indices->Unlock(), OK);
    device_->SetStreamSource(0, vertices, 0, sizeof(gl_test::Vertex));
    device_->SetIndices(indices);
    device_->SetRenderState(RS_ZENABLE, 0);
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, kBlack, 1, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    // The base vertex 4 is added to each index, so indices 0 to 3 fetch vertices 4 to 7. The last
    // two arguments are the first index and the number of triangles.
    ASSERT_EQ(device_->DrawIndexedPrimitive(PT_TRIANGLELIST, 4, 0, 4, 0, 2), OK);
    ASSERT_EQ(device_->EndScene(), OK);
    const std::vector<std::uint32_t> pixels = ReadPixels();
    EXPECT_EQ(At(pixels, 15, 15), kRed);
    EXPECT_EQ(At(pixels, 5, 5), kBlack);
    // Both buffers are unbound before this test gives up its references, so later draws on the
    // device don't find them still bound.
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    vertices->Release();
    indices->Release();
}

// How far the GPU may be from our decoder on one texel: nothing where the
// palette entry is an endpoint (or a fixed alpha), 1 on an interpolant
// (a software rasteriser truncates where hardware rounds).
struct TexelTolerance {
    int colour;
    int alpha;
};

// Reads the palette index the block stores for one texel, counted row by row from 0 to 15, and
// allows a difference only where that index selects an interpolated value.
TexelTolerance ToleranceOf(PixelKind kind, const std::uint8_t* block, std::uint32_t texel) {
    // DXT3 and DXT5 blocks start with eight bytes of alpha, and the colour part follows in the
    // same layout that fills a whole DXT1 block.
    const std::uint8_t* const colour = kind == PixelKind::DXT1 ? block : block + 8;
    // The indices follow the two 16-bit endpoint colours, two bits to a texel: texel 5 uses bits
    // 10 and 11. The last byte is widened first, as shifting it by 24 as an int could reach the
    // sign bit.
    const std::uint32_t colourBits = colour[4] | colour[5] << 8 | colour[6] << 16 | std::uint32_t{colour[7]} << 24;
    const std::uint32_t colourIndex = (colourBits >> (2 * texel)) & 3u;
    // Indices 0 and 1 are the endpoints themselves. The alpha tolerance stays 0 for DXT1 and for
    // DXT3, which stores alpha directly and interpolates nothing.
    TexelTolerance tolerance{colourIndex < 2 ? 0 : 1, 0};
    if (kind == PixelKind::DXT5) {
        std::uint64_t alphaBits = 0;
        // Sixteen indices of three bits make 48 bits, too many for a 32-bit word, so the six bytes
        // after the two alpha endpoints are gathered in 64 bits.
        for (int byte = 0; byte < 6; ++byte) alphaBits |= std::uint64_t{block[2 + byte]} << (8 * byte);
        const std::uint32_t alphaIndex = (alphaBits >> (3 * texel)) & 7u;
        // When the first alpha endpoint is not greater than the second, codes 6 and 7 stand for
        // the fixed values 0 and 255. In the other order they are interpolants like 2 to 5.
        const bool fixed = alphaIndex < 2 || (block[0] <= block[1] && alphaIndex >= 6);
        tolerance.alpha = fixed ? 0 : 1;
    }
    return tolerance;
}

// Encoder blocks as the GPU samples them: random colours, solid greys and
// blocks of two colours 5:6:5 holds exactly.
TEST_F(GLPixels, SampledBlocksMatchOurDecoder) {
    // The fixed seed gives the same blocks on every run, so a reported position can be reproduced.
    // Adding or moving a call to the generator changes everything after it.
    std::mt19937 random(12);
    for (const Format format : {FMT_DXT1, FMT_DXT3, FMT_DXT5}) {
        const PixelKind kind = format == FMT_DXT1 ? PixelKind::DXT1 : format == FMT_DXT3 ? PixelKind::DXT3 : PixelKind::DXT5;
        const DXTAlphaMode mode = format == FMT_DXT1 ? DXTAlphaMode::None
                                  : format == FMT_DXT3 ? DXTAlphaMode::Explicit
                                                       : DXTAlphaMode::Interpolated;
        const std::uint32_t blockBytes = format == FMT_DXT1 ? 8 : 16;
        for (int round = 0; round < 4; ++round) {
            ITexture* texture = nullptr;
            ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, format, POOL_MANAGED, &texture), OK);
            LockedRect locked;
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), OK);
            std::uint32_t expected[16][16];
            TexelTolerance tolerance[16][16];
            // Sixteen blocks of 4 x 4 texels fill the 16 x 16 texture, numbered row by row.
            for (std::uint32_t block = 0; block < 16; ++block) {
                std::uint32_t texels[16];
                const std::uint32_t base = random();
                // Multiplying by 0x010101 copies one byte into red, green and blue: 0x80 becomes
                // 0x808080.
                const std::uint32_t grey = 0xFF000000u | (random() & 0xFFu) * 0x010101u;
                const std::uint32_t pair[2] = {dxt_test::Random565Colour(random), dxt_test::Random565Colour(random)};
                for (std::uint32_t& texel : texels) {
                    switch (block % 4) {
                        case 2: texel = grey; break;
                        case 3: texel = pair[random() % 2]; break;
                        // The XOR changes only the low six bits of each channel. The texels of a
                        // block therefore share their top two bits and differ by at most 63 per
                        // channel, close enough for one block's palette.
                        default: texel = (base & 0xFF000000u ? base : base | 0x80000000u) ^ (random() & 0x3F3F3F3Fu);
                    }
                }
                // For block formats the pitch is the size of a whole row of blocks. Block 6 lies
                // in block row 1, column 2, thus at pitch + 32 for 16-byte blocks.
                std::uint8_t* const out = static_cast<std::uint8_t*>(locked.bits) +
                                          (block / 4) * static_cast<std::uint32_t>(locked.pitch) + (block % 4) * blockBytes;
                r_EncodeDXTBlock(texels, mode, out);
                std::uint32_t decoded[16];
                // What the GPU should show is the decoded block and not the source texels, so the
                // loss from encoding plays no part in the comparison.
                r_DecodeBlock(kind, out, decoded);
                for (std::uint32_t texel = 0; texel < 16; ++texel) {
                    // From block and texel number to texture position: texel 5 of block 6 is at x
                    // 2 * 4 + 1 = 9, y 1 * 4 + 1 = 5.
                    const std::uint32_t y = (block / 4) * 4 + texel / 4, x = (block % 4) * 4 + texel % 4;
                    expected[y][x] = decoded[texel];
                    tolerance[y][x] = ToleranceOf(kind, out, texel);
                }
            }
            ASSERT_EQ(texture->UnlockRect(0), OK);
            const std::vector<std::uint32_t> pixels = DrawnTexels(texture, 16);
            for (std::uint32_t y = 0; y < 16; ++y) {
                for (std::uint32_t x = 0; x < 16; ++x) {
                    const std::uint32_t got = At(pixels, x, y), want = expected[y][x];
                    for (int shift = 0; shift < 32; shift += 8) {
                        // The channels are compared one by one as signed numbers, since an
                        // unsigned difference would wrap when the GPU's value is the smaller one.
                        const int difference = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
                        const int allowed = shift == 24 ? tolerance[y][x].alpha : tolerance[y][x].colour;
                        ASSERT_LE(std::abs(difference), allowed) << "format " << format << " round " << round << " at " << x
                                                                 << "," << y << std::hex << " got " << got << " want " << want;
                    }
                }
            }
            device_->SetTexture(0, nullptr);
            texture->Release();
        }
    }
}

// The level must fit in a byte, as a larger one would carry into the next channel.
std::uint32_t Grey(std::uint32_t level) { return level * 0x010101u; }
// Rescales with rounding to the nearest value: 65535 gives 255 and 32768 gives 128. The largest
// product, 65535 * 255 plus the rounding term, still fits in 32 bits.
std::uint32_t Unorm16To8(std::uint32_t value) { return (value * 255 + 32767) / 65535; }
// Puts the 16-bit word together from bytes, low byte first, so the result depends neither on
// alignment nor on the host's byte order.
std::uint32_t Word16(const std::uint8_t* bytes, int index) { return bytes[2 * index] | bytes[2 * index + 1] << 8; }

std::uint32_t DecodeL8(const std::uint8_t* t) { return 0xFF000000u | Grey(t[0]); }
std::uint32_t DecodeL16(const std::uint8_t* t) { return 0xFF000000u | Grey(Unorm16To8(Word16(t, 0))); }
std::uint32_t DecodeA8L8(const std::uint8_t* t) { return std::uint32_t{t[1]} << 24 | Grey(t[0]); }
// The words lie in memory as red, green, blue, alpha, the reverse of what the format's name
// suggests when read from the left. They are repacked here as A8R8G8B8.
std::uint32_t DecodeA16B16G16R16(const std::uint8_t* t) {
    return Unorm16To8(Word16(t, 3)) << 24 | Unorm16To8(Word16(t, 0)) << 16 | Unorm16To8(Word16(t, 1)) << 8 |
           Unorm16To8(Word16(t, 2));
}

// A format outside the image table is decoded by its definition.
struct UploadCase {
    Format format;
    std::uint32_t ones;  // channels the format lacks, which sample as 1
    int tolerance;       // rescaling to 8 bits may round where we truncate
    // Null sends the case through the image table and its converter. A function here replaces
    // both, and then the ones mask is not applied, so it has to fill in missing channels itself.
    std::uint32_t (*decode)(const std::uint8_t*);
};

// A new format needs a table entry or a decode function. G16R16 lacks alpha and blue, so both are
// set in its mask, while A8 has a mask of 0 because its missing colours sample as 0.
constexpr UploadCase kUploadCases[] = {
    {FMT_A8R8G8B8, 0, 0, nullptr},
    {FMT_X8R8G8B8, 0xFF000000u, 0, nullptr},
    {FMT_A8B8G8R8, 0, 0, nullptr},
    {FMT_X8B8G8R8, 0xFF000000u, 0, nullptr},
    {FMT_A2B10G10R10, 0, 1, nullptr},
    {FMT_A2R10G10B10, 0, 1, nullptr},
    {FMT_G16R16, 0xFF0000FFu, 1, nullptr},
    {FMT_R8G8B8, 0xFF000000u, 0, nullptr},
    {FMT_R5G6B5, 0xFF000000u, 1, nullptr},
    {FMT_X1R5G5B5, 0xFF000000u, 1, nullptr},
    {FMT_A1R5G5B5, 0, 1, nullptr},
    {FMT_A4R4G4B4, 0, 1, nullptr},
    {FMT_X4R4G4B4, 0xFF000000u, 1, nullptr},
    {FMT_R3G3B2, 0xFF000000u, 1, nullptr},
    {FMT_A8R3G3B2, 0, 1, nullptr},
    {FMT_A8, 0, 0, nullptr},
    {FMT_L8, 0, 0, DecodeL8},
    {FMT_L16, 0, 1, DecodeL16},
    {FMT_A8L8, 0, 0, DecodeA8L8},
    {FMT_A16B16G16R16, 0, 1, DecodeA16B16G16R16},
};

// The result points into the global table and must not be freed. It is null for a format the table
// doesn't have, which the caller checks.
const CPixelFormat* TableFormat(Format format) {
    for (const PixelFormatEntry& entry : g_PixelFormatTable) {
        if (entry.code == format) return &entry.format;
    }
    return nullptr;
}

// Random texels of every uncompressed format, drawn point-sampled, give the
// pixels our converter (or the format's definition) makes of them.
TEST_F(GLPixels, UploadedFormatsSampleAsOurConverter) {
    constexpr std::uint32_t kSide = 8;
    std::mt19937 random(53);
    for (const UploadCase& c : kUploadCases) {
        ASSERT_EQ(shell_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, c.format), OK) << c.format;
        ITexture* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(kSide, kSide, 1, 0, c.format, POOL_MANAGED, &texture), OK) << c.format;
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), OK);
        auto* const bits = static_cast<std::uint8_t*>(locked.bits);
        const auto pitch = static_cast<std::uint32_t>(locked.pitch);
        // Each byte of the locked memory is random, including the unused bits of the X formats, so
        // a sampler that lets them through is caught.
        for (std::uint32_t byte = 0; byte < pitch * kSide; ++byte) bits[byte] = static_cast<std::uint8_t>(random());
        std::uint32_t expected[kSide * kSide];
        if (c.decode) {
            // This gives the texel size only if rows carry no padding. It holds for the formats
            // with a decode function: eight L8 texels take 8 bytes, and eight of A16B16G16R16 take
            // 64.
            const std::uint32_t bytes = pitch / kSide;
            for (std::uint32_t texel = 0; texel < kSide * kSide; ++texel) {
                expected[texel] = c.decode(bits + (texel / kSide) * pitch + (texel % kSide) * bytes);
            }
        } else {
            const CPixelFormat* const format = TableFormat(c.format);
            ASSERT_NE(format, nullptr) << c.format;
            ASSERT_TRUE(r_ConvertPixels(kSide, kSide, *format, bits, pitch, CPixelFormat::GetA8R8G8B8(),
                                        reinterpret_cast<std::uint8_t*>(expected), kSide * 4));
            // Forces the channels the format lacks to full, as the sampler does. For X8R8G8B8 this
            // turns the random fourth byte into 0xFF.
            for (std::uint32_t& texel : expected) texel |= c.ones;
        }
        // The expected pixels are worked out before this point because the locked pointer may only
        // be read until the unlock.
        ASSERT_EQ(texture->UnlockRect(0), OK);
        const std::vector<std::uint32_t> pixels = DrawnTexels(texture, kSide);
        for (std::uint32_t texel = 0; texel < kSide * kSide; ++texel) {
            const std::uint32_t got = At(pixels, texel % kSide, texel / kSide), want = expected[texel];
            for (int shift = 0; shift < 32; shift += 8) {
                const int difference = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
                ASSERT_LE(std::abs(difference), c.tolerance) << "format " << c.format << " texel " << texel << std::hex
                                                             << " got " << got << " want " << want;
            }
        }
        device_->SetTexture(0, nullptr);
        texture->Release();
    }
}

// The counters see every draw, and the hook brackets each one: here with an
// occlusion query that counts exactly the quad's pixels.
TEST_F(GLPixels, CountersAndTheDrawHookSeeEachDraw) {
    // State shared with the hook through its user pointer. It lives on this test's stack, so the
    // hook has to be removed before the test ends.
    struct Bracket {
        IQuery* query = nullptr;
        std::vector<bool> calls;
    } bracket;
    ASSERT_EQ(device_->CreateQuery(QUERYTYPE_OCCLUSION, &bracket.query), OK);
    // The counters run on over the device's lifetime, so the test compares differences and not
    // totals.
    const gl::DrawCounters before = gl::GetDrawCounters(device_);
    gl::SetDrawHook(
        device_,
        [](IDevice*, bool after, void* user) {
            // The lambda captures nothing, which lets it pass as a plain function pointer, so the
            // user pointer is its only way to the query and the call list.
            auto& b = *static_cast<Bracket*>(user);
            b.calls.push_back(after);
            b.query->Issue(after ? issue::END : issue::BEGIN);
        },
        &bracket);
    // An occlusion query counts only samples that pass the depth test. With the test off, the
    // count depends on the quad's area alone.
    device_->SetRenderState(RS_ZENABLE, 0);
    ASSERT_EQ(device_->BeginScene(), OK);
    // Covers columns 0 to 9 and rows 0 to 4, thus 50 pixels.
    DrawQuad(-0.5f, -0.5f, 9.5f, 4.5f, kRed);
    gl::SetDrawHook(device_, nullptr, nullptr);
    // Drawn after the hook is gone: the counters must include this quad, while the call list and
    // the pixel count must not.
    DrawQuad(-0.5f, -0.5f, 1.5f, 1.5f, kRed);
    ASSERT_EQ(device_->EndScene(), OK);

    const gl::DrawCounters after = gl::GetDrawCounters(device_);
    EXPECT_EQ(after.draws - before.draws, 2u);
    // Each quad is two triangles, so two draws make four primitives.
    EXPECT_EQ(after.primitives - before.primitives, 4u);
    EXPECT_EQ(bracket.calls, (std::vector<bool>{false, true})) << "before and after the hooked draw only";
    std::uint32_t samples = 0;
    // The result arrives some time after the query ends, so the loop asks again until the device
    // stops answering S_NOTDONE.
    while (bracket.query->GetData(&samples, sizeof(samples), GETDATA_FLUSH) == S_NOTDONE) {
    }
    EXPECT_EQ(samples, 10u * 5u);
    bracket.query->Release();
}

}  // namespace
