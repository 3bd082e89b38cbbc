// Shadow-casting lights on the recording device: which casters reach the
// two volume lists, which list each goes to, and the stencil sequence
// around the light's lit draw.
#include "render/scene/shadows/shadow_casters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "objects/base/object_types.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "objects/models/model.h"
#include "objects/models/model_render_data.h"
#include "render/console/render_console_vars.h"
#include "render/materials/material_mgr.h"
#include "render/models/model_render_data.h"
#include "render/scene/lights/light_rules.h"
#include "render/scene/render_scene.h"
#include "render/scene/shadows/shadow_caster_test.h"
#include "render/scene/shadows/shadow_volume_material.h"
#include "render/scene_support/batch_fixture.h"
#include "render/scene_support/scene_world.h"
#include "render/scene_support/scoped_value.h"
#include "tools/mesh/model_render_writer.h"
#include "tools/model/model_writer.h"
#include "world/bsp/world_model_object.h"
#include "world/sectors/sector_links.h"

namespace {

using scene_test::SceneBlock;
using scene_test::SceneWorld;
using ConsoleInt = scene_test::ScopedConsoleValue<CRenderConsoleVarInt>;

// The same text goes into effects/shadowlit.fx and into LitEffect().source, which ties the file to
// the described effect. It has to differ from kVolumeSource so that the two effects stay apart.
constexpr char kLitSource[] = "lit geometry source";
constexpr char kVolumeSource[] = "shadow volume source";

// The lit geometry's effect: every light pass, no shadow-volume technique.
gfx::recording::Effect LitEffect() {
    using batch_test::Global;
    gfx::recording::Effect effect;
    effect.source = kLitSource;
    effect.parameters = {Global("vObjectSpaceLightPos", gfx::PC_VECTOR, 1, 3)};
    // The tests find lit draws by these exact names, so a light type's entry here has to match the
    // name its test case expects.
    for (const char* name : {"Ambient", "Point", "SpotProjector", "CubeProjector", "Directional", "BlackLight"}) {
        effect.techniques.push_back(material_test::Technique(name, {"vObjectSpaceLightPos"}));
    }
    return effect;
}

// The volumes' effect: only the four shadow-volume techniques.
gfx::recording::Effect VolumeEffect() {
    using batch_test::Global;
    gfx::recording::Effect effect;
    effect.source = kVolumeSource;
    // Both the position and the direction are declared, because the four techniques serve
    // point-like lights as well as directional ones, and each lists both as used.
    effect.parameters = {Global("vObjectSpaceLightPos", gfx::PC_VECTOR, 1, 3),
                         Global("vObjectSpaceLightDir", gfx::PC_VECTOR, 1, 3)};
    const std::vector<std::string> used = {"vObjectSpaceLightPos", "vObjectSpaceLightDir"};
    for (const char* name :
         {"ShadowVolume", "ShadowVolume_Fast", "DirectionalShadowVolume", "DirectionalShadowVolume_Fast"}) {
        effect.techniques.push_back(material_test::Technique(name, used));
    }
    return effect;
}

// The arguments are primitive type (4, a triangle list), base vertex, lowest index, vertex count,
// first index and triangle count. Piece 0 starts at vertex 0 and index 0. Piece 1 follows its 4
// vertices and 2 * 3 = 6 indices, which gives the 4 and the 6 in the far caster's call. The floor
// block also uses piece 1, so its draw reads the same as the far caster's and only the technique
// tells them apart.
constexpr char kNearCasterDraw[] = "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)";
constexpr char kFarCasterDraw[] = "DrawIndexedPrimitive(4, 4, 0, 4, 6, 2)";

// The camera in the west room looking east along +x at (-390, 50, 5). Render
// object 0 is lit geometry (one floor block), object 1 shadow geometry on the
// volume material: a caster between the camera and the light (piece 0) and
// one beyond the light (piece 1), so their draws tell them apart. Object 2's
// slots name no material that exists.
class ShadowedScene : public batch_test::BatchFixture {
protected:
    void SetUp() override {
        extraEffects_ = {LitEffect(), VolumeEffect()};
        BatchFixture::SetUp();
        // A fatal assertion leaves just the function it is in, so a failed base SetUp has to be
        // noticed here before its results are used.
        if (HasFatalFailure()) return;
        content_.WriteFile("effects/shadowlit.fx", kLitSource);
        content_.WriteFile("effects/volume.fx", kVolumeSource);
        MaterialDesc lit;
        lit.effect = "effects\\shadowlit.fx";
        MaterialDesc volume;
        volume.effect = "effects\\volume.fx";
        const std::string volumeName = Write("volume", volume);
        desc_ = scene_test::TwoRoomWorld({{-400, 0, -400}, {400, 200, 400}}, 0, Write("lit", lit));
        // Starting from a copy of object 0 gives all three render objects the same mesh; they
        // differ in their materials alone. That is why equal piece numbers produce equal draw
        // calls.
        RenderObjectSource shadows = desc_.render.objects[0];
        shadows.materials = {volumeName, volumeName};
        desc_.render.objects.push_back(shadows);
        shadows.materials = {"materials\\missing.Mat00", "materials\\missing.Mat00"};
        desc_.render.objects.push_back(shadows);
        // This fills in the description and loads nothing. Each test calls Load() itself, after
        // any change it makes to the levels or the render object.
        SetCasterLevels(1, 1);
        // These hold for the whole test. A test that needs another value puts a scoped one on top,
        // which ends with the test body, before TearDown drops these.
        consoleValues_.push_back(std::make_unique<ConsoleInt>(g_CV_Light_ShadowVolume, 1.0f));
        consoleValues_.push_back(std::make_unique<ConsoleInt>(g_CV_LODShadows, 2.0f));
        consoleValues_.push_back(std::make_unique<ConsoleInt>(g_CV_Light_ShadowBlur, 0.0f));
        // The quaternion has y and w at sin 45 and cos 45 degrees, a quarter turn about the y axis
        // that swings the view from +z to +x.
        camera_.At({-390, 50, 5}).Turned({0, 0.70710678f, 0, 0.70710678f});
        view_.FromSceneDesc(camera_.desc);
        ClearCalls();
    }
    void TearDown() override {
        consoleValues_.clear();
        world_.Unload();
        // The volume material is a process-wide instance that outlives the fixture. Left loaded,
        // it would break a later test that expects no engine material at first.
        CShadowVolumeMaterial::Instance().Release();
        BatchFixture::TearDown();
    }

    // Each caster spans y 40..60 and z 0..10. Camera and light both sit at y 50, z 5 in most
    // tests, so the line between them runs through the middle of the slab.
    static WorldBlockSource Caster(float x0, float x1, std::uint32_t object, std::uint32_t piece, std::uint32_t level) {
        WorldBlockSource block = SceneBlock({x0, 40, 0}, {x1, 60, 10}, piece, level);
        block.renderObject = object;
        return block;
    }
    // Replaces the node's whole block list, so it has to run before Load() to have an effect. With
    // the light at x -250 and the camera at -390, the near caster (-330..-320) lies between them
    // and the far one (-200..-190) beyond the light. The first block is the lit floor on object 0.
    // Passing 2 as object moves both casters to the slots without a material.
    void SetCasterLevels(std::uint32_t nearLevel, std::uint32_t farLevel, std::uint32_t object = 1) {
        desc_.render.bsps[0].nodes[0].blocks = {SceneBlock({-300, 0, 0}, {-200, 10, 10}, 1, 0),
                                                Caster(-330, -320, object, 0, nearLevel),
                                                Caster(-200, -190, object, 1, farLevel)};
    }
    // Returns void because ASSERT_TRUE needs it. A failure is recorded but does not stop the
    // calling test. The unload first lets a test load again after changing desc_.
    void Load() {
        world_.Unload();
        ASSERT_TRUE(world_.Load(desc_));
    }

    // Lights cast at every "LODShadows" unless a test raises their details.
    CLightObject& Light(const QVVector& pos, float radius, std::uint8_t type = kLightPoint) {
        // The world keeps the light; the reference lets a test change its details or flags between
        // frames.
        CLightObject& light = world_.AddLight(pos, radius);
        light.SetLightType(type);
        light.colour[0] = light.colour[1] = light.colour[2] = light.colour[3] = 255;
        return light;
    }
    bool Render() {
        // Dropping the earlier calls means that IndexOf and the draw helpers see one frame, so
        // tests can render several times and still count exactly.
        ClearCalls();
        return RenderScene(&camera_.desc);
    }

    // Each draw with the technique it was made under.
    std::vector<std::pair<std::string, std::string>> TechniqueDraws() const {
        std::vector<std::pair<std::string, std::string>> draws;
        std::string technique;
        const std::string set = "Effect::SetTechnique(";
        for (const std::string& call : Calls()) {
            // Cuts the name from between the brackets: in "Effect::SetTechnique(Point)" the prefix
            // is 21 characters and the bracket is at 26, which leaves the 5 of "Point". The name
            // stays in force for later draws until the next such call; draws before the first one
            // get an empty name.
            if (call.rfind(set, 0) == 0) technique = call.substr(set.size(), call.find(')') - set.size());
            if (call.rfind("DrawIndexedPrimitive(", 0) == 0) draws.emplace_back(technique, call.substr(0, call.find(')') + 1));
        }
        return draws;
    }
    std::vector<std::string> DrawsWith(const std::string& technique) const {
        std::vector<std::string> draws;
        for (const auto& [name, draw] : TechniqueDraws()) {
            // Whole names are compared, so asking for "ShadowVolume" leaves out
            // "ShadowVolume_Fast". Draws come back in call order.
            if (name == technique) draws.push_back(draw);
        }
        return draws;
    }

    ClientWorldDesc desc_;
    SceneWorld world_;
    scene_test::CameraDesc camera_;
    // Shadows on, at every detail, without the blur, unless a test says otherwise.
    std::vector<std::unique_ptr<ConsoleInt>> consoleValues_;
};

using DrawList = std::vector<std::string>;

// Setting 0 makes every caster robust and 3 makes every caster fast. 1 and 2 choose for each
// caster by whether its shadow can cover the camera, and the out-of-range 7 behaves like 0. The
// choice matters because the fast count goes wrong when the camera is inside a volume.
TEST_F(ShadowedScene, TheZPassSettingSendsEachCasterToTheFastOrTheRobustList) {
    Load();
    Light({-250, 50, 5}, 200);
    const struct {
        std::int32_t zPass;
        DrawList fast, robust;
    } cases[] = {
        {0, {}, {kNearCasterDraw, kFarCasterDraw}},
        {3, {kNearCasterDraw, kFarCasterDraw}, {}},
        // The caster between the camera and the light throws its shadow over
        // the camera; the one beyond the light throws it away from it.
        {1, {kFarCasterDraw}, {kNearCasterDraw}},
        {2, {kFarCasterDraw}, {kNearCasterDraw}},
        {7, {}, {kNearCasterDraw, kFarCasterDraw}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zPass);
        ConsoleInt zPass(g_CV_Light_ShadowVolumeZPass, static_cast<float>(c.zPass));
        ASSERT_TRUE(Render());
        DrawList fast = DrawsWith("ShadowVolume_Fast"), robust = DrawsWith("ShadowVolume");
        // The order of draws within a list is not part of the test. Sorted as text, "(4, 0" comes
        // before "(4, 4", so expected lists name the near caster first.
        std::sort(fast.begin(), fast.end());
        std::sort(robust.begin(), robust.end());
        EXPECT_EQ(fast, c.fast);
        EXPECT_EQ(robust, c.robust);
        EXPECT_EQ(DrawsWith("Point").size(), 1u) << "the lit draw still comes";
    }
}

TEST_F(ShadowedScene, AShadowedLightCountsItsVolumesIntoTheStencilAroundTheLitDraw) {
    Load();
    Light({-250, 50, 5}, 200);
    // With setting 1 each list gets one caster, so the recorded sequence passes through both the
    // fast and the robust technique.
    ConsoleInt zPass(g_CV_Light_ShadowVolumeZPass, 1.0f);
    ASSERT_TRUE(Render());
    std::vector<std::string> sequence;
    const std::size_t start = IndexOf("SetRenderState(52, 1)");
    ASSERT_LT(start, Calls().size());
    for (std::size_t i = start; i < Calls().size(); ++i) {
        const std::string& call = Calls()[i];
        // Keeps the calls that matter to the sequence and drops the rest of the state changes.
        // SetScissorRect is kept though the expected list has none: a rectangle set again between
        // the volumes and the lit draw would show up as an extra entry.
        for (const char* kept : {"SetRenderState(52,", "SetRenderState(23,", "SetRenderState(19,", "SetRenderState(174,",
                                 "Clear(", "Effect::SetTechnique(", "DrawIndexedPrimitive(", "SetScissorRect("}) {
            if (call.rfind(kept, 0) == 0) sequence.push_back(call.substr(0, call.find(')') + 1));
        }
    }
    const std::vector<std::string> want = {
        "SetRenderState(52, 1)",                 // stencil on
        "SetRenderState(23, 2)",                 // Z less
        "Clear(0, 4, 0x00000000, 1, 0)",         // the stencil to 0
        "Effect::SetTechnique(ShadowVolume_Fast)",
        kFarCasterDraw,
        "Effect::SetTechnique(ShadowVolume)",
        kNearCasterDraw,
        "SetRenderState(23, 3)",                 // Z equal for the lit draw
        "Effect::SetTechnique(Point)",
        "DrawIndexedPrimitive(4, 4, 0, 4, 6, 2)",  // the floor, lit where the stencil is 0
        "SetRenderState(174, 0)",                // the light's scissor reset
        "SetRenderState(52, 0)",                 // then the volumes ended
        "SetRenderState(19, 5)",
    };
    // Guards the range built below from reading past the end. Only the leading part is compared,
    // since the frame goes on after this light.
    ASSERT_GE(sequence.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    // The scissor is set before the volumes and held through them.
    const std::size_t rect = IndexOf("SetScissorRect(");
    EXPECT_LT(rect, start);
}

TEST_F(ShadowedScene, BlocksPassByLodShadowsAgainstTheLightsDetailAndTheirLevel) {
    // Near caster at level 1, far caster at level 3: the first passes even at "LODShadows" 0, the
    // second needs 2.
    SetCasterLevels(1, 3);
    Load();
    CLightObject& light = Light({-250, 50, 5}, 200);
    const struct {
        std::int32_t lodShadows;
        std::uint8_t detailA;
        DrawList casters;
    } cases[] = {
        {0, 0, {kNearCasterDraw}},                  // level 3 wants "LODShadows" 2
        {1, 0, {kNearCasterDraw}},
        {2, 0, {kNearCasterDraw, kFarCasterDraw}},
        {1, 2, {}},                                 // the light casts (detail B) but its blocks wait for 2
    };
    // Setting 0 puts every caster in the robust list, so reading that one technique is enough to
    // see which blocks passed.
    ConsoleInt zPass(g_CV_Light_ShadowVolumeZPass, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lodShadows);
        ConsoleInt lod(g_CV_LODShadows, static_cast<float>(c.lodShadows));
        // Entry 1 is the detail that gates blocks, entry 2 the one for objects. Raising entry 1
        // alone to 2 leaves the light casting, but at "LODShadows" 1 its blocks are held back.
        light.detailSettings[1] = c.detailA;
        ASSERT_TRUE(Render());
        DrawList robust = DrawsWith("ShadowVolume");
        std::sort(robust.begin(), robust.end());
        EXPECT_EQ(robust, c.casters);
        // The stencil is switched on once for the light when at least one volume was gathered,
        // however many there are.
        EXPECT_EQ(CallsStartingWith("SetRenderState(52, 1)").size(), c.casters.empty() ? 0u : 1u)
            << "no volumes, no stencil";
    }
}

TEST_F(ShadowedScene, LightsThatDoNotCastDrawNoVolumes) {
    Load();
    CLightObject& light = Light({-250, 50, 5}, 200);
    const struct {
        const char* what;
        std::int32_t shadowVolume, lodShadows;
        std::uint8_t details;
    } cases[] = {
        {"shadow volumes off", 0, 2, 0},
        {"both shadow details above LODShadows", 1, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleInt volumes(g_CV_Light_ShadowVolume, static_cast<float>(c.shadowVolume));
        ConsoleInt lod(g_CV_LODShadows, static_cast<float>(c.lodShadows));
        // Both details have to exceed the setting, here 2 against 1, for the light to stop
        // casting; the light itself must still draw its lit pass.
        light.detailSettings[1] = light.detailSettings[2] = c.details;
        ASSERT_TRUE(Render());
        EXPECT_EQ(DrawsWith("Point").size(), 1u);
        EXPECT_TRUE(DrawsWith("ShadowVolume").empty());
        EXPECT_TRUE(DrawsWith("ShadowVolume_Fast").empty());
        EXPECT_TRUE(CallsStartingWith("SetRenderState(52, 1)").empty());
        EXPECT_TRUE(CallsStartingWith("Clear(0, 4,").empty());
    }
}

TEST_F(ShadowedScene, EveryShadowCastingLightTypeDrawsItsVolumesWithItsTechniques) {
    Load();
    const struct {
        std::uint8_t type;
        const char* lit;
        const char* robust;
    } cases[] = {{kLightPoint, "Point", "ShadowVolume"},
                 {kLightSpotProjector, "SpotProjector", "ShadowVolume"},
                 {kLightCubeProjector, "CubeProjector", "ShadowVolume"},
                 {kLightBlack, "BlackLight", "ShadowVolume"},
                 {kLightDirectional, "Directional", "DirectionalShadowVolume"}};
    ConsoleInt zPass(g_CV_Light_ShadowVolumeZPass, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lit);
        // From the west wall facing +x, both casters well inside every volume.
        CLightObject& light = Light({-390, 50, 5}, 300, c.type);
        light.SetRotation({0, 0.70710678f, 0, 0.70710678f});
        light.SetDirectionalDims({100, 100, 300});
        light.spotThird = 1;
        ASSERT_TRUE(Render());
        // One draw per caster. The directional light has its own volume technique, while the other
        // four types share "ShadowVolume".
        EXPECT_EQ(DrawsWith(c.robust).size(), 2u);
        EXPECT_EQ(DrawsWith(c.lit).size(), 1u);
        const std::size_t volumes = IndexOf("Effect::SetTechnique(" + std::string(c.robust) + ")");
        EXPECT_LT(volumes, IndexOf("Effect::SetTechnique(" + std::string(c.lit) + ")")) << "volumes first";
        const std::size_t lit = IndexOf("Effect::SetTechnique(" + std::string(c.lit) + ")");
        std::size_t ended = 0;
        // Counts from the first lit draw's technique to the end of the frame, so a second
        // switch-off by any later step would also fail the test.
        for (std::size_t i = lit; i < Calls().size(); ++i) ended += Calls()[i].rfind("SetRenderState(52, 0)", 0) == 0 ? 1 : 0;
        EXPECT_EQ(ended, 1u) << "the stencil is turned off once, after the lit draw";
        // The world still holds the light, so it is hidden and taken out of its sectors. Otherwise
        // the next case would draw two lights' volumes, 4 draws instead of 2.
        light.flags = 0;
        UnlinkObjectFromSectors(light);
    }
}

TEST_F(ShadowedScene, ShadowBlocksThatNameNoMaterialDrawWithTheRigidVolumeMaterial) {
    // Both casters move to object 2, whose material names lead nowhere, so any volume drawn has to
    // come from the fallback material.
    SetCasterLevels(1, 1, 2);
    Load();
    Light({-250, 50, 5}, 200);
    ConsoleInt zPass(g_CV_Light_ShadowVolumeZPass, 0.0f);
    ASSERT_TRUE(Render());
    EXPECT_TRUE(DrawsWith("ShadowVolume").empty()) << "no engine material: nothing to draw them with";

    MaterialDesc volume;
    volume.effect = "effects\\volume.fx";
    WriteEngine(kShadowVolumeMaterial, volume);
    // The world is not loaded again before the next render. The fallback is therefore looked up
    // when the casters are drawn, not fixed when the world loads.
    CShadowVolumeMaterial::Instance().Load();
    ASSERT_NE(CShadowVolumeMaterial::Instance().Get(), nullptr);
    ASSERT_TRUE(Render());
    DrawList robust = DrawsWith("ShadowVolume");
    std::sort(robust.begin(), robust.end());
    EXPECT_EQ(robust, (DrawList{kNearCasterDraw, kFarCasterDraw}));
}

// Objects a light reaches, by their own shadow detail.
TEST(ShadowCasterObjects, ModelsAndWorldModelsCastUpToLodShadows) {
    // None of these is bound or placed in a world: the answer rests on the object's kind, its
    // shadowLod and its internal flags.
    CModelInstance model;
    CWorldModelObject worldModel;
    CLightObject light;
    const struct {
        const char* what;
        CQVObject* object;
        std::uint16_t shadowLod;
        std::uint16_t internalFlags;
        std::int32_t lodShadows;
        bool casts;
    } cases[] = {
        {"model at its detail", &model, 1, 0, 1, true},
        {"model above it", &model, 2, 0, 1, false},
        {"model, LODShadows clamped to 2", &model, 2, 0, 9, true},
        {"world model at its detail", &worldModel, 0, 0, 0, true},
        {"world model above it", &worldModel, 1, 0, 0, false},
        {"the main world model", &worldModel, 0, kInternalMainWorldModel, 2, false},
        {"a light", &light, 0, 0, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene_test::ScopedValue<CRenderConsoleVarInt, std::int32_t> lod(g_CV_LODShadows, c.lodShadows);
        // Both objects get the value, as the row looks at just one of them; for the light row the
        // kind alone decides.
        model.shadowLod = worldModel.shadowLod = c.shadowLod;
        c.object->internalFlags = c.internalFlags;
        EXPECT_EQ(IsShadowCasterAtLOD(*c.object), c.casts);
        c.object->internalFlags = 0;
    }
}

// A bound model whose one piece casts, its shadow mesh being reference 1,
// in front of the camera (at the origin looking down +z).
class ShadowCasterModels : public batch_test::BatchFixture {
protected:
    void SetUp() override {
        BatchFixture::SetUp();
        if (HasFatalFailure()) return;
        // The engine's volume materials are written before the model is read and bound, so they
        // are on disk by the time a shadow mesh needs one.
        for (const char* name : kShadowVolumeMaterials) WriteEngine(name, batch_test::BatchMaterial(3));
        savedReader_ = model_GetRenderDataReader();
        savedMaker_ = model_GetRenderInstanceMaker();
        // The reader has to be in place before ReadModel00p and the maker before BindModel, or the
        // model would come without the render data that data_ points to. Both hooks are global,
        // hence the saved values that TearDown puts back.
        model_SetRenderDataReader(&r_ReadModelRenderDataOf);
        model_SetRenderInstanceMaker(&r_MakeModelRenderInstance);
        ModelDesc desc;
        desc.nodes = {{"root", -1, 0, QVRigidTransform({0, 0, 0}, QVRotation())}};
        desc.geometry = true;
        ModelLodDesc lod;
        lod.castShadow = true;
        lod.indices = {0};
        desc.pieces = {{"body", {lod}}};
        MeshRefDesc ref;
        ref.inlineBlock = batch_test::EightPieceBlock();
        ModelRenderSectionDesc section;
        // Both references hold the same geometry, so a test cannot tell them apart by their
        // contents and compares the mesh pointer instead.
        section.refs = {ref, ref};
        desc.renderData = WriteModelRenderSection(section);
        ByteInStream stream(WriteModelFile(desc));
        ASSERT_EQ(model_->ReadModel00p(stream, "models\\caster.Model00p"), QV_OK);
        ASSERT_TRUE(instance_.BindModel(model_.get(), ObjectCreateInfo()));
        data_ = dynamic_cast<CModelInstanceRenderData*>(instance_.GetRenderInstance());
        ASSERT_NE(data_, nullptr);
        instance_.flags = kFlagVisible;
        instance_.pos = {0, 0, 50};
        instance_.visRadius = 5;
    }
    void TearDown() override {
        // The lists go first, since their items refer to meshes of the bound model that the
        // following steps take down.
        fast_.Release();
        robust_.Release();
        instance_.UnbindModel();
        // Its render data holds device objects: gone before the device.
        model_.reset();
        model_SetRenderInstanceMaker(savedMaker_);
        model_SetRenderDataReader(savedReader_);
        BatchFixture::TearDown();
    }

    ModelRenderDataReader savedReader_ = nullptr;
    ModelRenderInstanceMaker savedMaker_ = nullptr;
    std::unique_ptr<CModel> model_ = std::make_unique<CModel>();
    CModelInstance instance_;
    // Borrowed from instance_, so it is valid only between BindModel and UnbindModel.
    CModelInstanceRenderData* data_ = nullptr;
    CObjectBatchList fast_, robust_;
};

TEST_F(ShadowCasterModels, ModelsCastTheirShadowMeshWhenLodShadowsReachesThem) {
    const struct {
        const char* what;
        QVVector pos;
        std::uint16_t shadowLod;
        std::uint8_t detailB;
        std::int32_t zPass;
        std::size_t fast, robust;
        // Last and with a default, so that rows can leave it out; only the hidden case gives 0.
        std::uint32_t flags = kFlagVisible;
    } cases[] = {
        {"robust for all", {0, 0, 50}, 0, 0, 0, 0, 1},
        {"fast for all", {0, 0, 50}, 0, 0, 3, 1, 0},
        {"beyond the light, shadow away from the camera", {0, 0, 150}, 0, 0, 1, 1, 0},
        {"between the camera and the light", {0, 0, 50}, 0, 0, 2, 0, 1},
        {"its shadow detail above LODShadows", {0, 0, 50}, 2, 0, 0, 0, 0},
        {"the light's object detail above LODShadows", {0, 0, 50}, 0, 2, 0, 0, 0},
        // Behind the camera, with the light in front: its shadow cannot reach the view.
        {"outside the caster planes", {0, 0, -50}, 0, 0, 0, 0, 0},
        {"hidden by the game", {0, 0, 50}, 0, 0, 0, 0, 0, 0},
    };
    // At 1, a shadow detail of 2 on either the model or the light is too high, while 0 passes.
    scene_test::ScopedValue<CRenderConsoleVarInt, std::int32_t> lod(g_CV_LODShadows, 1);
    // The camera is at the origin, so a model at z 50 stands between it and the light and throws
    // its shadow back over the camera. One at z 150 throws it onward, away from the view.
    const QVVector light{0, 0, 100};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene_test::ScopedValue<CRenderConsoleVarInt, std::int32_t> zPass(g_CV_Light_ShadowVolumeZPass, c.zPass);
        instance_.pos = c.pos;
        instance_.shadowLod = c.shadowLod;
        instance_.flags = c.flags;
        PointShadowCasterTest test(view_, light);
        // No blocks are passed, so what lands in the lists comes from the one model. The 0 is the
        // block detail, which plays no part here.
        SubmitShadowCasters(view_, light, {}, {&instance_}, 0, c.detailB, ShadowCasterLists{fast_, robust_}, test);
        EXPECT_EQ(fast_.GetItemCount(), c.fast);
        EXPECT_EQ(robust_.GetItemCount(), c.robust);
        for (const CObjectBatchList* list : {&fast_, &robust_}) {
            for (std::size_t i = 0; i < list->GetItemCount(); ++i) {
                EXPECT_EQ(list->GetItem(i).ref, data_->GetShadowMesh()) << "the shadow mesh, not the model's own";
            }
        }
        // Submitting adds to the lists. Without the release, the robust item of the first row
        // would still be there in the second, which expects none.
        fast_.Release();
        robust_.Release();
    }
}

TEST_F(ShadowCasterModels, DirectionalCastersHaveNoCasterPlanes) {
    scene_test::ScopedValue<CRenderConsoleVarInt, std::int32_t> zPass(g_CV_Light_ShadowVolumeZPass, 0);
    // Behind the camera, lit from behind: its shadow falls along +z into the view.
    instance_.pos = {0, 0, -50};
    DirectionalShadowCasterTest test(view_, {0, 0, 1});
    SubmitDirectionalShadowCasters(view_, {}, {&instance_}, 0, 0, ShadowCasterLists{fast_, robust_}, test);
    EXPECT_EQ(robust_.GetItemCount(), 1u);
    EXPECT_EQ(fast_.GetItemCount(), 0u);
}

TEST_F(ShadowCasterModels, RigidShadowPiecesWithoutAMaterialDrawWithTheRigidVolumeMaterial) {
    // Replaces the material SetUp wrote under this name, and has to come before Load() reads it.
    WriteEngine(kShadowVolumeMaterial, batch_test::BatchMaterial(5));
    CShadowVolumeMaterial::Instance().Load();
    CMaterial* const rigid = CShadowVolumeMaterial::Instance().Get();
    ASSERT_NE(rigid, nullptr);
    // A material index past the shadow mesh's slots: the data names none.
    RenderPiece& piece = data_->GetShadowMesh()->Lock()->GetPieces()[0];
    data_->GetShadowMesh()->Unlock();
    piece.materialIndex = 5;
    const struct {
        const char* what;
        std::uint8_t bones;
        std::size_t items;
    } cases[] = {
        {"rigid", 0, 1},
        // Skinned geometry drawn unskinned would throw a wrong shadow.
        {"boned", 1, 0},
    };
    scene_test::ScopedValue<CRenderConsoleVarInt, std::int32_t> zPass(g_CV_Light_ShadowVolumeZPass, 0);
    const QVVector light{0, 0, 100};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        piece.boneCount = c.bones;
        PointShadowCasterTest test(view_, light);
        SubmitShadowCasters(view_, light, {}, {&instance_}, 0, 0, ShadowCasterLists{fast_, robust_}, test);
        // Fatal on purpose: item 0 is read next, and it exists only when the count is right.
        ASSERT_EQ(robust_.GetItemCount(), c.items);
        if (c.items) {
            EXPECT_EQ(robust_.GetItem(0).material, rigid);
        }
        robust_.Release();
    }
    piece.boneCount = 0;
    piece.materialIndex = 0;
    // This fixture's TearDown does not release the shared material, so the test that loaded it
    // does, while the device is still there.
    CShadowVolumeMaterial::Instance().Release();
}

}  // namespace
