// The shader manager on the GL backend: with the device's pixel shaders
// lowered below a technique's profile, the technique's "Fallback" effect is
// the one that draws; a global parameter set once reaches every effect that
// draws with it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/effects/shader_mgr.h"
#include "render/effects/shader_param_values.h"
#include "render/support/renderer_fixture.h"
#include "support/temp_folder.h"

namespace {

// Takes the place of the normal shell factory. The window handle is ignored because the headless
// shell is created without one.
gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

// Builds an effect whose Point technique fills its shape with one colour. The vertex shader passes
// positions through, so vertices are given in clip space. Only the pixel shader's profile varies:
// Solid("0, 1, 0, 1", "ps_2_0") gives opaque green on shader model 2.
std::string Solid(const char* colour, const char* profile, const char* annotations = "") {
    return std::string("float4 VS(float4 p : POSITION) : POSITION { return p; }\n"
                       "float4 PS() : COLOR0 { return float4(") +
           colour + "); }\ntechnique Point " + annotations + " { pass P { VertexShader = compile vs_2_0 VS(); " +
           "PixelShader = compile " + profile + " PS(); } }\n";
}

class ShaderMgrGL : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        // The factory and the windowed setting must be in place before Start, which creates the
        // device from them.
        r_SetGfxShellFactory(HeadlessShell);
        Console("Windowed 1");
        ASSERT_TRUE(Start(render_test::Mode(640, 480))) << "no GL 4.5 core context";
        // Makes the temporary folder a content tree, so a name such as "fx\\left.fx" resolves to
        // the file the test wrote there.
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
        content_.MakeFolder("fx");
    }
    void TearDown() override {
        Renderer::TearDown();
        // The file manager ends after the renderer, the reverse of the order in which they came
        // up.
        GetFileMgr().Term();
    }

    // The back buffer's pixel at (x, y) as 0xAARRGGBB.
    std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) {
        gfx::IDevice* const device = r_GetDevice().GetDevice();
        gfx::ISurface* back = nullptr;
        gfx::ISurface* copy = nullptr;
        // Stays 0 if any step below fails. The expected colours all have alpha FF, so a failed
        // read can't pass for a match.
        std::uint32_t pixel = 0;
        gfx::SurfaceDesc desc;
        // Each step runs only if the one before it succeeded. The render target can't be read
        // directly here, so it is copied into a system memory surface of the same size.
        if (gfx::Succeeded(device->GetRenderTarget(0, &back)) && gfx::Succeeded(back->GetDesc(&desc)) &&
            gfx::Succeeded(device->CreateOffscreenPlainSurface(desc.width, desc.height, gfx::FMT_A8R8G8B8,
                                                               gfx::POOL_SYSTEMMEM, &copy)) &&
            gfx::Succeeded(device->GetRenderTargetData(back, copy))) {
            gfx::LockedRect locked;
            if (gfx::Succeeded(copy->LockRect(&locked, nullptr, gfx::lock::READONLY))) {
                // The pitch is in bytes and may be larger than the width times 4, so the row is
                // found by byte offset first. Only then is the pointer treated as 32-bit pixels
                // and indexed by x.
                pixel = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.bits) +
                                                               std::size_t{y} * locked.pitch)[x];
                copy->UnlockRect();
            }
        }
        // Both pointers start as null, so this releases just what was obtained, also after a
        // failure halfway.
        if (copy) copy->Release();
        if (back) back->Release();
        return pixel;
    }

    // A full-height strip from x0 to x1 in clip space, through the effect's
    // Point technique; inBegin runs once the effect is active.
    void DrawStrip(CEffect* effect, float x0, float x1, const std::function<void()>& inBegin = {}) {
        gfx::IDevice* const device = r_GetDevice().GetDevice();
        // Corners go top left, top right, bottom left, bottom right, the zigzag order in which a
        // strip of two triangles covers the rectangle.
        const float quad[4][4] = {{x0, 1, 0, 1}, {x1, 1, 0, 1}, {x0, -1, 0, 1}, {x1, -1, 0, 1}};
        std::uint32_t passes = 0;
        // Pass type 2 is Point and 0 is the top detail level. A failed ASSERT leaves only this
        // helper, and the caller goes on.
        ASSERT_TRUE(effect->Begin(2, 0, &passes));
        // Runs after Begin has written the pending globals and before the pass opens, so a value
        // set here has to reach the effect by the direct write to an active effect.
        if (inBegin) inBegin();
        ASSERT_TRUE(effect->BeginPass(0));
        EXPECT_EQ(device->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), gfx::OK);
        EXPECT_TRUE(effect->EndPass());
        EXPECT_TRUE(effect->End());
    }

    TempFolder content_;
};

// Both halves of the screen draw the global's value, with a draw between each
// effect's Begin and End as a pass would.
TEST_F(ShaderMgrGL, AGlobalSetOnceReachesEveryEffectThatReadsIt) {
    // Constructing the parameter registers it. Its name and type must match the float4 in the
    // source, or the effects would not treat it as this global.
    CShaderParamOf<ShaderFloat4, SPT_FLOAT4> colour("vStripColour");
    const std::string source = "float4 vStripColour;\n"
                               "float4 VS(float4 p : POSITION) : POSITION { return p; }\n"
                               "float4 PS() : COLOR0 { return vStripColour; }\n"
                               "technique Point { pass P { VertexShader = compile vs_2_0 VS(); "
                               "PixelShader = compile ps_2_0 PS(); } }\n";
    content_.WriteFile("fx/left.fx", source);
    content_.WriteFile("fx/right.fx", source);
    CEffect* const left = CShaderMgr::Instance().LoadEffect("fx\\left.fx");
    CEffect* const right = CShaderMgr::Instance().LoadEffect("fx\\right.fx");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // The two files have identical text but must give separate effects, otherwise one write would
    // serve both and the test would show nothing.
    ASSERT_NE(left, right);

    gfx::IDevice* const device = r_GetDevice().GetDevice();
    // One float4 position at offset 0 of stream 0, which matches the 16-byte rows of the quad in
    // DrawStrip.
    const gfx::VertexElement elements[] = {{0, 0, gfx::DECLTYPE_FLOAT4, 0, gfx::DECLUSAGE_POSITION, 0}, gfx::DeclEnd()};
    gfx::IVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), gfx::OK);
    device->SetVertexDeclaration(declaration);

    struct Case {
        const char* when;
        bool setWhileLeftIsActive;
        ShaderFloat4 value;
        std::uint32_t pixel;
    };
    // The cases run in order on the same two effects, and each starts from the values the last one
    // left. Values are in red, green, blue, alpha order and pixels in alpha, red, green, blue, so
    // {0, 0, 1, 1} reads back as 0xFF0000FF.
    const Case cases[] = {
        {"set while no effect is active", false, {0, 0, 1, 1}, 0xFF0000FFu},
        {"set while the first effect is active", true, {1, 0, 0, 1}, 0xFFFF0000u},
        {"set again, to a value the second effect has not seen", false, {0, 1, 0, 1}, 0xFF00FF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // Opaque black is none of the expected colours, so a strip that fails to draw can't pass
        // on the pixels of the case before.
        device->Clear(0, nullptr, gfx::clear::TARGET, 0xFF000000u, 1, 0);
        ASSERT_TRUE(r_GetDevice().BeginScene());
        const auto set = [&] { colour = c.value; };
        if (!c.setWhileLeftIsActive) set();
        // Both arms are spelled out as std::function because a lambda and an empty function have
        // no common type for the conditional operator.
        DrawStrip(left, -1, 0, c.setWhileLeftIsActive ? std::function<void()>(set) : std::function<void()>());
        DrawStrip(right, 0, 1);
        EXPECT_TRUE(r_GetDevice().EndScene());
        // Clip x from -1 to 0 covers columns 0 to 319 of the 640, so 160 lies in the middle of the
        // left strip and 480 in the middle of the right one.
        EXPECT_EQ(Pixel(160, 240), c.pixel) << "the first effect";
        EXPECT_EQ(Pixel(480, 240), c.pixel) << "the second effect";
    }
    // The device lets go of the declaration before the test releases its own reference.
    device->SetVertexDeclaration(nullptr);
    declaration->Release();
}

TEST_F(ShaderMgrGL, LoweredCapsFailAShaderModel3TechniqueAndItsFallbackDraws) {
    // The two effects differ in colour, red for shader model 3 and green for the fallback, so the
    // pixel at the end tells which one drew.
    content_.WriteFile("fx/point3.fx", Solid("1, 0, 0, 1", "ps_3_0", "< string Fallback = \"point2.fx\"; >"));
    content_.WriteFile("fx/point2.fx", Solid("0, 1, 0, 1", "ps_2_0"));
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    // Must come before the load, since techniques are checked against the device's caps when the
    // effect is loaded. The vertex version stays at 3.0, so only the pixel shader can fail.
    gfx::gl::LowerShaderCaps(device, gfx::VertexShaderVersion(3, 0), gfx::PixelShaderVersion(2, 0));

    CEffect* const effect = CShaderMgr::Instance().LoadEffect("fx\\point3.fx");
    ASSERT_NE(effect, nullptr);
    CEffect* const fallback = CShaderMgr::Instance().LoadEffect("fx\\point2.fx");
    // Loading the fallback by name gives the same pointer that the first effect's table holds, so
    // the manager keeps one effect per file.
    ASSERT_EQ(effect->GetLODEffect(2, 0), fallback);
    EXPECT_FALSE(effect->HasTechnique(2, 0));

    const gfx::VertexElement elements[] = {{0, 0, gfx::DECLTYPE_FLOAT4, 0, gfx::DECLUSAGE_POSITION, 0}, gfx::DeclEnd()};
    gfx::IVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), gfx::OK);
    device->SetVertexDeclaration(declaration);
    device->Clear(0, nullptr, gfx::clear::TARGET, 0xFF000000u, 1, 0);
    const float quad[4][4] = {{-1, 1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}, {1, -1, 0, 1}};
    ASSERT_TRUE(r_GetDevice().BeginScene());
    std::uint32_t passes = 0;
    // Drawing goes through the table entry, because Begin on the effect itself would find no
    // technique of its own for Point.
    CEffect* const drawing = effect->GetLODEffect(2, 0);
    ASSERT_TRUE(drawing->Begin(2, 0, &passes));
    ASSERT_EQ(passes, 1u);
    ASSERT_TRUE(drawing->BeginPass(0));
    EXPECT_EQ(device->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), gfx::OK);
    EXPECT_TRUE(drawing->EndPass());
    EXPECT_TRUE(drawing->End());
    EXPECT_TRUE(r_GetDevice().EndScene());
    device->SetVertexDeclaration(nullptr);
    declaration->Release();
    // Green proves the fallback drew. Red would mean the shader model 3 technique ran, and black
    // that nothing was drawn.
    EXPECT_EQ(Pixel(320, 240), 0xFF00FF00u);
}

}  // namespace
