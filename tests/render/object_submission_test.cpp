// What the passes hand their batch lists: a model's pieces by pass, level of
// detail, hidden set and shadow; its decals; world blocks and world models;
// the object tests; and the box of what a light pass took.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "objects/instances/model_instance.h"
#include "objects/kinds/custom_render_object.h"
#include "objects/models/model.h"
#include "render/console/render_console_vars.h"
#include "render/decals/model_decals.h"
#include "render/models/model_render_data.h"
#include "render/scene/batches/object_submission.h"
#include "render/scene/render_scene.h"
#include "render/scene/scene_renderer.h"
#include "render/scene_support/batch_fixture.h"
#include "render/scene_support/scene_world.h"
#include "render/scene_support/scoped_value.h"
#include "tools/mesh/model_render_writer.h"
#include "tools/model/model_writer.h"
#include "render/effects/global_shader_params.h"
#include "objects/models/model_render_data.h"
#include "world/bsp/world_model_object.h"

namespace {

using batch_test::BatchFixture;
using scene_test::SceneBlock;
using scene_test::SceneWorld;

using scene_test::ScopedValue;

// Six model pieces over render pieces of the eight-piece block:
// 0 opaque, 1 translucent, 2 opaque, 3 opaque and casting shadows,
// 4 a LOD whose first index is past the block, 5 two LODs (render piece 5
// near, 6 from 50 units on).
struct ModelPieces {
    // The model borrows these arrays, so the order matters: the index lists get their final size
    // first, then the LODs take their data pointers, then the pieces take LOD pointers. Growing
    // indices or lods afterwards would move the storage under those pointers. The list {99, 4}
    // puts an index past the eight render pieces ahead of a good one, so finding piece 4 in a
    // result shows that the walk goes on after skipping 99.
    ModelPieces() {
        const std::vector<std::vector<std::uint32_t>> lists = {{0}, {1}, {2}, {3}, {99, 4}, {5}, {6}};
        indices = lists;
        lods.resize(indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i) {
            lods[i].indices = indices[i].data();
            lods[i].indexCount = static_cast<std::uint32_t>(indices[i].size());
        }
        lods[1].translucent = true;
        lods[3].castShadow = true;
        lods[6].switchDistance = 50.0f;
        pieces.resize(6);
        for (std::size_t i = 0; i < 5; ++i) {
            pieces[i].lods = &lods[i];
            pieces[i].lodCount = 1;
        }
        // A piece holds its LODs as a pointer and a count, so the near and the far one have to be
        // neighbours: lods[5] is the near one and lods[6] takes over at 50.
        pieces[5].lods = &lods[5];
        pieces[5].lodCount = 2;
        model.pieces = pieces.data();
        model.pieceCount = static_cast<std::uint32_t>(pieces.size());
        model.nodeCount = 1;
    }
    // The arrays belong to the vectors, so the model lets go of them before its own destructor
    // runs. That destructor comes ahead of the vectors' because model is declared last.
    ~ModelPieces() {
        model.pieces = nullptr;
        model.pieceCount = 0;
    }
    std::vector<std::vector<std::uint32_t>> indices;
    std::vector<CPieceLOD> lods;
    std::vector<CModelPiece> pieces;
    CModel model;
};

// Loads one render data with the eight-piece block in both mesh refs and builds an instance on it,
// with a_ in material slot 0 and b_ in slot 1. The tests call a submit function on list_, read the
// items back and release the list before the next case, since items of two cases would otherwise
// add up.
class Submission : public BatchFixture {
protected:
    void SetUp() override {
        BatchFixture::SetUp();
        // A failed ASSERT in the base set-up returns from that function alone, so without this
        // test the rest would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        for (const char* name : kShadowVolumeMaterials) WriteEngine(name, batch_test::BatchMaterial(3));
        MeshRefDesc ref;
        ref.inlineBlock = batch_test::EightPieceBlock();
        ModelRenderSectionDesc section;
        section.refs = {ref, ref};
        ByteInStream stream(WriteModelRenderSection(section));
        ASSERT_TRUE(renderData_.Load(stream, Device()));
        instanceData_ = std::make_unique<CModelInstanceRenderData>(renderData_);
        instanceData_->GetMaterials().Set(0, a_);
        instanceData_->GetMaterials().Set(1, b_);
        // Calls recorded while loading are dropped, so that a test counts its own draws.
        ClearCalls();
    }
    void TearDown() override {
        // The order runs against that of the set-up: list items point at meshes and materials, and
        // the instance was built on renderData_, so each goes before what it refers to.
        list_.Release();
        instanceData_.reset();
        renderData_.Destroy();
        BatchFixture::TearDown();
    }

    // The render pieces of the list's items, and whether all came from the mesh.
    std::multiset<std::uint32_t> ItemPieces(const RenderMeshRef* expectedRef = nullptr) const {
        // A multiset keeps duplicates, so a piece submitted twice fails against an expected set
        // that names it once.
        std::multiset<std::uint32_t> pieces;
        for (std::size_t i = 0; i < list_.GetItemCount(); ++i) {
            const BatchItem& item = list_.GetItem(i);
            // Without an expected ref the mesh check is skipped, for tests that compare piece
            // numbers alone.
            if (expectedRef) {
                EXPECT_EQ(item.ref, expectedRef);
            }
            // The number is the piece's distance from the block's first piece. An item without a
            // piece counts as 1000, far beyond the eight that exist, so it can't pass for a real
            // one.
            pieces.insert(item.piece ? static_cast<std::uint32_t>(item.piece - item.block->GetPieces()) : 1000u);
        }
        return pieces;
    }

    CModelRenderData renderData_;
    std::unique_ptr<CModelInstanceRenderData> instanceData_;
};

TEST_F(Submission, ModelPiecesByPassTranslucencyHiddenSetAndShadow) {
    // Distance 100 is past the switch at 50, so model piece 5 shows as render piece 6. Piece 1 has
    // the translucent LOD and is missing from the ambient row, while alpha 128 moves the whole
    // model to the translucent pass, opaque LODs included. The shadow row leaves piece 3, the one
    // LOD with castShadow.
    ModelPieces shape;
    const struct {
        const char* name;
        bool opaque, translucent, shadow;
        std::uint8_t alpha;
        std::multiset<std::uint32_t> pieces;
    } cases[] = {
        {"ambient pass, opaque object", true, false, false, 255, {0, 3, 4, 6}},
        {"translucent pass, opaque object", false, true, false, 255, {1}},
        {"translucent pass, translucent object", false, true, false, 128, {0, 1, 3, 4, 6}},
        {"both", true, true, false, 255, {0, 1, 3, 4, 6}},
        {"shadow: only shadow-casting LODs", true, false, true, 255, {3}},
        {"neither", false, false, false, 255, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModelInstance object;
        object.pos = {0, 0, 100};
        object.colour[3] = c.alpha;
        // One bit per model piece: bit 2 hides piece 2, so 2 is absent from every row above.
        object.hiddenPieces = std::uint64_t{1} << 2;
        SubmitModelData(view_, object, shape.model, *instanceData_, c.opaque, c.translucent, c.shadow, list_);
        EXPECT_EQ(ItemPieces(c.shadow ? instanceData_->GetShadowMesh() : instanceData_->GetMesh()), c.pieces);
        for (std::size_t i = 0; i < list_.GetItemCount(); ++i) {
            EXPECT_EQ(list_.GetItem(i).object, &object);
            // Alpha sits in the top byte over the default white, so alpha 128 gives 0x80FFFFFF.
            EXPECT_EQ(list_.GetItem(i).colour, (std::uint32_t{c.alpha} << 24) | 0xFFFFFFu);
        }
        list_.Release();
    }
}

// The plain distance is 40 and the switch lies at 50. An instance bias of 20 makes 60, a console
// bias of 10 makes exactly 50, which already counts as far, and a scale of 2 makes 80. Scale 0
// with a bias of 500 still picks the near LOD, so the scale has to apply to the biased sum: (40 +
// 500) * 0 is 0. A bias of -100 gives -60, which is held at 0.
TEST_F(Submission, TheLodDistanceFollowsTheBiasesAndScale) {
    ModelPieces shape;
    CModelInstance object;
    object.pos = {0, 0, 40};
    const struct {
        const char* name;
        std::int32_t instanceBias;
        float bias, scale;
        std::uint32_t piece;
    } cases[] = {
        {"near", 0, 0, 1, 5},
        {"the instance's bias", 20, 0, 1, 6},
        {"the console bias", 0, 10, 1, 6},
        {"the scale", 0, 0, 2, 6},
        {"scale 0: the nearest LOD", 0, 0, 0, 5},
        {"far, scale 0", 500, 0, 0, 5},
        {"a negative sum is 0", -100, 0, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedValue<CRenderConsoleVarFloat, float> bias(g_CV_ModelLODDistanceBias, c.bias);
        ScopedValue<CRenderConsoleVarFloat, float> scale(g_CV_ModelLODDistanceScale, c.scale);
        object.lodDistanceBias = c.instanceBias;
        SubmitModelData(view_, object, shape.model, *instanceData_, true, false, false, list_);
        const std::multiset<std::uint32_t> pieces = ItemPieces();
        // Both halves are needed: the right LOD is there once, and the other LOD of the same model
        // piece isn't submitted beside it.
        EXPECT_EQ(pieces.count(c.piece), 1u);
        EXPECT_EQ(pieces.count(c.piece == 5 ? 6 : 5), 0u);
        list_.Release();
    }
}

// Nothing is hidden here and the object stands at its default position, so the near LOD gives
// piece 5. Of the opaque pieces 0, 2, 3, 4 and 5, piece 0 falls out through an emptied slot and
// piece 3 through slot 7, which is past the end. Piece 1 is left out as translucent.
TEST_F(Submission, PiecesWithoutAMaterialOrEffectAreLeftOut) {
    ModelPieces shape;
    CModelInstance object;
    // Slot 1 (material index 1) is emptied; the block only has two slots.
    RenderBlock* const block = instanceData_->GetMesh()->Lock();
    ASSERT_NE(block, nullptr);
    block->GetPieces()[0].materialIndex = 1;
    block->GetPieces()[3].materialIndex = 7;
    instanceData_->GetMaterials().Set(1, nullptr);
    SubmitModelData(view_, object, shape.model, *instanceData_, true, false, false, list_);
    EXPECT_EQ(ItemPieces(), (std::multiset<std::uint32_t>{2, 4, 5}));
    // The lock is held across the submit and the read-back, as ItemPieces measures each item from
    // the block's pieces.
    instanceData_->GetMesh()->Unlock();
}

TEST_F(Submission, ABoundModelEvaluatesItsBoneNodesAndDrawsWithTheirMatrices) {
    // Both hooks are global, so the earlier ones are kept here and put back at the end. The render
    // data comes in through the reader and the render instance through the maker, so both are set
    // before ReadModel00p and BindModel run.
    const ModelRenderDataReader savedReader = model_GetRenderDataReader();
    const ModelRenderInstanceMaker savedMaker = model_GetRenderInstanceMaker();
    model_SetRenderDataReader(&r_ReadModelRenderDataOf);
    model_SetRenderInstanceMaker(&r_MakeModelRenderInstance);

    // The arm is posed 20 further out than it was bound.
    ModelDesc desc;
    desc.nodes = {{"root", -1, 0, QVRigidTransform({0, 0, 0}, QVRotation())},
                  {"arm", 0, 0, QVRigidTransform({0, 0, 10}, QVRotation())}};
    ModelAnimDesc still;
    still.name = "still";
    still.keyframes = {{0, ""}};
    AddStoredAnimation(desc, still,
                       {std::vector<QVRigidTransform>{QVRigidTransform({0, 0, 0}, QVRotation()),
                                                      QVRigidTransform({0, 0, 30}, QVRotation())}});
    desc.geometry = true;
    desc.pieces = {{"body", {{0, 0, false, false, {0, 1}}}}};
    MeshRefDesc ref;
    ref.inlineBlock = batch_test::EightPieceBlock();
    // Ties render piece 0 to node 1, the arm. The model piece draws render pieces 0 and 1, which
    // gives the two items expected below.
    ref.inlineBlock.pieces[0].boneNodes = {1};
    ModelRenderSectionDesc section;
    section.refs = {ref};
    desc.renderData = WriteModelRenderSection(section);
    CModel model;
    ByteInStream stream(WriteModelFile(desc));
    ASSERT_EQ(model.ReadModel00p(stream, "models\\arm.Model00p"), QV_OK);
    {
        // The inner scope ends the instance before the hooks go back and before the model it was
        // bound to is destroyed.
        CModelInstance instance;
        ASSERT_TRUE(instance.BindModel(&model, ObjectCreateInfo()));
        auto* const data = dynamic_cast<CModelInstanceRenderData*>(instance.GetRenderInstance());
        ASSERT_NE(data, nullptr);
        data->GetMaterials().Set(0, a_);
        instance.flags = kFlagVisible;
        instance.pos = {0, 0, 50};
        // Node matrices are built on demand. This check rules out that binding had already built
        // the arm's matrix, so the valid one found after the submit must come from the submit.
        EXPECT_FALSE(instance.IsNodeMatrixValid(1));
        SubmitModel(view_, instance, true, false, false, list_);
        ASSERT_EQ(list_.GetItemCount(), 2u);
        EXPECT_TRUE(instance.IsNodeMatrixValid(1)) << "the bone node was asked for and built";
        ASSERT_TRUE(list_.RenderSorted(view_, 0, 0, nullptr, nullptr));
        const QVMatrix34& arm = instance.GetNodeMatrices()[1];
        // Element 0 is the piece's first bone and not node 0: boneNodes = {1} maps slot 0 to the
        // arm, so what is written there has to equal the matrix of node 1.
        const ShaderMatrix3x4 written = sp::mModelObjectNodes.GetElement(0);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), arm.m));
        EXPECT_FALSE(std::equal(written.begin(), written.end(), QVMatrix34::Identity().m)) << "the pose moved the arm";
        EXPECT_EQ(Draws().size(), 2u) << "the boned piece is not merged with the next";
        // The list goes first, since its items still point at the instance.
        list_.Release();
        instance.UnbindModel();
    }
    model_SetRenderInstanceMaker(savedMaker);
    model_SetRenderDataReader(savedReader);
}

// The instance is never bound to a model, so there is no mesh to take pieces from. Being visible
// with both pass flags set must not be enough to add an item.
TEST_F(Submission, AModelWithoutRenderDataSubmitsNothing) {
    CModelInstance object;
    object.flags = kFlagVisible;
    SubmitModel(view_, object, true, true, false, list_);
    EXPECT_TRUE(list_.IsEmpty());
}

TEST_F(Submission, ViewObjectsPassTheObjectTests) {
    RenderObject world{&ref_, slots_};
    // Both entries share one render object and differ in the piece and in the last number, the
    // shadow level: 0 for an ordinary block, 1 and up for a shadow block. A shadow block let in by
    // mistake would show as piece 2.
    WorldBlockEntry ordinary{&world, 1, 0, 0};
    WorldBlockEntry shadowBlock{&world, 2, 0, 1};
    const std::vector<WorldBlockEntry*> blocks = {&ordinary, &shadowBlock};

    CCustomRenderObject shown, hidden, mainWorld, faded, badScale;
    for (CCustomRenderObject* custom : {&shown, &hidden, &mainWorld, &faded, &badScale}) {
        custom->flags = kFlagVisible;
        custom->material = a_;
    }
    // Each of these differs from shown in one thing. A missing visible flag, the main world
    // model's mark and a scale of 0 keep an object out of all three rows, while alpha 100 moves
    // faded from the ambient to the translucent row. The visible container adds no item, and the
    // null entry must be stepped over.
    hidden.flags = 0;
    mainWorld.internalFlags = kInternalMainWorldModel;
    faded.colour[3] = 100;
    badScale.scale = 0.0f;
    CContainerObject container;
    container.flags = kFlagVisible;
    const std::vector<CQVObject*> objects = {&shown, &hidden, &mainWorld, &faded, &badScale, &container, nullptr};

    const struct {
        const char* name;
        bool opaque, translucent;
        std::vector<const CQVObject*> objects;
        std::uint32_t worldBlocks;
    } cases[] = {
        {"ambient", true, false, {&shown}, 1},
        {"translucent", false, true, {&faded}, 0},
        {"both", true, true, {&shown, &faded}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The return value tells whether something was submitted. The expectation works that out
        // from the row: one object or one world block is enough.
        EXPECT_EQ(SubmitViewObjects(view_, blocks, objects, c.opaque, c.translucent, list_),
                  !c.objects.empty() || c.worldBlocks != 0);
        std::vector<const CQVObject*> seen;
        std::uint32_t worldBlocks = 0;
        for (std::size_t i = 0; i < list_.GetItemCount(); ++i) {
            const BatchItem& item = list_.GetItem(i);
            // World blocks submitted from the view's list carry no object, so a null object marks
            // them. They are expected where opaque is set and not in the purely translucent pass.
            if (item.object) {
                seen.push_back(item.object);
            } else {
                ++worldBlocks;
                EXPECT_EQ(item.piece, &Piece(1)) << "never the shadow block";
            }
        }
        // Sorting both lists by address leaves the submit order out of the comparison, yet a
        // missing or repeated object still shows.
        std::sort(seen.begin(), seen.end());
        std::vector<const CQVObject*> expected = c.objects;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(worldBlocks, c.worldBlocks);
        list_.Release();
    }
}

TEST_F(Submission, LitObjectsNeedTheViewsMarksAndTheirBoxGoesToTheScissor) {
    RenderObject world{&ref_, slots_};
    WorldBlockEntry seenBlock{&world, 0, kBlockSeenByView, 0, {0, 0, 0}, {1, 1, 1}};
    WorldBlockEntry unseenBlock{&world, 1, 0, 0, {10, 10, 10}, {20, 20, 20}};
    const std::vector<WorldBlockEntry*> blocks = {&seenBlock, &unseenBlock};
    CCustomRenderObject marked, unmarked, noMaterial;
    for (CCustomRenderObject* custom : {&marked, &unmarked, &noMaterial}) {
        custom->flags = kFlagVisible;
        custom->renderExtras.renderMarks = kMarkVisible;
        custom->sphereRadius = 1.0f;
    }
    // With radius 1, marked spans x 4 to 6 and noMaterial spans y -4 to -2, while the seen block
    // runs from 0 to 1 on each axis. Their union is (-1, -4, -1) to (6, 1, 1). The unmarked object
    // at x 100 and the unseen block, reaching 20, lie far outside, so counting either would show
    // in the box.
    marked.pos = {5, 0, 0};
    marked.material = a_;
    unmarked.renderExtras.renderMarks = 0;
    unmarked.pos = {100, 0, 0};
    noMaterial.pos = {0, -3, 0};
    const std::vector<CQVObject*> objects = {&marked, &unmarked, &noMaterial};

    LitGeometryBox box;
    EXPECT_TRUE(SubmitLitObjects(view_, blocks, objects, true, false, list_, &box));
    EXPECT_EQ(list_.GetItemCount(), 2u) << "the seen block and the marked object";
    EXPECT_TRUE(box.used);
    EXPECT_TRUE(box.any);
    // The object without a material adds no item but its box counts.
    EXPECT_EQ((std::vector<float>(box.boxMin, box.boxMin + 3)), (std::vector<float>{-1, -4, -1}));
    EXPECT_EQ((std::vector<float>(box.boxMax, box.boxMax + 3)), (std::vector<float>{6, 1, 1}));
    list_.Release();

    LitGeometryBox empty;
    // A stale value is planted to prove that the box is zeroed when nothing is taken. The call
    // returns true here with an empty list, so its result is no sign that items were added; the
    // box's any flag tells that.
    empty.boxMin[0] = 7;
    EXPECT_TRUE(SubmitLitObjects(view_, {&unseenBlock}, {&unmarked}, true, false, list_, &empty));
    EXPECT_TRUE(list_.IsEmpty());
    EXPECT_TRUE(empty.used);
    EXPECT_FALSE(empty.any);
    EXPECT_EQ((std::vector<float>(empty.boxMin, empty.boxMin + 3)), (std::vector<float>{0, 0, 0}));
    // The box is optional: a null pointer must be accepted with the same geometry that filled one
    // above.
    EXPECT_TRUE(SubmitLitObjects(view_, blocks, objects, true, false, list_, nullptr));
}

// A model bound the way the client binds one, so that its decals live on its
// render data: ModelPieces over the eight-piece block, piece 2 hidden, 100
// units away (piece 5 draws render piece 6).
class DecalSubmission : public Submission {
protected:
    // The maker has to be in place and the render data moved into the model before BindModel,
    // which creates the render instance that the cast below expects. The base class's own
    // renderData_ and instanceData_ take no part in these tests.
    void SetUp() override {
        Submission::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ModelDecalsRunning());
        savedMaker_ = model_GetRenderInstanceMaker();
        model_SetRenderInstanceMaker(&r_MakeModelRenderInstance);
        auto data = qv_MakeOwned<CModelRenderData>();
        MeshRefDesc ref;
        ref.inlineBlock = batch_test::EightPieceBlock();
        ModelRenderSectionDesc section;
        section.refs = {ref, ref};
        ByteInStream stream(WriteModelRenderSection(section));
        ASSERT_TRUE(data->Load(stream, Device()));
        shape_.model.renderData = std::move(data);
        ASSERT_TRUE(model_.BindModel(&shape_.model, ObjectCreateInfo()));
        auto* const instance = dynamic_cast<CModelInstanceRenderData*>(model_.GetRenderInstance());
        ASSERT_NE(instance, nullptr);
        instance->GetMaterials().Set(0, a_);
        model_.flags = kFlagVisible;
        model_.pos = {0, 0, 100};
        model_.hiddenPieces = std::uint64_t{1} << 2;
        // Three different channel values, so that a swapped channel shows in the decal colours.
        model_.colour[0] = 10;
        model_.colour[1] = 20;
        model_.colour[2] = 30;
        ClearCalls();
    }
    void TearDown() override {
        list_.Release();
        // The instance is unbound while the model's render data still exists, and that data is
        // dropped before the base tear-down ends the fixture it was loaded with.
        model_.UnbindModel();
        shape_.model.renderData.reset();
        model_SetRenderInstanceMaker(savedMaker_);
        Submission::TearDown();
    }
    // SubmitViewObjects has no shadow argument, so shadow passes go straight to SubmitModel. The
    // other passes run through the object tests as well, and those decide whether a translucent
    // model gets into the ambient pass at all.
    void SubmitPass(bool opaque, bool translucent, bool shadow) {
        if (shadow) {
            SubmitModel(view_, model_, opaque, translucent, true, list_);
        } else {
            SubmitViewObjects(view_, {}, {&model_}, opaque, translucent, list_);
        }
    }
    // The effect's own copy of a global after the draw.
    template <class Value>
    Value EffectValue(const char* name) {
        // Decals are created with material b_, so its effect is the one that holds their values.
        // Value must have the size of the parameter, as sizeof(value) is what GetValue is told.
        gfx::IEffect* const effect = b_->GetEffect()->GetD3DEffect();
        Value value{};
        EXPECT_TRUE(gfx::Succeeded(effect->GetValue(effect->GetParameterByName(nullptr, name), &value, sizeof(value))));
        return value;
    }

    ModelRenderInstanceMaker savedMaker_ = nullptr;
    ModelPieces shape_;
    CModelInstance model_;
};

// Three rows of four with the move in the last column: a scale of 2 and a move of (1, 2, 3). The
// second is the identity moved by (7, 8, 9).
constexpr float kDecalTransform[12] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3};
constexpr float kOtherDecalTransform[12] = {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9};

TEST_F(DecalSubmission, EveryVisitedPieceCarriesEachDecalExceptInShadowPasses) {
    // The flag picks the colour: true keeps the decal's own 0x80102030, false takes the model's,
    // so 0x11111111 must not turn up in an item.
    ModelDecal* const own = CreateModelDecal(model_, kDecalTransform, *b_, true, 0x80102030u);
    ModelDecal* const follows = CreateModelDecal(model_, kOtherDecalTransform, *b_, false, 0x11111111u);
    ASSERT_TRUE(own && follows);
    // Decals go on each piece the walk reaches, whether or not the pass draws that piece. In the
    // translucent pass over an opaque model the geometry is piece 1 alone, yet each decal still
    // yields five items.
    const std::multiset<std::uint32_t> visited = {0, 1, 3, 4, 6};
    const struct {
        const char* name;
        bool opaque, translucent, shadow;
        std::uint8_t alpha;
        std::multiset<std::uint32_t> geometry;
        std::multiset<std::uint32_t> decalPieces;
    } cases[] = {
        {"ambient pass, opaque model", true, false, false, 255, {0, 3, 4, 6}, visited},
        {"ambient pass, translucent model: let through for its decals", true, false, false, 128, {0, 3, 4, 6}, visited},
        {"translucent pass, opaque model: undrawn pieces keep their decals", false, true, false, 255, {1}, visited},
        {"translucent pass, translucent model", false, true, false, 128, {0, 1, 3, 4, 6}, visited},
        {"shadow pass", true, false, true, 255, {3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.colour[3] = c.alpha;
        SubmitPass(c.opaque, c.translucent, c.shadow);
        std::multiset<std::uint32_t> geometry, ownPieces, followPieces;
        for (std::size_t i = 0; i < list_.GetItemCount(); ++i) {
            const BatchItem& item = list_.GetItem(i);
            ASSERT_NE(item.piece, nullptr);
            const auto piece = static_cast<std::uint32_t>(item.piece - item.block->GetPieces());
            EXPECT_EQ(item.object, &model_);
            // A null custom transform means the model's own geometry. A decal's item holds the
            // address of the transform inside the decal, so comparing pointers tells which decal
            // it came from, and a decal must outlive the list that names it.
            if (item.customTransform == nullptr) {
                geometry.insert(piece);
                continue;
            }
            EXPECT_EQ(item.material, b_);
            if (item.customTransform == own->fields.transform) {
                ownPieces.insert(piece);
                EXPECT_EQ(item.colour, 0x80102030u) << "its own colour";
            } else {
                EXPECT_EQ(item.customTransform, follows->fields.transform);
                followPieces.insert(piece);
                // For alpha 128 this is 0x800A141E: the channels 10, 20 and 30 under the model's
                // alpha.
                EXPECT_EQ(item.colour, (std::uint32_t{c.alpha} << 24) | 0x000A141Eu) << "the model's colour";
            }
        }
        EXPECT_EQ(geometry, c.geometry);
        EXPECT_EQ(ownPieces, c.decalPieces);
        EXPECT_EQ(followPieces, c.decalPieces);
        list_.Release();
    }

    // Without decals the translucent model stays out of the ambient pass.
    RemoveModelDecal(*own);
    RemoveModelDecal(*follows);
    // The same pass at alpha 128 gave 14 items above, 4 of geometry and 5 for each decal. It now
    // has to give none.
    model_.colour[3] = 128;
    SubmitPass(true, false, false);
    EXPECT_TRUE(list_.IsEmpty());
}

TEST_F(DecalSubmission, ADecalDrawsWithItsTransformAndColour) {
    const struct {
        const char* name;
        bool opaque, translucent;
        std::uint32_t passType;
        std::uint8_t alpha;
        std::uint32_t shownPiece;
        bool useColour;
        ShaderFloat4 colour;
    } cases[] = {
        {"ambient pass, translucent model, over its translucent piece", true, false, 0, 128, 1, true,
         {1, 128 / 255.0f, 0, 64 / 255.0f}},
        {"translucent pass, opaque model, over its opaque piece", false, true, 1, 255, 0, false,
         {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_.colour[3] = c.alpha;
        // Sets all bits but one, so a single piece is visited: the translucent piece 1 in the
        // ambient pass, then the opaque piece 0 in the translucent pass. Neither is drawn by its
        // pass, so the one item left is the decal.
        model_.hiddenPieces = ~(std::uint64_t{1} << c.shownPiece);
        ModelDecal* const decal = CreateModelDecal(model_, kDecalTransform, *b_, c.useColour, 0x40FF8000u);
        ASSERT_NE(decal, nullptr);
        SubmitPass(c.opaque, c.translucent, false);
        ASSERT_EQ(list_.GetItemCount(), 1u) << "the piece itself is not drawn in this pass";
        ClearCalls();
        ASSERT_TRUE(list_.RenderBackToFront(view_, c.passType, 0, nullptr, nullptr));
        EXPECT_EQ(Draws().size(), 1u);
        const ShaderMatrix4x4 transform = EffectValue<ShaderMatrix4x4>("mCustomTransform");
        EXPECT_TRUE(std::equal(kDecalTransform, kDecalTransform + 12, transform.begin()));
        // The effect takes a 4x4 matrix: the decal's twelve values fill three rows, and the fourth
        // must be completed as 0, 0, 0, 1.
        EXPECT_EQ((std::vector<float>(transform.begin() + 12, transform.end())), (std::vector<float>{0, 0, 0, 1}));
        // The packed 0x40FF8000 is alpha 0x40, red 0xFF, green 0x80 and blue 0. It arrives as red,
        // green, blue, alpha over 255: 1, 128/255, 0, 64/255.
        const ShaderFloat4 colour = EffectValue<ShaderFloat4>("vObjectColor");
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(colour[i], c.colour[i], 1e-6f) << i;
        list_.Release();
        RemoveModelDecal(*decal);
    }
}

class WorldModelSubmission : public Submission {
protected:
    void SetUp() override {
        Submission::SetUp();
        if (HasFatalFailure()) return;
        ClientWorldDesc desc = scene_test::TwoRoomWorld({{-400, 0, -400}, {400, 200, 400}}, 0, Write("wall", BatchMaterial()));
        const QVVector westMin{-300, 0, 0}, westMax{-200, 10, 10};
        // The west sector gets shadow blocks of levels 1 to 3, which share piece 0, and one
        // ordinary block with piece 1. The east sector has an ordinary one alone. The piece number
        // is thus enough to tell the two kinds apart.
        desc.render.bsps[0].nodes[0].blocks = {SceneBlock(westMin, westMax, 0, 1), SceneBlock(westMin, westMax, 0, 2),
                                               SceneBlock(westMin, westMax, 0, 3), SceneBlock(westMin, westMax, 1, 0)};
        desc.render.bsps[0].nodes[1].blocks = {SceneBlock({200, 0, 0}, {300, 10, 10}, 1, 0)};
        ASSERT_TRUE(world_.Load(desc));
    }
    void TearDown() override {
        list_.Release();
        world_.Unload();
        Submission::TearDown();
    }
    static MaterialDesc BatchMaterial() { return batch_test::BatchMaterial(4); }

    SceneWorld world_;
};

TEST_F(WorldModelSubmission, NormalBlocksOrTheShadowBlocksLodShadowsLetThrough) {
    CWorldModelObject object;
    object.worldModelIndex = 0;
    SubmitWorldModel(view_, object, false, list_);
    EXPECT_EQ(ItemPieces(), (std::multiset<std::uint32_t>{1, 1})) << "one ordinary block in each sector";
    for (std::size_t i = 0; i < list_.GetItemCount(); ++i) EXPECT_EQ(list_.GetItem(i).object, &object);
    list_.Release();

    // The variable admits shadow levels up to its value plus one: 0 lets level 1 through, 1 lets
    // levels 1 and 2 through. A value of 9 gives the three that exist, and -4 counts as 0, so one
    // block stays in.
    const struct {
        std::int32_t lodShadows;
        std::size_t blocks;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {9, 3}, {-4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lodShadows);
        ScopedValue<CRenderConsoleVarInt, std::int32_t> lodShadows(g_CV_LODShadows, c.lodShadows);
        SubmitWorldModel(view_, object, true, list_);
        // The parentheses matter: they make c.blocks copies of 0, the piece of each shadow block,
        // where braces would be read as a list of two numbers.
        const std::vector<std::uint32_t> shadowPieces(c.blocks, 0u);
        EXPECT_EQ(ItemPieces(), std::multiset<std::uint32_t>(shadowPieces.begin(), shadowPieces.end()));
        EXPECT_EQ(list_.GetItemCount(), c.blocks);
        list_.Release();
    }

    object.worldModelIndex = kNoWorldModelIndex;
    SubmitWorldModel(view_, object, false, list_);
    EXPECT_TRUE(list_.IsEmpty()) << "no render entry";
}

TEST_F(WorldModelSubmission, TheMainViewsListsDrawTheirOrdinaryBlocksButNeverTheShadowBlocks) {
    scene_test::CameraDesc camera;
    // The camera stands at the west end, turned a quarter about the vertical axis, so the blocks
    // starting at x -300 and x 200 both lie ahead and both sectors are drawn.
    camera.At({-390, 50, 5}).Turned({0, 0.70710678f, 0, 0.70710678f});
    // The ambient pass alone: no light, nothing translucent, and the fog
    // depth pass is another pass type.
    camera.Style(0);
    ASSERT_TRUE(RenderScene(&camera.desc));
    // Render object 0's second quad, once per sector; the three shadow blocks stay out.
    EXPECT_EQ(Draws(), (std::vector<std::string>(2, "DrawIndexedPrimitive(4, 4, 0, 4, 6, 2) = 0")));
}

}  // namespace
