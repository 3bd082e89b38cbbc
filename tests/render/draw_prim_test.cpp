// Draw-prim on the recording backend: batches through the vertex rings and
// the quad indices, the two blocks and the device states they save, the
// blend-mode effects, material drawing and its detail level, and every slot
// given bad arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "objects/kinds/camera_object.h"
#include "render/console/render_console_vars.h"
#include "render/custom/custom_render_device.h"
#include "render/custom/vertex_decl_mgr.h"
#include "render/drawprim/draw_prim.h"
#include "render/drawprim/draw_prim_effects.h"
#include "render/effects/effect.h"
#include "render/effects/global_shader_params.h"
#include "render/materials/material.h"
#include "render/materials/material_mgr.h"
#include "render/text/glyph_draw.h"
#include "support/temp_folder.h"
#include "tools/material/material_writer.h"
#include "render/support/material_fixture.h"
#include "render/support/renderer_fixture.h"

namespace {

using material_test::Parameter;

// Indexed by blend mode. SetUp uses each string as the file's name, as the file's content and as
// the source of the scripted effect, so the three stay in step.
constexpr const char* kDrawPrimFiles[kDrawPrimBlendModes] = {"DrawPrimModulateNoBlend", "DrawPrimModulateAdditive",
                                                             "DrawPrimModulateTranslucent"};
// This text is both the content of the .fx file and the source of its scripted effect; the same
// holds for the low detail text below.
constexpr char kMaterialSource[] = "draw-prim material effect";
constexpr char kLowSource[] = "draw-prim low detail effect";

// The loop starts at 1 because the helper's technique already comes with its first pass:
// Translucent(2) adds one more.
gfx::recording::EffectTechnique Translucent(std::uint32_t passes) {
    gfx::recording::EffectTechnique technique = material_test::Technique("Translucent", {});
    for (std::uint32_t pass = 1; pass < passes; ++pass) technique.passes.push_back(gfx::recording::EffectPass{"P", {}});
    return technique;
}

gfx::recording::Effect DrawPrimEffect(const char* source) {
    gfx::recording::Effect effect;
    effect.source = source;
    effect.parameters = {Parameter("mDrawPrimToClip", gfx::PC_MATRIX_ROWS, gfx::PT_FLOAT, 4, false),
                         Parameter("tDrawPrimTexture", gfx::PC_OBJECT, gfx::PT_TEXTURE, 1, false)};
    // Index 0 is the matrix, so this line depends on the order of the list above.
    effect.parameters[0].rows = 4;
    effect.techniques = {Translucent(1)};
    effect.techniques[0].usedParameters = {"mDrawPrimToClip", "tDrawPrimTexture"};
    return effect;
}

// One pass, with the low detail level drawn by an effect of two passes.
gfx::recording::Effect MaterialEffect() {
    gfx::recording::Effect effect;
    effect.source = kMaterialSource;
    effect.techniques = {Translucent(1)};
    gfx::recording::Annotation low;
    low.name = "Low";
    // The name carries no folder. SetUp writes the file as effects/low.fx, beside the material's
    // own effect.
    low.text = "low.fx";
    effect.techniques[0].annotations.push_back(low);
    return effect;
}

// Two passes against the one of MaterialEffect, so the number of draws tells which of the two
// effects was used.
gfx::recording::Effect LowEffect() {
    gfx::recording::Effect effect;
    effect.source = kLowSource;
    effect.techniques = {Translucent(2)};
    return effect;
}

// All vertices are the same. The tests here look at logged calls and counts, not at pixels, so the
// shapes need not have any area.
std::vector<QVDrawPrimVertex> Vertices(std::uint32_t count) {
    return std::vector<QVDrawPrimVertex>(count, QVDrawPrimVertex{1, 2, 0, 0xFF00FF00u});
}

// Each test starts inside a scene, with the draw-prim's effects loaded and an empty call log.
// Calls made by the code under test are read back from that log or from the device's states.
class DrawPrim : public render_test::Renderer {
protected:
    // The order matters: the effects are scripted before the renderer starts, the files are
    // written and their folder mounted before LoadEffects looks for them, and the log is cleared
    // last so that tests see only their own calls.
    void SetUp() override {
        Renderer::SetUp();
        auto& effects = render_test::FactoryScript().effects;
        for (const char* name : kDrawPrimFiles) effects.push_back(DrawPrimEffect(name));
        effects.push_back(MaterialEffect());
        effects.push_back(LowEffect());
        // The viewport and screen transform tests work out their expected numbers from this 640 by
        // 480 mode.
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        content_.MakeFolder("shaders");
        content_.MakeFolder("shaders/internal");
        content_.MakeFolder("effects");
        content_.MakeFolder("materials");
        for (const char* name : kDrawPrimFiles) {
            content_.WriteFile("shaders/internal/" + std::string(name) + ".fx", name);
        }
        content_.WriteFile("effects/drawprim_material.fx", kMaterialSource);
        content_.WriteFile("effects/low.fx", kLowSource);
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
        ASSERT_TRUE(r_DrawPrim().LoadEffects());
        ASSERT_TRUE(r_GetDevice().BeginScene());
        ClearCalls();
    }
    // Also runs after a SetUp that stopped halfway, so the scene is ended only if one was begun.
    void TearDown() override {
        r_DrawPrim().Reset();
        if (r_GetDevice().IsInScene()) r_GetDevice().EndScene();
        // The variable is global and the detail level test changes it, so it is put back for the
        // tests that follow.
        g_CV_LODMaterials.value = 2;
        Renderer::TearDown();
        // Fails a test that leaves a material in the manager, so tests release what
        // DrawPrimMaterial gives them.
        EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u);
        GetFileMgr().Term();
    }

    gfx::IDevice& Device() const { return *r_GetDevice().GetDevice(); }

    // The primitive counts of the draws logged since the last clear.
    std::vector<std::uint32_t> DrawnPrimitives() const {
        std::vector<std::uint32_t> counts;
        for (const std::string& call : Calls()) {
            unsigned type = 0, minIndex = 0, vertices = 0, start = 0, primitives = 0;
            int base = 0;
            // sscanf returns the number of fields it converted, so 6 or 3 marks a full match. A
            // line of the other kind stops at the differing name and converts nothing, and
            // unrelated calls are skipped. The counts keep the order of the log.
            if (std::sscanf(call.c_str(), "DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", &type, &base, &minIndex,
                            &vertices, &start, &primitives) == 6 ||
                std::sscanf(call.c_str(), "DrawPrimitive(%u, %u, %u)", &type, &start, &primitives) == 3) {
                counts.push_back(primitives);
            }
        }
        return counts;
    }

    // Asks the device itself, so the tests see the state in force and not what the draw-prim
    // believes it has set.
    std::uint32_t State(gfx::RenderState state) {
        std::uint32_t value = 0;
        Device().GetRenderState(state, &value);
        return value;
    }

    // Writes a material file that names the test effect and loads it through the manager. The
    // result is null if loading fails; otherwise the caller holds a reference and has to call
    // Release.
    CMaterial* DrawPrimMaterial() {
        MaterialDesc desc;
        desc.effect = "effects\\drawprim_material.fx";
        const std::vector<std::uint8_t> bytes = WriteMaterialFile(desc);
        content_.WriteFile("materials/drawprim.Mat00", std::string(bytes.begin(), bytes.end()));
        CMaterial* material = nullptr;
        return CMaterialMgr::Instance().LoadMaterial("materials\\drawprim.Mat00", &material) ? material : nullptr;
    }

    // Being static, it can be called from the lambdas in the test tables without capturing the
    // fixture.
    static CD3DDrawPrim& DP() { return r_DrawPrim(); }

    // As a member it outlives TearDown, so the folder still exists when the file manager that
    // mounted it is shut down.
    TempFolder content_;
};

// A batch of 4096 quads is 8192 triangles. In a fresh ring 5000 quads split into 4096 and 904,
// giving 8192 and 1808. With 1001 vertices left only 250 whole quads fit, giving 500, then 4096
// and the last 654 follow, giving 8192 and 1308.
TEST_F(DrawPrim, QuadsAreDrawnInBatchesOfAtMost4096CutAtWholeQuads) {
    const struct {
        const char* name;
        std::uint32_t verticesLeftInRing;  // 0: a fresh ring
        std::vector<std::uint32_t> triangles;
    } cases[] = {
        {"a roomy ring", 0, {8192, 1808}},
        {"a ring with room for 250 quads and a vertex", 1001, {500, 8192, 1308}},
    };
    const std::vector<QVDrawPrimVertex> vertices = Vertices(5000 * 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCustomRenderDevice& device = CCustomRenderDevice::Instance();
        // Both cases start from a new frame, so the first one's use of the ring does not count
        // against the second.
        device.NewFrame();
        if (c.verticesLeftInRing) {
            ASSERT_EQ(device.SetVertexDeclaration(CDrawPrimEffects::Instance().GetTexturedDecl()), QV_OK);
            // A vertex with position, colour and texture coordinates takes 12 + 4 + 8 = 24 bytes,
            // so the division gives the ring's capacity in vertices. The expected counts rely on
            // untextured vertices taking the same room.
            const std::uint32_t fill = kVertexRingBytes / 24 - c.verticesLeftInRing;
            QVVertexLock lock;
            // Locking and unlocking uses up ring space without drawing anything.
            ASSERT_EQ(device.LockVertices(fill, fill, 1, &lock), QV_OK);
            ASSERT_EQ(device.UnlockVertices(&lock), QV_OK);
            device.ReleaseBindings();
        }
        ClearCalls();
        ASSERT_EQ(DP().DrawQuads(vertices.data(), 5000), QV_OK);
        EXPECT_EQ(DrawnPrimitives(), c.triangles);
    }
}

TEST_F(DrawPrim, LinesAndTrianglesDrawAsLists) {
    // Thirty vertices serve both calls exactly: 15 lines of two and 10 triangles of three.
    const std::vector<QVDrawPrimVertex> vertices = Vertices(30);
    ASSERT_EQ(DP().DrawLines(vertices.data(), 15), QV_OK);
    ASSERT_EQ(DP().DrawTriangles(vertices.data(), 10), QV_OK);
    const std::vector<QVDrawPrimTexVertex> textured(9, QVDrawPrimTexVertex{});
    ASSERT_EQ(DP().DrawTexturedTriangles(textured.data(), 3), QV_OK);
    const auto draws = CallsStartingWith("DrawPrimitive(");
    ASSERT_EQ(draws.size(), 3u);
    // In Direct3D's numbering primitive type 2 is a line list and 4 a triangle list. Finding the
    // text at position 0 with rfind is a starts-with test.
    EXPECT_EQ(draws[0].rfind("DrawPrimitive(2, ", 0), 0u) << draws[0];
    EXPECT_EQ(draws[1].rfind("DrawPrimitive(4, ", 0), 0u) << draws[1];
    EXPECT_EQ(draws[2].rfind("DrawPrimitive(4, ", 0), 0u) << draws[2];
    EXPECT_EQ(DrawnPrimitives(), (std::vector<std::uint32_t>{15, 10, 3}));
}

// A refused call returns 1 here, which is neither QV_OK nor QV_INVALIDPARAMS. It must also leave
// the other block's nesting at 0, or a later End would be accepted without its Begin.
TEST_F(DrawPrim, TheTwoBlocksExcludeEachOther) {
    const std::vector<QVDrawPrimVertex> plain = Vertices(3);
    const std::vector<QVDrawPrimMaterialVertex> material(3, QVDrawPrimMaterialVertex{});
    CMaterial* const mat = DrawPrimMaterial();
    ASSERT_NE(mat, nullptr);

    ASSERT_EQ(DP().BeginMaterialDrawPrim(), QV_OK);
    EXPECT_EQ(DP().DrawTriangles(plain.data(), 1), 1);
    EXPECT_EQ(DP().BeginDrawPrim(), 1);
    EXPECT_EQ(DP().GetNesting(), 0);
    ASSERT_EQ(DP().EndMaterialDrawPrim(), QV_OK);

    ASSERT_EQ(DP().BeginDrawPrim(), QV_OK);
    EXPECT_EQ(DP().DrawMaterialTriangles(material.data(), 1, mat), 1);
    EXPECT_EQ(DP().BeginMaterialDrawPrim(), 1);
    EXPECT_EQ(DP().GetMaterialNesting(), 0);
    ASSERT_EQ(DP().EndDrawPrim(), QV_OK);

    // Both blocks are closed by now, so an End has nothing to match.
    EXPECT_EQ(DP().EndDrawPrim(), 1);
    EXPECT_EQ(DP().EndMaterialDrawPrim(), 1);
    mat->Release();
}

TEST_F(DrawPrim, BlocksSetUpTheirStatesAndPutTheOldOnesBack) {
    const std::vector<QVDrawPrimVertex> plain = Vertices(3);
    const std::vector<QVDrawPrimMaterialVertex> material(3, QVDrawPrimMaterialVertex{});
    CMaterial* const mat = DrawPrimMaterial();
    ASSERT_NE(mat, nullptr);
    // Depth test, depth write, culling and fill mode start with values other than those a draw
    // sets, so a state that was not put back shows up in the comparison at the end.
    const std::pair<gfx::RenderState, std::uint32_t> before[] = {{gfx::RS_ZENABLE, 1},
                                                                 {gfx::RS_ZWRITEENABLE, 1},
                                                                 {gfx::RS_CULLMODE, gfx::CULL_CCW},
                                                                 {gfx::RS_FILLMODE, gfx::FILL_WIREFRAME},
                                                                 {gfx::RS_ALPHABLENDENABLE, 0}};
    const struct {
        const char* name;
        std::function<QVResult()> draw;
    } cases[] = {
        {"an unbracketed draw", [&] { return DP().DrawTriangles(plain.data(), 1); }},
        {"a material draw", [&] { return DP().DrawMaterialTriangles(material.data(), 1, mat); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [state, value] : before) Device().SetRenderState(state, value);
        // Cleared after the states above are set, so the log holds only what the draw itself did.
        ClearCalls();
        ASSERT_EQ(c.draw(), QV_OK);
        // Depth mode 0, no culling, solid, while drawing.
        for (const char* set : {"SetRenderState(7, 0)", "SetRenderState(14, 0)", "SetRenderState(22, 1)",
                                "SetRenderState(8, 3)"}) {
            // The log shows raw Direct3D numbers: state 7 is the depth test, 14 depth write, 22
            // culling, where 1 means none, and 8 the fill mode, where 3 means solid.
            EXPECT_FALSE(CallsStartingWith(set).empty()) << set;
        }
        for (const auto& [state, value] : before) EXPECT_EQ(State(state), value) << "state " << state;
    }
    mat->Release();
}

// Bit 1 of the mode switches the depth test and bit 0 the depth write: mode 2 is binary 10, so it
// tests without writing. The mode is set outside the block and takes effect when the block begins.
TEST_F(DrawPrim, DepthModesSetTestAndWrite) {
    const std::vector<QVDrawPrimVertex> plain = Vertices(3);
    const struct {
        std::int32_t mode;
        std::uint32_t test, write;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(DP().SetZBufferMode(c.mode), QV_OK);
        ASSERT_EQ(DP().BeginDrawPrim(), QV_OK);
        EXPECT_EQ(State(gfx::RS_ZENABLE), c.test) << c.mode;
        EXPECT_EQ(State(gfx::RS_ZWRITEENABLE), c.write) << c.mode;
        ASSERT_EQ(DP().EndDrawPrim(), QV_OK);
    }
}

TEST_F(DrawPrim, BlendModesPickTheirEffectAndRestartItOnlyOnAChange) {
    ASSERT_EQ(DP().BeginDrawPrim(), QV_OK);
    EXPECT_EQ(DP().GetActiveEffect(), CDrawPrimEffects::Instance().GetEffect(0));
    ClearCalls();
    ASSERT_EQ(DP().SetBlendMode(0), QV_OK);
    // Setting the mode already in use must not touch the effect.
    EXPECT_TRUE(CallsStartingWith("Effect::").empty());
    ASSERT_EQ(DP().SetBlendMode(2), QV_OK);
    // A change inside the block ends the running effect once and begins the new one once.
    EXPECT_EQ(CallsStartingWith("Effect::End()").size(), 1u);
    EXPECT_EQ(CallsStartingWith("Effect::Begin(").size(), 1u);
    EXPECT_EQ(DP().GetActiveEffect(), CDrawPrimEffects::Instance().GetEffect(2));
    // Without this, the check above would also pass if both modes shared one effect.
    EXPECT_NE(CDrawPrimEffects::Instance().GetEffect(2), CDrawPrimEffects::Instance().GetEffect(0));
    // Modes the game has no meaning for draw as no blending.
    ASSERT_EQ(DP().SetBlendMode(7), QV_OK);
    // The mode is reported as it was given, although the effect drawn with is the one of mode 0.
    EXPECT_EQ(DP().GetBlendMode(), 7);
    EXPECT_EQ(DP().GetActiveEffect(), CDrawPrimEffects::Instance().GetEffect(0));
    ASSERT_EQ(DP().SetBlendMode(-1), QV_OK);
    EXPECT_EQ(DP().GetActiveEffect(), CDrawPrimEffects::Instance().GetEffect(0));
    ASSERT_EQ(DP().EndDrawPrim(), QV_OK);
    EXPECT_EQ(r_GetActiveEffect(), nullptr);
}

// Two quads make four triangles, drawn once per pass. Levels 0 and 1 use the material's own
// one-pass effect and level 2 the two-pass one named by its annotation. Values out of range act
// like the nearest level: 7 like 2 and -3 like 0.
TEST_F(DrawPrim, MaterialsDrawEveryPassOfTheirDetailLevel) {
    CMaterial* const mat = DrawPrimMaterial();
    ASSERT_NE(mat, nullptr);
    const std::vector<QVDrawPrimMaterialVertex> material(8, QVDrawPrimMaterialVertex{});
    const struct {
        std::int32_t lod;
        std::vector<std::uint32_t> triangles;  // one draw per pass
    } cases[] = {{0, {4}}, {1, {4}}, {2, {4, 4}}, {7, {4, 4}}, {-3, {4}}};
    for (const auto& c : cases) {
        g_CV_LODMaterials.value = c.lod;
        ClearCalls();
        ASSERT_EQ(DP().DrawMaterialQuads(material.data(), 2, mat), QV_OK) << c.lod;
        EXPECT_EQ(DrawnPrimitives(), c.triangles) << c.lod;
        // An unbracketed material draw must not leave its effect active.
        EXPECT_EQ(r_GetActiveEffect(), nullptr);
    }
    mat->Release();
}

// Each row spoils one thing and keeps the rest valid, so the result can be pinned on that
// argument. After every call the settings, both nesting counts and the active effect are checked
// again.
TEST_F(DrawPrim, BadArgumentsGetAClearResultAndChangeNothing) {
    CMaterial* const mat = DrawPrimMaterial();
    ASSERT_NE(mat, nullptr);
    CMaterial bare;  // no effect
    CQVObject notACamera(OBJTYPE_MODEL);
    const std::vector<QVDrawPrimVertex> plain = Vertices(4);
    const std::vector<QVDrawPrimTexVertex> textured(4, QVDrawPrimTexVertex{});
    const std::vector<QVDrawPrimMaterialVertex> material(4, QVDrawPrimMaterialVertex{});
    // This layout has a stride of 60 bytes, which the DrawWithMaterial rows pass except where the
    // stride itself is the bad argument.
    CVertexDecl* const decl = CDrawPrimEffects::Instance().GetMaterialDecl();
    const struct {
        const char* name;
        std::function<QVResult()> call;
        QVResult expected;
    } cases[] = {
        {"EndDrawPrim not begun", [] { return DP().EndDrawPrim(); }, 1},
        {"EndMaterialDrawPrim not begun", [] { return DP().EndMaterialDrawPrim(); }, 1},
        {"SetCamera not a camera", [&] { return DP().SetCamera(&notACamera); }, QV_INVALIDPARAMS},
        {"SetZBufferMode -1", [] { return DP().SetZBufferMode(-1); }, QV_INVALIDPARAMS},
        {"SetZBufferMode 4", [] { return DP().SetZBufferMode(4); }, QV_INVALIDPARAMS},
        {"DrawLines null", [] { return DP().DrawLines(nullptr, 1); }, QV_INVALIDPARAMS},
        {"DrawLines 0", [&] { return DP().DrawLines(plain.data(), 0); }, QV_INVALIDPARAMS},
        {"DrawQuads null", [] { return DP().DrawQuads(nullptr, 1); }, QV_INVALIDPARAMS},
        {"DrawQuads 0", [&] { return DP().DrawQuads(plain.data(), 0); }, QV_INVALIDPARAMS},
        {"DrawTexturedQuads null", [] { return DP().DrawTexturedQuads(nullptr, 1); }, QV_INVALIDPARAMS},
        {"DrawTexturedQuads 0", [&] { return DP().DrawTexturedQuads(textured.data(), 0); }, QV_INVALIDPARAMS},
        {"DrawTriangles null", [] { return DP().DrawTriangles(nullptr, 1); }, QV_INVALIDPARAMS},
        {"DrawTriangles 0", [&] { return DP().DrawTriangles(plain.data(), 0); }, QV_INVALIDPARAMS},
        {"DrawTexturedTriangles null", [] { return DP().DrawTexturedTriangles(nullptr, 1); }, QV_INVALIDPARAMS},
        {"DrawTexturedTriangles 0", [&] { return DP().DrawTexturedTriangles(textured.data(), 0); }, QV_INVALIDPARAMS},
        {"DrawMaterialTriangles null", [&] { return DP().DrawMaterialTriangles(nullptr, 1, mat); }, QV_INVALIDPARAMS},
        {"DrawMaterialTriangles 0", [&] { return DP().DrawMaterialTriangles(material.data(), 0, mat); },
         QV_INVALIDPARAMS},
        {"DrawMaterialTriangles no material", [&] { return DP().DrawMaterialTriangles(material.data(), 1, nullptr); },
         QV_INVALIDPARAMS},
        {"DrawMaterialQuads no effect", [&] { return DP().DrawMaterialQuads(material.data(), 1, &bare); },
         QV_INVALIDPARAMS},
        {"DrawWithMaterial no declaration",
         [&] { return DP().DrawWithMaterial(mat, nullptr, material.data(), 1, 60, 3, false); }, QV_INVALIDPARAMS},
        {"DrawWithMaterial stride of another layout",
         [&] { return DP().DrawWithMaterial(mat, decl, material.data(), 1, 64, 3, false); }, QV_INVALIDPARAMS},
        {"DrawWithMaterial no vertices per primitive",
         [&] { return DP().DrawWithMaterial(mat, decl, material.data(), 1, 60, 0, false); }, QV_INVALIDPARAMS},
        {"DrawWithMaterial quads of three",
         [&] { return DP().DrawWithMaterial(mat, decl, material.data(), 1, 60, 3, true); }, QV_INVALIDPARAMS},
    };
    // These settings are made once before the loop, so a rejected call that changed any of them
    // fails its own row and is named by the trace.
    CCameraObject camera;
    ASSERT_EQ(DP().SetCamera(&camera), QV_OK);
    ASSERT_EQ(DP().SetZBufferMode(2), QV_OK);
    ASSERT_EQ(DP().SetBlendMode(1), QV_OK);
    ASSERT_EQ(DP().SetTransformType(1), QV_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCalls();
        EXPECT_EQ(c.call(), c.expected);
        // The prefix matches both DrawPrimitive and DrawIndexedPrimitive.
        EXPECT_TRUE(CallsStartingWith("Draw").empty());
        EXPECT_EQ(DP().GetNesting(), 0);
        EXPECT_EQ(DP().GetMaterialNesting(), 0);
        EXPECT_EQ(DP().GetCamera(), &camera);
        EXPECT_EQ(DP().GetZBufferMode(), 2);
        EXPECT_EQ(DP().GetBlendMode(), 1);
        EXPECT_EQ(DP().GetTransformType(), 1);
        EXPECT_EQ(r_GetActiveEffect(), nullptr);
    }
    // The camera is a local, so the draw-prim has to let go of it before the test returns.
    ASSERT_EQ(DP().SetCamera(nullptr), QV_OK);
    mat->Release();
}

TEST_F(DrawPrim, TheCameraRectangleIsTheViewportWhileDrawing) {
    CCameraObject camera;
    // The rectangle is given as fractions of the screen: left 0.25 * 640 = 160, top 0.5 * 480 =
    // 240, width 0.5 * 640 = 320 and height 0.5 * 480 = 240.
    ASSERT_TRUE(camera.SetRect(0.25f, 0.5f, 0.75f, 1.0f));
    gfx::Viewport full;
    Device().GetViewport(&full);
    // The camera is set before the block begins, and ending the block is what brings the old
    // viewport back.
    ASSERT_EQ(DP().SetCamera(&camera), QV_OK);
    ASSERT_EQ(DP().BeginDrawPrim(), QV_OK);
    gfx::Viewport inside;
    Device().GetViewport(&inside);
    EXPECT_EQ(inside.x, 160u);
    EXPECT_EQ(inside.y, 240u);
    EXPECT_EQ(inside.width, 320u);
    EXPECT_EQ(inside.height, 240u);
    ASSERT_EQ(DP().EndDrawPrim(), QV_OK);
    gfx::Viewport after;
    Device().GetViewport(&after);
    EXPECT_EQ(after.x, full.x);
    EXPECT_EQ(after.width, full.width);
    EXPECT_EQ(after.height, full.height);
    ASSERT_EQ(DP().SetCamera(nullptr), QV_OK);
}

TEST_F(DrawPrim, GlyphTextDrawsThroughTheDrawPrim) {
    IGlyphDrawTarget* const target = r_GetGlyphDrawTarget(&DP());
    ASSERT_NE(target, nullptr);
    // A null draw-prim gives a null target, not an adapter around nothing.
    EXPECT_EQ(r_GetGlyphDrawTarget(nullptr), nullptr);
    ASSERT_EQ(target->SetBlendMode(kGlyphBlendMode), QV_OK);
    EXPECT_EQ(DP().GetBlendMode(), kGlyphBlendMode);
    const std::vector<GlyphVertex> vertices(70 * 4, GlyphVertex{1, 2, 1, 0xFFFFFFFFu, 0, 0});
    ASSERT_EQ(target->DrawTexturedQuads(vertices.data(), 70), QV_OK);
    // Glyph quads go out at most 64 at a time: 70 quads become 64 and 6, which are 128 and 12
    // triangles.
    EXPECT_EQ(DrawnPrimitives(), (std::vector<std::uint32_t>{128, 12}));
    EXPECT_EQ(target->DrawTexturedQuads(nullptr, 1), QV_INVALIDPARAMS);
}

TEST_F(DrawPrim, TheTransformIsTheScreensOrTheLastViewsAndComesBackAfterTheBlock) {
    // Sixteen different values, so a matrix that is transposed or only partly restored does not
    // compare equal.
    const ShaderMatrix4x4 lastView{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Set before the block begins, because this is the value that the world type uses and that the
    // end of the block restores.
    sp::mDrawPrimToClip = lastView;
    // Maps pixels to clip space: x = 0 goes to -1 and 640 to 1, while y = 0 goes to 1 and 480 to
    // -1, since screen rows count downwards. Depth passes through unchanged.
    const ShaderMatrix4x4 screen{2.0f / 640, 0, 0, -1, 0, -2.0f / 480, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(r_DrawPrimScreenTransform(640, 480), screen);

    ASSERT_EQ(DP().BeginDrawPrim(), QV_OK);
    EXPECT_EQ(sp::mDrawPrimToClip.Get(), screen);
    ASSERT_EQ(DP().SetTransformType(QVDRAWPRIM_TRANSFORM_WORLD), QV_OK);
    EXPECT_EQ(sp::mDrawPrimToClip.Get(), lastView);
    // Sent while the world transform is active, so falling back to the screen's would be noticed.
    ASSERT_EQ(DP().SetTransformType(5), QV_OK);
    EXPECT_EQ(sp::mDrawPrimToClip.Get(), lastView) << "other types change nothing";
    // Back to the screen first, so the last check shows that ending the block restored the view's
    // matrix and did not just find it there.
    ASSERT_EQ(DP().SetTransformType(QVDRAWPRIM_TRANSFORM_SCREEN), QV_OK);
    EXPECT_EQ(sp::mDrawPrimToClip.Get(), screen);
    ASSERT_EQ(DP().EndDrawPrim(), QV_OK);
    EXPECT_EQ(sp::mDrawPrimToClip.Get(), lastView);
}

}  // namespace
