// The renderer's part of models and model instances: render sections from
// the model render writer on the recording device, instance material slots
// and the table's object-material entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "render/mesh/render_block.h"
#include "render/models/model_render_data.h"
#include "support/byte_in_stream.h"
#include "support/material_fixture.h"
#include "support/print_capture.h"
#include "tools/mesh/model_render_writer.h"

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

// A two-piece inline block whose pieces are bound to the given nodes.
MeshRefDesc TwoPieceRef(std::uint32_t materials, std::uint8_t boneNode = 0) {
    MeshRefDesc ref;
    ref.inlineBlock = MeshTwoQuadBlock({0, 0, 8, 8, kRed}, {8, 0, 16, 8, kGreen});
    // The slot count is set apart from the pieces, so a reference may ask for fewer or more
    // material slots than its two pieces use. The instance tests read this number back as the size
    // of the slot arrays.
    ref.inlineBlock.materialCount = materials;
    for (MeshPieceDesc& piece : ref.inlineBlock.pieces) piece.boneNodes = {boneNode};
    return ref;
}

// Leaves the descriptor's own counts as they are, so a test can overwrite one of them afterwards
// and write a section whose counts disagree with its contents.
ModelRenderSectionDesc Refs(std::vector<MeshRefDesc> refs) {
    ModelRenderSectionDesc section;
    section.refs = std::move(refs);
    return section;
}

// A model of `nodes` nodes and one piece whose LODs name the given pieces.
struct ModelShape {
    // The model points into this object's own vectors and its piece member. A copy would still
    // point into the source, so a shape is built in place and must outlive whatever reads its
    // model. An empty outer list gives a piece without LODs, while a list holding one empty list
    // gives one LOD with no indices.
    explicit ModelShape(std::uint32_t nodes, std::vector<std::vector<std::uint32_t>> lodIndices, bool shadow = false)
        : indices(std::move(lodIndices)) {
        for (std::vector<std::uint32_t>& list : indices) {
            CPieceLOD lod;
            lod.indices = list.data();
            lod.indexCount = static_cast<std::uint32_t>(list.size());
            lod.castShadow = shadow;
            lods.push_back(lod);
        }
        // Taken after the loop because push_back can move the LOD array. The index pointers stored
        // earlier stay good, since the index lists themselves no longer change.
        piece.lods = lods.data();
        piece.lodCount = static_cast<std::uint32_t>(lods.size());
        model.nodeCount = nodes;
        model.pieces = &piece;
        model.pieceCount = 1;
    }
    std::vector<std::vector<std::uint32_t>> indices;
    std::vector<CPieceLOD> lods;
    CModelPiece piece;
    CModel model;
};

class ModelRenderData : public material_test::Materials {
protected:
    void SetUp() override {
        Materials::SetUp();
        content_.MakeFolder("engine");
        // The shadow slots look their materials up by these names, so the files must exist before
        // an instance is made. They share the wall material's contents, so the tests tell them
        // apart by name alone.
        for (const char* name : kShadowVolumeMaterials) {
            const std::vector<std::uint8_t> bytes = WriteMaterialFile(material_test::WallMaterial());
            content_.WriteFile(std::string("engine/") + name, std::string(bytes.begin(), bytes.end()));
        }
        wall_ = Write("wall", material_test::WallMaterial());
    }

    using Materials::Load;
    // Without the using declaration above, this overload would hide the base class's Load, which
    // the object-material test needs. The stream ends with the call, so loading must have taken
    // what it needs by then.
    bool Load(CModelRenderData& data, const std::vector<std::uint8_t>& bytes) {
        ByteInStream stream(bytes);
        return data.Load(stream, Device());
    }
    // Loaded materials are looked up with a backslash in the name, although SetUp writes the same
    // files with a forward slash.
    static std::string EnginePath(const char* name) { return std::string("engine\\") + name; }

    std::string wall_;
};

TEST_F(ModelRenderData, TheMemorySizeIsTheAllocationAndEachInlineBlocksData) {
    CModelRenderData data;
    ASSERT_TRUE(Load(data, WriteModelRenderSection(Refs({TwoPieceRef(1), TwoPieceRef(2)}))));
    ASSERT_EQ(data.GetRefCount(), 2u);
    // Two references, each with an inline block of two pieces, give 2 references, 2 blocks and 4
    // pieces in one allocation.
    const std::uint32_t allocation = 2 * sizeof(RenderMeshRef) + 2 * sizeof(RenderBlock) + 4 * sizeof(RenderPiece);
    const RenderBlock& block = *data.GetRef(0)->GetInlineBlock();
    const std::uint32_t blockData = block.GetVertexDataSize() + block.GetIndexDataSize();
    EXPECT_GT(blockData, 0u);
    // The allocation is rounded up to a multiple of 16, so 100 bytes would count as 112. Both
    // blocks hold the same two quads and differ only in material count, so the first block's data
    // size can be doubled.
    EXPECT_EQ(data.GetMemorySize(), ((allocation + 15) & ~15u) + 2 * blockData);
    data.Destroy();
    EXPECT_EQ(LiveBuffers(), 0u);
    EXPECT_EQ(data.GetMemorySize(), 0u);
}

TEST_F(ModelRenderData, BadSectionsAndEveryCutAreRefusedLeavingNothing) {
    const std::vector<std::uint8_t> good = WriteModelRenderSection(Refs({TwoPieceRef(1), TwoPieceRef(1)}));
    // Stops one byte short of the full section, so each stream here is truncated, from empty up to
    // a single missing byte.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        CModelRenderData data;
        EXPECT_FALSE(Load(data, std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))))
            << cut;
        EXPECT_EQ(data.GetRefCount(), 0u);
        // The data object is still alive here, so the failed load itself must have freed its
        // buffers, including those of a first block read before a cut in the second. The
        // destructor cannot hide a leak.
        EXPECT_EQ(LiveBuffers(), 0u) << cut;
    }
    // The unchanged section has two inline blocks and four pieces, so the counts 1 and 3 are each
    // one too small. The two 0xFFFFFFFF cases must be refused from the count, not by trying to
    // allocate that much.
    const struct {
        const char* name;
        std::function<void(ModelRenderSectionDesc&)> change;
    } cases[] = {
        {"more inline blocks than counted", [](ModelRenderSectionDesc& s) { s.inlineBlockCount = 1; }},
        {"more pieces than counted", [](ModelRenderSectionDesc& s) { s.pieceCount = 3; }},
        {"counts the stream cannot hold", [](ModelRenderSectionDesc& s) { s.refCount = 0xFFFFFFFF; }},
        {"huge block counts", [](ModelRenderSectionDesc& s) { s.inlineBlockCount = 0xFFFFFFFF; }},
        {"a bad block", [](ModelRenderSectionDesc& s) { s.refs[1].inlineBlock.pieces[1].triangleCount = 9; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case so that one case's damage does not carry into the next.
        ModelRenderSectionDesc section = Refs({TwoPieceRef(1), TwoPieceRef(1)});
        c.change(section);
        PrintCapture prints;
        CModelRenderData data;
        EXPECT_FALSE(Load(data, WriteModelRenderSection(section)));
        EXPECT_EQ(LiveBuffers(), 0u);
        EXPECT_TRUE(prints.Contains("refused"));
    }
}

TEST_F(ModelRenderData, BonesAndLodIndicesMustFitTheModel) {
    // Bone nodes must lie below the node count: node 2 of 3 fits, node 3 does not. LOD indices
    // must lie below the piece count of reference 0, and those of a shadow-casting LOD below that
    // of reference 1 as well. An index needs a reference to point into, but an empty LOD does not.
    const struct {
        const char* name;
        std::uint32_t refs;
        std::uint8_t boneNode;
        std::uint32_t nodes;
        std::vector<std::vector<std::uint32_t>> lods;
        bool shadow;
        bool accepted;
    } cases[] = {
        {"fits", 1, 2, 3, {{0, 1}, {1}}, false, true},
        {"bone node at the node count", 1, 3, 3, {{0}}, false, false},
        {"LOD index at reference 0's pieces", 1, 0, 1, {{0}, {2}}, false, false},
        {"shadow LOD fits reference 1", 2, 0, 1, {{0}}, true, true},
        {"shadow LOD past reference 1", 2, 0, 1, {{0, 1}}, true, false},
        {"no reference, any LOD index", 0, 0, 1, {{0}}, false, false},
        {"no LOD index needs no reference", 0, 0, 1, {{}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MeshRefDesc> refs;
        if (c.refs >= 1) refs.push_back(TwoPieceRef(1, c.boneNode));
        if (c.refs >= 2) {
            refs.push_back(TwoPieceRef(1));
            // Leaves reference 1 with one piece against two in reference 0. Index 1 then passes
            // the first check and can fail only the shadow check.
            refs.back().inlineBlock.pieces.pop_back();
        }
        ModelShape shape(c.nodes, c.lods, c.shadow);
        PrintCapture prints;
        ByteInStream stream(WriteModelRenderSection(Refs(refs)));
        const QVOwned<IModelRenderData> data = r_ReadModelRenderDataOf(stream, shape.model);
        EXPECT_EQ(data != nullptr, c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(prints.Contains("Model render data: refused"));
        }
    }
    // Accepted data went out of scope with its loop pass, so this covers the buffers of loaded
    // models as well as refused ones.
    EXPECT_EQ(LiveBuffers(), 0u);
}

TEST_F(ModelRenderData, InstancesGetShadowSlotsOnlyWithAShadowMesh) {
    // Reference 0's material count sizes the normal slots and reference 1's the shadow slots. For
    // {1, 3} that means one normal and three shadow slots.
    const struct {
        std::vector<std::uint32_t> materials;  // per reference
        std::uint32_t normal;
        std::uint32_t shadow;
    } cases[] = {
        {{2}, 2, 0},
        {{2, 1}, 2, 1},
        {{1, 3}, 1, 3},
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.materials));
        std::vector<MeshRefDesc> refs;
        for (const std::uint32_t count : c.materials) refs.push_back(TwoPieceRef(count));
        ModelShape shape(1, {});
        ByteInStream stream(WriteModelRenderSection(Refs(refs)));
        // The render data must be in the model before the instance is made, because the slot
        // counts come from its references.
        shape.model.renderData = r_ReadModelRenderDataOf(stream, shape.model);
        ASSERT_NE(shape.model.renderData, nullptr);
        CModelInstance instance;
        QVOwned<IModelRenderInstance> made = r_MakeModelRenderInstance(shape.model, instance);
        // A borrowed view of the record that made owns, valid until made is reset below.
        auto* const data = dynamic_cast<CModelInstanceRenderData*>(made.get());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetMaterials().Count(), c.normal);
        ASSERT_EQ(data->GetShadowMaterials().Count(), c.shadow);
        EXPECT_EQ(data->GetShadowMesh() != nullptr, c.materials.size() >= 2);
        for (std::uint32_t i = 0; i < c.shadow; ++i) {
            // Shadow slots 0 and 1 take the two named engine materials in order. A third slot has
            // no name to go with it and stays null.
            const CMaterial* const expected =
                i < 2 ? r_FindLoadedMaterial(EnginePath(kShadowVolumeMaterials[i]).c_str()) : nullptr;
            if (i < 2) {
                // Checked separately because a failed lookup would give null, and an empty slot
                // would then compare equal to it.
                EXPECT_NE(expected, nullptr) << i;
            }
            EXPECT_EQ(data->GetShadowMaterials().Get(i), expected) << i;
        }
        made.reset();
        if (c.shadow > 0) {
            // The lookup still finds the material after the instance is gone, and the count of 0
            // shows that looking up adds no use.
            CMaterial* const skeletal = r_FindLoadedMaterial(EnginePath(kShadowVolumeMaterials[0]).c_str());
            ASSERT_NE(skeletal, nullptr);
            EXPECT_EQ(skeletal->GetUseCount(), 0u) << "the instance released its shadow materials";
        }
        shape.model.renderData.reset();
    }
}

TEST_F(ModelRenderData, ObjectMaterialsAreSetAndGotWithTheirUses) {
    ModelShape shape(1, {});
    ByteInStream stream(WriteModelRenderSection(Refs({TwoPieceRef(2)})));
    shape.model.renderData = r_ReadModelRenderDataOf(stream, shape.model);
    ASSERT_NE(shape.model.renderData, nullptr);
    CModelInstance instance;
    QVOwned<IModelRenderInstance> made = r_MakeModelRenderInstance(shape.model, instance);
    ASSERT_NE(made, nullptr);
    CMaterial* const wall = Load(wall_);
    ASSERT_NE(wall, nullptr);
    wall->Release();  // the test's own use: only slots hold it from here
    const std::string otherName = Write("other", material_test::WallMaterial());
    CMaterial* const other = Load(otherName);
    ASSERT_NE(other, nullptr);
    other->Release();

    // The cases run in order on one record, so each starts from the slots the last one left. A
    // filled slot holds one use: wall in slots 0 and 1 counts 2, replacing slot 0 with other gives
    // 1 and 1, and emptying slot 1 leaves 0 and 1. Setting the same material again must not add a
    // second use.
    const struct {
        const char* name;
        IModelRenderInstance* record;
        std::uint32_t index;
        CMaterial* material;
        bool result;
        std::uint32_t wallUses, otherUses;
    } cases[] = {
        {"null record", nullptr, 0, wall, false, 0, 0},
        {"index at the count", made.get(), 2, wall, false, 0, 0},
        {"a material", made.get(), 0, wall, true, 1, 0},
        {"the same material again", made.get(), 0, wall, true, 1, 0},
        {"a second slot", made.get(), 1, wall, true, 2, 0},
        {"a replacement", made.get(), 0, other, true, 1, 1},
        {"emptied", made.get(), 1, nullptr, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r_SetObjectMaterial(c.record, c.index, c.material), c.result);
        EXPECT_EQ(wall->GetUseCount(), c.wallUses);
        EXPECT_EQ(other->GetUseCount(), c.otherUses);
    }
    EXPECT_EQ(r_GetObjectMaterial(nullptr, 0), nullptr);
    EXPECT_EQ(r_GetObjectMaterial(made.get(), 2), nullptr);
    EXPECT_EQ(r_GetObjectMaterial(made.get(), 1), nullptr) << "an empty slot";
    CMaterial* const got = r_GetObjectMaterial(made.get(), 0);
    EXPECT_EQ(got, other);
    // One use belongs to slot 0 and one to the caller, who must release the pointer it got.
    EXPECT_EQ(other->GetUseCount(), 2u) << "a use for the caller";
    other->Release();
    made.reset();
    EXPECT_EQ(other->GetUseCount(), 0u);
    shape.model.renderData.reset();
}

// A plain TEST, so no fixture sets up a device. The printed text matters because null is also the
// answer for a refused section.
TEST(ModelRenderDataHooks, WithoutADeviceAModelHasNoRenderData) {
    CModel model;
    ByteInStream stream(WriteModelRenderSection(Refs({TwoPieceRef(1)})));
    PrintCapture prints;
    EXPECT_EQ(r_ReadModelRenderDataOf(stream, model), nullptr);
    EXPECT_TRUE(prints.Contains("no device"));
}

}  // namespace
