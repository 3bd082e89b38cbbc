// Model decals on model instances with the renderer's render data: the
// pool's life and growth, the removal callback, listing, moving between
// models, the colour a decal is drawn with, and the decals an instance's
// render data returns as it goes.
#include <gtest/gtest.h>

#include <vector>

#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "render/decals/model_decals.h"
#include "render/interface/renderer_interface.h"
#include "render/models/model_render_data.h"
#include "support/material_fixture.h"

namespace {

// Collects the removed decals in the order the callback reports them, so tests can check the order
// as well as the number.
struct Removals {
    std::vector<ModelDecal*> heard;
    void* user = nullptr;
};

// The user pointer comes back as it was registered, which in the fixture is the address of
// removals_.
void Hear(ModelDecal* decal, void* user) { static_cast<Removals*>(user)->heard.push_back(decal); }

// Three rows of four floats: no rotation or scale, and the translation 5, 6, 7 at the end of each
// row, at indices 3, 7 and 11.
constexpr float kTransform[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};

// Two instances share one model but have separate decal lists, so tests can move decals between
// them. The fixture keeps one use of the material, and any further use belongs to a decal.
class ModelDecals : public material_test::Materials {
protected:
    void SetUp() override {
        Materials::SetUp();
        model_.nodeCount = 1;  // an instance binds no model without nodes
        model_.renderData = qv_MakeOwned<CModelRenderData>();
        // Has to be set before the instances are bound, since binding is when they get the render
        // data that holds their decal lists.
        model_SetRenderInstanceMaker(r_MakeModelRenderInstance);
        material_ = Load(Write("decal", material_test::WallMaterial()));
        ASSERT_NE(material_, nullptr);
        SetModelDecalRemoveCallback(Hear, &removals_);
        for (CModelInstance& instance : instances_) ASSERT_TRUE(instance.BindModel(&model_, ObjectCreateInfo()));
        ASSERT_NE(ModelDecalListOf(&instances_[0]), nullptr);
    }
    void TearDown() override {
        // Unbinding hands back the decals still attached and their material uses, so it must come
        // before the use count is checked below.
        for (CModelInstance& instance : instances_) instance.UnbindModel();
        SetModelDecalRemoveCallback(nullptr, nullptr);
        model_SetRenderInstanceMaker(nullptr);
        if (material_) {
            EXPECT_EQ(material_->GetUseCount(), 1u) << "the decals gave their uses back";
            material_->Release();
        }
        // The base class shuts the renderer down, and the decal pool with it, so the pool can only
        // be checked after this call.
        Materials::TearDown();
        EXPECT_FALSE(ModelDecalsRunning());
        EXPECT_EQ(ModelDecalRecordCount(), 0u) << "shutdown freed the pool";
        model_.renderData.reset();
    }
    ModelDecal* Create(CModelInstance& instance, bool useColour = true, std::uint32_t colour = 0x80102030u) {
        return CreateModelDecal(instance, kTransform, *material_, useColour, colour);
    }
    // Asks twice: the first call has no array and only returns the number, which sizes the vector
    // that the second call fills.
    std::vector<ModelDecal*> List(CModelInstance& instance) {
        std::vector<ModelDecal*> decals(GetModelDecals(instance, nullptr, 0));
        GetModelDecals(instance, decals.data(), static_cast<std::uint32_t>(decals.size()));
        return decals;
    }

    CModel model_;
    CModelInstance instances_[2];
    CMaterial* material_ = nullptr;
    Removals removals_;
};

}  // namespace

TEST_F(ModelDecals, ADecalIsMadeOnItsModelWithItsOwnCopies) {
    float transform[12];
    std::copy(std::begin(kTransform), std::end(kTransform), transform);
    ModelDecal* const decal = CreateModelDecal(instances_[0], transform, *material_, true, 0x11223344u);
    ASSERT_NE(decal, nullptr);
    // Changed after creation, so a decal that merely pointed at the caller's array would now read
    // 99 instead of 5.
    transform[3] = 99;
    EXPECT_EQ(decal->fields.transform[3], 5.0f) << "the transform was copied";
    EXPECT_EQ(decal->fields.model, &instances_[0]);
    EXPECT_EQ(decal->fields.material, material_);
    EXPECT_EQ(material_->GetUseCount(), 2u);
    EXPECT_EQ(decal->GetColour(), 0x11223344u);
    EXPECT_EQ(List(instances_[0]), std::vector<ModelDecal*>{decal});
    RemoveModelDecal(*decal);
}

TEST_F(ModelDecals, RemovingTwiceCallsTheCallbackOnce) {
    ModelDecal* const decal = Create(instances_[0]);
    ASSERT_NE(decal, nullptr);
    RemoveModelDecal(*decal);
    // The first removal returned the record to the pool, which keeps its memory while it runs.
    // That is why the pointer may still be passed and read here.
    RemoveModelDecal(*decal);
    EXPECT_EQ(removals_.heard, std::vector<ModelDecal*>{decal});
    EXPECT_TRUE(List(instances_[0]).empty());
    EXPECT_EQ(decal->fields.material, nullptr) << "its material went back at the first removal";
    // The rest of the record's block is free too, so getting this very record means the last one
    // returned is the first handed out.
    EXPECT_EQ(Create(instances_[1]), decal) << "the record is reused";
    RemoveModelDecal(*decal);
}

TEST_F(ModelDecals, ListingStoresUpToTheCapacityAndCountsAll) {
    std::vector<ModelDecal*> made;
    for (int i = 0; i < 5; ++i) made.push_back(Create(instances_[0]));
    ModelDecal* stored[3] = {nullptr, nullptr, nullptr};
    // Two of the five are stored, and the return value is still 5, which tells the caller how
    // large an array it needs. The untouched third entry shows nothing was written past the
    // capacity.
    EXPECT_EQ(GetModelDecals(instances_[0], stored, 2), 5u);
    EXPECT_EQ(stored[0], made[0]);
    EXPECT_EQ(stored[1], made[1]);
    EXPECT_EQ(stored[2], nullptr);
    EXPECT_EQ(GetModelDecals(instances_[0], nullptr, 10), 5u) << "a null array stores none";
    EXPECT_EQ(List(instances_[0]), made) << "in order of creation";
    // The count goes in as the capacity, 2, and comes out as the total, 5, so it may be larger
    // than the number of entries stored.
    std::uint32_t count = 2;
    EXPECT_EQ(r_GetRendererInterface().GetModelDecals(&instances_[0], stored, &count), QV_OK);
    EXPECT_EQ(count, 5u);
    for (ModelDecal* decal : made) RemoveModelDecal(*decal);
}

TEST_F(ModelDecals, AttachingMovesToTheOtherModelsTailAndNullOnlyDetaches) {
    ModelDecal* const a = Create(instances_[0]);
    ModelDecal* const b = Create(instances_[0]);
    ModelDecal* const c = Create(instances_[1]);
    a->AttachToModel(&instances_[1]);
    EXPECT_EQ(List(instances_[0]), std::vector<ModelDecal*>{b});
    EXPECT_EQ(List(instances_[1]), (std::vector<ModelDecal*>{c, a}));
    EXPECT_EQ(a->fields.model, &instances_[1]);
    EXPECT_EQ(r_GetRendererInterface().AttachModelDecal(b, &instances_[1]), QV_OK);
    EXPECT_EQ(List(instances_[1]), (std::vector<ModelDecal*>{c, a, b}));
    // The interface refuses a null model and leaves b where it was, whereas the decal's own
    // AttachToModel takes null to mean detach.
    EXPECT_EQ(r_GetRendererInterface().AttachModelDecal(b, nullptr), QV_INVALIDPARAMS);

    c->AttachToModel(nullptr);
    EXPECT_EQ(List(instances_[1]), (std::vector<ModelDecal*>{a, b}));
    EXPECT_EQ(c->fields.model, nullptr);
    EXPECT_TRUE(removals_.heard.empty()) << "detaching is no removal";
    EXPECT_EQ(c->fields.material, material_);
    // A detached decal is on no instance's list, so no unbinding will return it. It keeps its
    // material use until it is removed explicitly.
    RemoveModelDecal(*c);
    EXPECT_EQ(removals_.heard, std::vector<ModelDecal*>{c}) << "a detached decal is not yet free";
    RemoveModelDecal(*a);
    RemoveModelDecal(*b);
}

TEST_F(ModelDecals, WithoutItsColourADecalFollowsTheModels) {
    ModelDecal* const own = Create(instances_[0], true, 0x01020304u);
    ModelDecal* const follows = Create(instances_[0], false, 0x01020304u);
    // The instance stores red, green, blue and alpha as bytes, and the packed form has alpha on
    // top: 0x10, 0x20, 0x30, 0x40 becomes 0x40102030.
    const std::uint8_t colours[][4] = {{255, 255, 255, 255}, {0x10, 0x20, 0x30, 0x40}};
    const std::uint32_t packed[] = {0xFFFFFFFFu, 0x40102030u};
    for (int i = 0; i < 2; ++i) {
        // The model's colour changes after both decals were made, so the following decal must look
        // it up on each call and not keep a copy.
        std::copy(std::begin(colours[i]), std::end(colours[i]), instances_[0].colour);
        EXPECT_EQ(follows->GetColour(), packed[i]) << i;
        EXPECT_EQ(own->GetColour(), 0x01020304u) << i;
    }
    RemoveModelDecal(*own);
    RemoveModelDecal(*follows);
}

TEST_F(ModelDecals, ThePoolGrowsSixteenAtATimeAndOnlyWhileItRuns) {
    std::vector<ModelDecal*> made;
    for (int i = 0; i < 16; ++i) made.push_back(Create(instances_[0]));
    EXPECT_EQ(ModelDecalRecordCount(), 16u);
    made.push_back(Create(instances_[0]));
    EXPECT_EQ(ModelDecalRecordCount(), 32u) << "the 17th grew a second block";
    for (ModelDecal* decal : made) RemoveModelDecal(*decal);
    EXPECT_EQ(ModelDecalRecordCount(), 32u) << "records stay while the pool runs";
    // Takes all 32 records again. The 17 old pointers stay at the front of the vector, although
    // their records now serve new decals.
    for (int i = 0; i < 32; ++i) made.push_back(Create(instances_[1]));
    EXPECT_EQ(ModelDecalRecordCount(), 32u) << "steady state makes none";
    // Starts past the 17 old pointers, so each of the 32 live decals is removed exactly once.
    for (std::size_t i = 17; i < made.size(); ++i) RemoveModelDecal(*made[i]);

    ModelDecal* const kept = Create(instances_[0]);
    // Ending the pool frees the records not in use but must leave the attached one, which the
    // model's list still points to.
    TermModelDecals();
    EXPECT_EQ(ModelDecalRecordCount(), 1u) << "only the attached record is left";
    EXPECT_EQ(Create(instances_[0]), nullptr) << "after the pool ends";
    // With the pool ended the record is freed on the spot, so unlike in the other tests the
    // pointer must not be read after this.
    RemoveModelDecal(*kept);
    EXPECT_EQ(ModelDecalRecordCount(), 0u) << "a removal after the end frees at once";
    EXPECT_TRUE(List(instances_[0]).empty());
    ModelDecal* decal = nullptr;
    EXPECT_EQ(r_GetRendererInterface().CreateModelDecal(&instances_[0], kTransform, material_, true, 0, &decal),
              QV_ERROR);
    EXPECT_EQ(decal, nullptr);
    InitModelDecals();
    ASSERT_NE(decal = Create(instances_[0]), nullptr);
    RemoveModelDecal(*decal);
}

TEST_F(ModelDecals, DestroyingRenderDataReturnsItsDecalsWithOneCallbackEach) {
    ModelDecal* const a = Create(instances_[0]);
    ModelDecal* const b = Create(instances_[0]);
    ModelDecal* const other = Create(instances_[1]);
    // Unbinding destroys the instance's render data, which returns its decals in list order. The
    // records stay in the pool, so a and b may still be read below.
    instances_[0].UnbindModel();
    EXPECT_EQ(removals_.heard, (std::vector<ModelDecal*>{a, b}));
    EXPECT_EQ(a->fields.model, nullptr);
    // One use is the fixture's and one belongs to the decal on the second instance; the two
    // returned decals have given theirs back.
    EXPECT_EQ(material_->GetUseCount(), 2u) << "only the other model's decal holds it";
    EXPECT_EQ(List(instances_[1]), std::vector<ModelDecal*>{other});
    RemoveModelDecal(*a);
    EXPECT_EQ(removals_.heard.size(), 2u) << "returned decals are free";
    RemoveModelDecal(*other);
}

TEST_F(ModelDecals, ItemsCarryEachDecalsMaterialTransformAndColour) {
    ModelDecal* const a = Create(instances_[0], true, 0x10203040u);
    ModelDecal* const b = Create(instances_[0], false);
    // Set after the decals were made. Only b follows the model, so its colour becomes 0x80FFFFFF
    // while a keeps its own.
    instances_[0].colour[3] = 0x80;
    auto* const data = dynamic_cast<CModelInstanceRenderData*>(instances_[0].GetRenderInstance());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(HasModelDecals(*data));
    std::vector<ModelDecalItem> items;
    ForEachModelDecalItem(data->GetDecals(), [&](const ModelDecalItem& item) { items.push_back(item); });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].material, material_);
    // This compares addresses: an item points at the transform inside the decal, so it is good
    // only as long as that decal is.
    EXPECT_EQ(items[0].customTransform, a->fields.transform);
    EXPECT_EQ(items[0].colour, 0x10203040u);
    EXPECT_EQ(items[1].customTransform, b->fields.transform);
    EXPECT_EQ(items[1].colour, 0x80FFFFFFu);
    RemoveModelDecal(*a);
    RemoveModelDecal(*b);
    EXPECT_FALSE(HasModelDecals(*data));
}
