// Batch lists on the recording device: which keys merge into one draw, how
// often materials and per-object parameters are applied, the two sort
// orders, depth bias, bone palettes, the object matrices of each transform
// space and custom-render callbacks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "objects/kinds/custom_render_object.h"
#include "render/custom/custom_render_device.h"
#include "render/effects/global_shader_params.h"
#include "render/scene/batches/batch_params.h"
#include "render/scene/depth_bias.h"
#include "render/scene_support/batch_fixture.h"

namespace {

using batch_test::BatchFixture;
using batch_test::kBlockPieces;

class Batches : public BatchFixture {};

TEST_F(Batches, AdjacentPiecesOfOneMaterialObjectAndBaseVertexMergeIntoOneDraw) {
    ASSERT_TRUE(Add(0));
    ASSERT_TRUE(Add(1));
    ASSERT_TRUE(Draw());
    // DrawIndexedPrimitive takes the primitive type, base vertex, lowest vertex, vertex count,
    // start index and triangle count. Each piece has 4 vertices and 2 triangles, so the merged
    // draw has 8 and 4 and keeps the first piece's start.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 8, 0, 4) = 0"}));
}

TEST_F(Batches, PiecesThatDifferAreDrawnApart) {
    // Declared outside the loop because the table stores its address.
    CQVObject other(OBJTYPE_OBJECT);
    const struct {
        const char* name;
        std::uint32_t second;
        void (*shape)(RenderPiece& first, RenderPiece& second);
        CQVObject* secondObject;
        bool otherMaterial;
        std::vector<std::string> draws;
    } cases[] = {
        {"bones", 1, [](RenderPiece&, RenderPiece& s) { s.boneCount = 1; }, nullptr, false,
         {"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0", "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0"}},
        {"bones on the first", 1, [](RenderPiece& f, RenderPiece&) { f.boneCount = 2; }, nullptr, false,
         {"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0", "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0"}},
        {"another base vertex", 1,
         [](RenderPiece&, RenderPiece& s) {
             // The lowest vertex is passed relative to the base: firstVertex 4 less baseVertex 4
             // gives the 0 in the expected call. Start index 6 skips the two triangles of the
             // first piece.
             s.baseVertex = 4;
             s.firstVertex = 4;
             s.startIndex = 6;
         },
         nullptr, false,
         {"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0", "DrawIndexedPrimitive(4, 4, 0, 4, 6, 2) = 0"}},
        {"not adjacent", 2, [](RenderPiece&, RenderPiece&) {}, nullptr, false,
         {"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0", "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0"}},
        {"another object", 1, [](RenderPiece&, RenderPiece&) {}, &other, false,
         {"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0", "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0"}},
        {"another material", 1, [](RenderPiece&, RenderPiece&) {}, nullptr, true,
         {"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0", "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the pieces of the block that the cases share, which is why each pass ends by
        // resetting them.
        c.shape(Piece(0), Piece(c.second));
        ASSERT_TRUE(Add(0));
        ASSERT_TRUE(Add(c.second, c.secondObject, c.otherMaterial ? b_ : nullptr));
        ClearCalls();
        ASSERT_TRUE(Draw());
        EXPECT_EQ(Draws(), c.draws);
        // The list is emptied before the pieces are reset, so that no item is left over for the
        // next case.
        list_.Release();
        for (std::uint32_t index = 0; index < kBlockPieces; ++index) {
            Piece(index).firstVertex = Piece(index).startIndex = Piece(index).baseVertex = 0;
            Piece(index).boneCount = 0;
        }
    }
}

TEST_F(Batches, PiecesWithoutTrianglesOrMaterialAreRefusedAndHoldNoLock) {
    Piece(2).triangleCount = 0;
    // The slots hold two materials: an index at or past that has none.
    Piece(3).materialIndex = 2;
    // The largest 16-bit index is refused by the same range check as index 2, the first one past
    // the two slots.
    Piece(4).materialIndex = 0xFFFF;
    const MaterialSlots empty;
    EXPECT_FALSE(Add(2));
    EXPECT_FALSE(Add(3));
    EXPECT_FALSE(Add(4));
    EXPECT_FALSE(Add(kBlockPieces)) << "a piece past the block";
    // Piece 0 is unchanged and would be accepted with the normal slots. Here the slot array is
    // empty, so even its index finds no material.
    EXPECT_FALSE(list_.AddPiece(ref_, empty, 0, nullptr, nullptr, nullptr, 0xFFFFFFFFu));
    EXPECT_TRUE(list_.IsEmpty());
    // The material passed in replaces the slot lookup, so piece 3 is accepted although its index
    // of 2 is still out of range.
    EXPECT_TRUE(Add(3, nullptr, b_)) << "a given material needs no slot";
    RenderMeshRef noData;
    // A reference without a block has no piece to draw, and handing over a material does not make
    // up for that.
    EXPECT_FALSE(list_.AddPiece(noData, slots_, 0, nullptr, a_, nullptr, 0xFFFFFFFFu));
    EXPECT_FALSE(list_.AddCustomRender(nullptr, nullptr));
    // Just the piece added with its own material counts. The refusals before and after it left no
    // item behind.
    EXPECT_EQ(list_.GetItemCount(), 1u);
}

TEST_F(Batches, ObjectsWhosePlacementCannotBeInvertedAreRefused) {
    const float nan = std::nanf("");
    // Drawing needs the world-to-object transform, which divides by the scale. A negative scale
    // can be inverted, but 1e-39 is nonzero and still fails: its inverse, 1e39, is above the
    // largest float, about 3.4e38.
    const struct {
        const char* name;
        float scale;
        QVVector pos;
        bool added;
    } cases[] = {
        {"ordinary", 2.0f, {1, 2, 3}, true},
        {"scale 0", 0.0f, {1, 2, 3}, false},
        {"negative scale", -1.0f, {1, 2, 3}, true},
        {"scale whose inverse overflows", 1e-39f, {1, 2, 3}, false},
        {"infinite scale", INFINITY, {1, 2, 3}, false},
        {"scale not a number", nan, {1, 2, 3}, false},
        {"position not a number", 1.0f, {nan, 0, 0}, false},
        {"infinite position", 1.0f, {0, -INFINITY, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQVObject object(OBJTYPE_OBJECT);
        object.scale = c.scale;
        object.pos = c.pos;
        EXPECT_EQ(Add(0, &object), c.added);
        // Custom-render items follow the same placement rule as pieces, so both calls share one
        // expected answer.
        EXPECT_EQ(list_.AddCustomRender(a_, &object), c.added);
        // The items hold the address of an object that ends with this loop pass, so the list must
        // be emptied first.
        list_.Release();
    }
}

TEST_F(Batches, MaterialsApplyOncePerRunAndInstanceParamsAtEachObject) {
    CQVObject first(OBJTYPE_OBJECT), second(OBJTYPE_OBJECT);
    // Even piece numbers leave a gap between neighbours, so nothing merges and the four items stay
    // four draws.
    ASSERT_TRUE(Add(0, &first));
    ASSERT_TRUE(Add(2, &first));
    ASSERT_TRUE(Add(4, &second));
    ASSERT_TRUE(Add(6, &second, b_));
    ASSERT_TRUE(Draw());
    // Material sorts ahead of object, so the three items using a form one run whichever object has
    // the lower address. The totals therefore do not depend on where the two objects lie on the
    // stack.
    EXPECT_EQ(Steps("ApplyParams"), 2u) << "once for a, once for b";
    // a with the first object, a again for the second, b with the second.
    EXPECT_EQ(Steps("ApplyInstanceParams"), 3u);
    EXPECT_EQ(CountCalls("Effect::SetValue(fShine"), 2u);
    EXPECT_EQ(Draws().size(), 4u);
}

TEST_F(Batches, ColourAndCustomTransformAreWrittenOnlyWhenTheyChange) {
    // Three rows of four, with a scale of 2 on the diagonal and the translation 1, 2, 3 in the
    // last column.
    const float decal[12] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3};
    CQVObject object(OBJTYPE_OBJECT);
    // Pieces in draw order: 0, 2, 4, 6 (keys sort by piece within the object).
    ASSERT_TRUE(Add(0, &object, nullptr, nullptr, 0xFF0000FFu));
    ASSERT_TRUE(Add(2, &object, nullptr, nullptr, 0xFF0000FFu));
    ASSERT_TRUE(Add(4, &object, nullptr, decal, 0xFF0000FFu));
    ASSERT_TRUE(Add(6, &object, nullptr, decal, 0x80FF0000u));
    ASSERT_TRUE(Draw());
    // Begin writes the start values once, then one per change.
    EXPECT_EQ(CountCalls("Effect::SetValue(vObjectColor"), 3u);
    // The start value and the decal first used by piece 4 make two writes. Piece 6 uses the same
    // decal.
    EXPECT_EQ(CountCalls("Effect::SetValue(mCustomTransform"), 2u);
    // Piece 6 is drawn last, so its 0x80FF0000 remains. The packed order is alpha, red, green,
    // blue, while the shader value starts with red and ends with alpha, 0x80 / 255 or about 0.502.
    const ShaderFloat4 colour = sp::vObjectColor.Get();
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_NEAR(colour[3], 128.0f / 255.0f, 1e-6f);
    const ShaderMatrix4x4 transform = sp::mCustomTransform.Get();
    EXPECT_EQ(transform[3], 1.0f);
    EXPECT_EQ(transform[11], 3.0f);
    EXPECT_EQ(transform[15], 1.0f) << "expanded with the fourth row";
}

// A second effect with batch.fx's techniques, and a material on it.
class TwoEffectBatches : public BatchFixture {
protected:
    static constexpr char kSecondSource[] = "second batch effect source";
    void SetUp() override {
        // Filled in before the base set-up runs. The description and the file written below carry
        // the same source text, which ties them together, so change both at once.
        extraEffects_ = {batch_test::BatchEffect(kSecondSource)};
        BatchFixture::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        content_.WriteFile("effects/second.fx", kSecondSource);
        MaterialDesc desc = batch_test::BatchMaterial(5);
        desc.effect = "effects\\second.fx";
        second_ = Load(Write("second", desc));
        ASSERT_NE(second_, nullptr);
        // If both materials shared one effect, the test would pass without showing that a second
        // effect gets its own values.
        ASSERT_NE(second_->GetEffect(), a_->GetEffect());
        ClearCalls();
    }
    void TearDown() override {
        // The list goes first because its items use the materials. second_ is still null when
        // set-up stopped early, hence the check.
        list_.Release();
        if (second_) second_->Release();
        BatchFixture::TearDown();
    }
    template <class Value>
    static Value EffectValue(CMaterial* material, const char* name) {
        // Reads the value back from the effect itself. The global shader parameter would show the
        // latest value set, not whether this effect received it.
        gfx::IEffect* const effect = material->GetEffect()->GetD3DEffect();
        Value value{};
        EXPECT_TRUE(gfx::Succeeded(effect->GetValue(effect->GetParameterByName(nullptr, name), &value, sizeof(value))));
        return value;
    }
    CMaterial* second_ = nullptr;
};

// Each run's effect holds the colour and transform its items were drawn with,
// though the items of the second run did not change them.
TEST_F(TwoEffectBatches, EachRunsEffectReceivesTheObjectParametersItDrawsWith) {
    const float decal[12] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3};
    CQVObject object(OBJTYPE_OBJECT);
    ASSERT_TRUE(Add(0, &object, a_, decal, 0xFF0000FFu));
    ASSERT_TRUE(Add(2, &object, second_, decal, 0xFF0000FFu));
    // The list is not refilled between frames. In the second frame the colour and transform match
    // those already set, so skipping unchanged values must not leave either effect without them.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(Draw());
        EXPECT_EQ(Draws().size(), 2u);
        for (CMaterial* material : {a_, second_}) {
            const ShaderFloat4 colour = EffectValue<ShaderFloat4>(material, "vObjectColor");
            // 0xFF0000FF is opaque blue, which becomes red 0, green 0, blue 1, alpha 1.
            EXPECT_EQ((std::vector<float>(colour.begin(), colour.end())), (std::vector<float>{0, 0, 1, 1}));
            const ShaderMatrix4x4 transform = EffectValue<ShaderMatrix4x4>(material, "mCustomTransform");
            EXPECT_EQ(transform[3], 1.0f);
            EXPECT_EQ(transform[11], 3.0f);
        }
        ClearCalls();
    }
}

TEST_F(Batches, OpaqueKeysFollowEffectMaterialObjectAndPieceAndTranslucentOnesGoFarFirst) {
    CQVObject near(OBJTYPE_OBJECT), far(OBJTYPE_OBJECT);
    near.pos = {0, 0, 10};
    far.pos = {0, 0, 100};
    ASSERT_TRUE(Add(3, &near, b_));
    ASSERT_TRUE(Add(1, &near));
    ASSERT_TRUE(Add(0, &far));
    ASSERT_TRUE(Add(2, &near));
    list_.BuildSortKeys(view_, 0, 0);
    // A copy, so the sorting below does not reorder the list's own keys.
    std::vector<BatchSortKey> keys = list_.GetKeys();
    std::sort(keys.begin(), keys.end(), &CompareBatchKeys);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        EXPECT_FALSE(CompareBatchKeys(keys[i], keys[i - 1])) << i;
        // Piece order is promised only within one material and object. Materials and objects may
        // come in either order, so the test checks neighbours and not a fixed sequence.
        if (keys[i].material == keys[i - 1].material && keys[i].item->object == keys[i - 1].item->object) {
            EXPECT_LT(keys[i - 1].item->piece, keys[i].item->piece) << i;
        }
    }
    // Item 2 is the third one added, the piece on far. Its distance of 100 is stored squared as
    // 10000, which keeps the order without a square root.
    EXPECT_FLOAT_EQ(list_.GetItem(2).distance, 10000.0f) << "squared";

    std::sort(keys.begin(), keys.end(), &CompareBatchKeysBackToFront);
    EXPECT_EQ(keys[0].item->object, &far);
    for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(keys[i].item->object, &near) << i;
    // Starts at 2 because key 0 belongs to far, so the pair of keys 0 and 1 has different
    // distances and need not follow the opaque order.
    for (std::size_t i = 2; i < keys.size(); ++i) {
        EXPECT_FALSE(CompareBatchKeys(keys[i], keys[i - 1])) << "equal distances keep the opaque order";
    }

    ClearCalls();
    ASSERT_TRUE(list_.RenderBackToFront(view_, 1, 0, nullptr, nullptr));
    const std::vector<std::string> draws = Draws();
    // The draws are far's piece 0, near's pieces 1 and 2 together, and near's piece 3, which has
    // another material. Pieces 0 and 1 are adjacent but belong to different objects.
    ASSERT_EQ(draws.size(), 3u) << "near's pieces 1 and 2 merge";
}

TEST_F(Batches, DepthBiasFollowsTheObjectsIndexOutsideShadowVolumePasses) {
    ASSERT_TRUE(GetDepthBiasTable().Set(3, 1.5f, 0.25f));
    CQVObject one(OBJTYPE_OBJECT), two(OBJTYPE_OBJECT);
    // Keys sort by object address: the later one carries index 3.
    CQVObject* const first = &one < &two ? &one : &two;
    CQVObject* const second = first == &one ? &two : &one;
    second->SetDepthBiasIndex(3);
    ASSERT_TRUE(Add(0, first));
    ASSERT_TRUE(Add(2, second));
    ASSERT_TRUE(Draw(0));
    const std::uint32_t zero = std::bit_cast<std::uint32_t>(0.0f);
    // The first object uses entry 0, which is already in force, so it sets no state. The second
    // sets 1.5 and the end of the list sets 0. Render states are 32-bit integers, so floats are
    // compared by their bit patterns.
    EXPECT_EQ(StatesSet(gfx::RS_SLOPESCALEDEPTHBIAS),
              (std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(1.5f), zero}));
    EXPECT_EQ(StatesSet(gfx::RS_DEPTHBIAS), (std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(0.25f), zero}));
    EXPECT_EQ(State(gfx::RS_DEPTHBIAS), zero) << "entry 0 is restored at the end";

    ClearCalls();
    ASSERT_TRUE(Draw(8));
    EXPECT_TRUE(StatesSet(gfx::RS_DEPTHBIAS).empty()) << "shadow volumes are drawn with entry 0";
    EXPECT_EQ(Draws().size(), 2u);
    // The table is shared by the whole process, so entry 3 is put back to zero for later tests.
    GetDepthBiasTable().Set(3, 0.0f, 0.0f);
}

TEST_F(Batches, ThirtyBonesWriteTheFirstTwentyFourNodesOnce) {
    RenderPiece piece;
    piece.boneCount = 30;
    // Nodes are assigned in reverse, so a slot's number differs from its node's number. Code that
    // used the slot to index the nodes would fail the check below.
    for (std::uint32_t i = 0; i < kMaxPieceBones; ++i) piece.boneNodes[i] = static_cast<std::uint8_t>(kMaxPieceBones - 1 - i);
    std::vector<QVMatrix34> nodes(kMaxPieceBones);
    // Element 3 is the x translation. Storing the node number there shows which node a palette
    // slot was filled from.
    for (std::uint32_t n = 0; n < nodes.size(); ++n) nodes[n].m[3] = static_cast<float>(n);
    r_WriteBoneMatrices(piece, nodes.data(), static_cast<std::uint32_t>(nodes.size()));
    for (std::uint32_t i = 0; i < kModelObjectNodeCount; ++i) {
        EXPECT_EQ(sp::mModelObjectNodes.GetElement(i)[3], static_cast<float>(kMaxPieceBones - 1 - i)) << i;
    }
    // Depth 0 means that the batched writes to the array were closed again before the function
    // returned.
    EXPECT_EQ(sp::mModelObjectNodes.GetBatchDepth(), 0u);

    // A node the instance lacks gives the identity.
    piece.boneCount = 2;
    piece.boneNodes[0] = 200;
    r_WriteBoneMatrices(piece, nodes.data(), static_cast<std::uint32_t>(nodes.size()));
    EXPECT_EQ(sp::mModelObjectNodes.GetElement(0), (ShaderMatrix3x4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    // Slot 2 still holds what the first call wrote, node kMaxPieceBones - 1 - 2. With a bone count
    // of 2, the second call touches only slots 0 and 1.
    EXPECT_EQ(sp::mModelObjectNodes.GetElement(2)[3], static_cast<float>(kMaxPieceBones - 3)) << "above the count: kept";

    // In a batch: written once per boned piece, and only when the effect reads it.
    Piece(0).boneCount = 30;
    Piece(2).boneCount = 1;
    CQVObject object(OBJTYPE_OBJECT);
    ASSERT_TRUE(Add(0, &object));
    ASSERT_TRUE(Add(2, &object));
    ClearCalls();
    ASSERT_TRUE(Draw(0));
    std::size_t written = 0;
    // Counting starts at the first pass, which leaves out writes made before it. The size is 24
    // matrices of 12 four-byte floats, or 1152 bytes, so the whole array is sent even for the
    // piece with one bone.
    for (std::size_t i = IndexOf("Effect::BeginPass"); i < Calls().size(); ++i) {
        written += Calls()[i].rfind("Effect::SetValue(mModelObjectNodes, 1152 bytes)", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(written, 2u) << "once per boned piece";
    ClearCalls();
    ASSERT_TRUE(Draw(2));
    EXPECT_EQ(CountCalls("Effect::SetValue(mModelObjectNodes"), 0u) << "the Point technique does not read it";
    EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(Batches, ObjectParamsOfTheThreeSpaces) {
    view_.position = {1, 2, 3};
    // A quaternion of (0, sin 45°, 0, cos 45°), a quarter turn about y that takes +x to -z. The
    // point (1, 0, 0) therefore lands at (10, 0, -scale).
    const QVRotation quarterTurnY{0, 0.70710678f, 0, 0.70710678f};
    for (const float scale : {2.0f, 1.0f}) {
        SCOPED_TRACE(scale);
        CQVObject object(OBJTYPE_OBJECT);
        object.pos = {10, 0, 0};
        object.rotation = quarterTurnY;
        object.scale = scale;
        ObjectTransforms transforms;
        r_GetObjectTransforms(object, transforms);
        // A point one unit along the object's x lands rotated, scaled and moved.
        const QVVector moved = transforms.objectToWorld.Apply({1, 0, 0});
        EXPECT_NEAR(moved.x, 10.0f, 1e-5f);
        EXPECT_NEAR(moved.z, -scale, 1e-5f);
        const QVVector back = transforms.worldToObject.Apply(moved);
        EXPECT_NEAR(back.x, 1.0f, 1e-5f);
        EXPECT_NEAR(back.y, 0.0f, 1e-5f);
        EXPECT_NEAR(back.z, 0.0f, 1e-5f);

        r_SetObjectParams(kSpaceObject, transforms, view_);
        EXPECT_NEAR(sp::mObjectToWorld.Get()[0], 0.0f, 1e-5f);
        EXPECT_NEAR(sp::mObjectToWorld.Get()[2], scale, 1e-5f);
        EXPECT_EQ(sp::mObjectToWorld.Get()[3], 10.0f);
        const QVVector eye = transforms.worldToObject.Apply(view_.position);
        EXPECT_NEAR(sp::vObjectSpaceEyePos.Get()[0], eye.x, 1e-5f);
        EXPECT_NEAR(sp::vObjectSpaceEyePos.Get()[2], eye.z, 1e-5f);
        // Worked out by hand so the check does not rest on worldToObject alone. The eye less the
        // position is (-9, 2, 3), turning back gives (-3, 2, -9), and dividing by scale 2 gives x
        // -1.5 and z -4.5.
        EXPECT_NEAR(sp::vObjectSpaceEyePos.Get()[0], -3.0f / scale, 1e-5f);
        EXPECT_NEAR(sp::vObjectSpaceEyePos.Get()[2], -9.0f / scale, 1e-5f);
    }
    // Left at its defaults, since the expected values for world and camera space come from the
    // view alone. World space uses the view's combined matrix and eye position. Camera space uses
    // just the projection, with the eye at the origin.
    ObjectTransforms none;
    r_SetObjectParams(kSpaceWorld, none, view_);
    EXPECT_EQ(sp::mObjectToWorld.Get(), (ShaderMatrix4x4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(sp::mObjectToClip.Get()[0], view_.worldToClip.m[0]);
    EXPECT_EQ(sp::vObjectSpaceEyePos.Get(), (ShaderFloat3{1, 2, 3}));
    r_SetObjectParams(kSpaceCamera, none, view_);
    EXPECT_EQ(sp::mObjectToClip.Get()[0], view_.projection.m[0]);
    EXPECT_EQ(sp::vObjectSpaceEyePos.Get(), (ShaderFloat3{0, 0, 0}));
    r_SetObjectParams(7, none, view_);
    EXPECT_EQ(sp::vObjectSpaceEyePos.Get(), (ShaderFloat3{0, 0, 0})) << "an unknown space sets nothing";
}

struct CustomLog {
    // Points at the fixture's own step list, so the callback's entry lands among the recorded
    // steps.
    std::vector<std::string>* steps = nullptr;
    const ViewParams* seenView = nullptr;
    QVVector cameraPos;
    bool hadDevice = false;
};

void RecordCallback(IQVCustomRenderDevice* device, const QVRigidTransform* camera, void* user) {
    auto* const log = static_cast<CustomLog*>(user);
    log->steps->push_back("Callback");
    log->hadDevice = device == &CCustomRenderDevice::Instance();
    // Copies the position, because the test reads it after the draw has returned and the camera
    // pointer is only passed for the call.
    log->cameraPos = camera->pos;
}

// The data pointer must be a vector of std::uint32_t, as the cast cannot check it. One entry is
// added for each call.
void RecordSpace(std::uint32_t space, CQVObject*, const float*, const float*, void* data) {
    static_cast<std::vector<std::uint32_t>*>(data)->push_back(space);
}

TEST_F(Batches, CustomRenderObjectsCommitThenCallTheirCallbackAndClearTheDevice) {
    CCustomRenderObject custom;
    custom.renderingSpace = kSpaceCamera;
    CustomLog log;
    log.steps = &steps_;
    custom.renderCallback = &RecordCallback;
    custom.callbackUser = &log;
    view_.desc.cameraPos = {5, 6, 7};
    CQVObject object(OBJTYPE_OBJECT);
    // The three items cover the three spaces: the custom object names camera space itself, a piece
    // with an object uses object space, and a piece without one uses world space.
    ASSERT_TRUE(list_.AddCustomRender(a_, &custom));
    ASSERT_TRUE(Add(0, &object, b_));
    ASSERT_TRUE(Add(1));
    std::vector<std::uint32_t> spaces;
    ASSERT_TRUE(list_.RenderSorted(view_, 0, 0, &RecordSpace, &spaces));
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), std::string("Callback")), 1);
    EXPECT_TRUE(log.hadDevice);
    EXPECT_EQ(log.cameraPos.z, 7.0f);
    std::vector<std::uint32_t> sorted = spaces;
    // Sorted before comparing because draw order depends on the sort keys and is not what this
    // test checks.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::uint32_t>{kSpaceObject, kSpaceWorld, kSpaceCamera}));
    // The custom item draws nothing itself: the other two do.
    EXPECT_EQ(Draws().size(), 2u);
    EXPECT_EQ(CountCalls("Effect::CommitChanges()"), 3u);
}

// CountCommits ignores its user pointer and works through these globals, so the test must set them
// before drawing.
const std::vector<std::string>* g_calls = nullptr;
std::size_t g_commitsSeen = 0;
QVResult g_planesInCallback = QV_ERROR;

void CountCommits(IQVCustomRenderDevice* device, const QVRigidTransform*, void*) {
    // Counts the commits recorded up to this moment. A commit made after the callback would not
    // show, so the test's expected 1 proves the order as well as the number.
    g_commitsSeen = static_cast<std::size_t>(std::count_if(g_calls->begin(), g_calls->end(), [](const std::string& c) {
        return c.rfind("Effect::CommitChanges()", 0) == 0;
    }));
    // Planes are taken in the world of the view being drawn, known only while it draws.
    const QVPlane plane{{0, 0, 1}, 1};
    g_planesInCallback = device->SetClipPlanes(&plane, 1);
}

TEST_F(Batches, TheCallbackRunsAfterACommitWithTheViewAsTheDevicesObject) {
    CCustomRenderObject custom;
    custom.renderCallback = &CountCommits;
    g_calls = &Calls();
    g_commitsSeen = 0;
    // Starts as an error so that a callback that never ran cannot look like a success.
    g_planesInCallback = QV_ERROR;
    ASSERT_TRUE(list_.AddCustomRender(a_, &custom));
    ASSERT_TRUE(Draw());
    EXPECT_EQ(g_commitsSeen, 1u);
    EXPECT_EQ(g_planesInCallback, QV_OK);
    const QVPlane plane{{0, 0, 1}, 1};
    EXPECT_EQ(CCustomRenderDevice::Instance().SetClipPlanes(&plane, 1), QV_NOTINITIALIZED) << "the view is cleared after";
    // The device is a single shared instance, so its planes are cleared here to keep them out of
    // later tests.
    CCustomRenderDevice::Instance().SetClipPlanes(nullptr, 0);
}

TEST_F(Batches, HasTechniqueAnswersThroughTheLodEffect) {
    ASSERT_TRUE(Add(0));
    EXPECT_TRUE(list_.HasTechnique(0, 0));
    EXPECT_TRUE(list_.HasTechnique(0, 2)) << "lod.fx draws Ambient at the low level";
    EXPECT_FALSE(list_.HasTechnique(3, 0)) << "no PointFill anywhere";
    list_.BuildSortKeys(view_, 0, 2);
    ASSERT_EQ(list_.GetKeys().size(), 1u);
    ASSERT_NE(list_.GetKeys()[0].effect, nullptr);
    // The key holds the effect that will really draw at this level, not the material's own, so
    // sorting groups items by the effect in use.
    EXPECT_NE(list_.GetKeys()[0].effect, a_->GetEffect());
    EXPECT_EQ(std::string(list_.GetKeys()[0].effect->GetFileName()), "effects\\lod.fx");
}

TEST_F(Batches, RunsWithoutAnEffectOrWithoutTheTechniqueDrawNothing) {
    // The plain wall material's lit.fx offers no ShadowVolume technique.
    ASSERT_TRUE(Add(0, nullptr, plain_));
    // Drawing still reports success. An item without the technique is skipped and its effect is
    // never begun.
    ASSERT_TRUE(Draw(8));
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(CountCalls("Effect::Begin"), 0u);
    // The same item is still in the list and draws once a technique its effect offers is asked
    // for, so the earlier skip did not drop it.
    EXPECT_TRUE(list_.Render(view_, 0, 0, nullptr, nullptr, nullptr)) << "no comparison: the opaque order";
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(Batches, ReleaseUnlocksAndStorageIsKeptBetweenFrames) {
    CQVObject object(OBJTYPE_OBJECT);
    const BatchItem* storage = nullptr;
    const BatchSortKey* keys = nullptr;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        for (std::uint32_t p = 0; p < kBlockPieces; ++p) ASSERT_TRUE(Add(p, p % 2 ? &object : nullptr));
        ASSERT_TRUE(Draw());
        // The first frame may grow the storage, so addresses are noted in the second and compared
        // in the third. With the same number of items, a changed address would mean that Release
        // gave the memory back.
        if (frame == 1) {
            storage = &list_.GetItem(0);
            keys = list_.GetKeys().data();
        }
        if (frame == 2) {
            EXPECT_EQ(&list_.GetItem(0), storage) << "item storage reused";
            EXPECT_EQ(list_.GetKeys().data(), keys) << "key storage reused";
        }
        list_.Release();
        EXPECT_TRUE(list_.IsEmpty());
    }
}

}  // namespace
