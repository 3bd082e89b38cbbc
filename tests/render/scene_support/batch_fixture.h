// Batch lists on the scene harness: an effect "effects\batch.fx" whose
// techniques read the per-object parameters (its "Point" technique reads
// none of them), an effect "effects\lod.fx" that draws batch.fx's "Ambient"
// at the low level, two materials on batch.fx, and an inline block of eight
// identical pieces (one quad, base vertex 0, material 0) that the tests
// reshape field by field.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "render/mesh/render_block.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/mesh/section_carver.h"
#include "render/scene/batches/object_batch_list.h"
#include "render/scene/view_params.h"
#include "render/world/material_slots.h"
#include "render/scene_support/scene_fixture.h"
#include "support/byte_in_stream.h"
#include "tools/mesh/mesh_writer.h"

namespace batch_test {

// Each text is both the content of an .fx file and the source of a recorded effect. SetUp writes
// the same constants that the effects below carry, which ties each file to its effect.
inline constexpr char kBatchSource[] = "batch effect source";
inline constexpr char kLodSource[] = "lod effect source";
inline constexpr std::uint32_t kBlockPieces = 8;

// Makes a float parameter with the given shape. The shared helper takes only the columns, so the
// rows and the array length are filled in afterwards; zero elements means that it isn't an array.
inline gfx::recording::EffectParameter Global(const char* name, gfx::ParameterClass parameterClass,
                                              std::uint32_t rows, std::uint32_t columns, std::uint32_t elements = 0) {
    gfx::recording::EffectParameter parameter = material_test::Parameter(name, parameterClass, gfx::PT_FLOAT, columns, false);
    parameter.rows = rows;
    parameter.elements = elements;
    return parameter;
}

// These names must match the parameters declared in BatchEffect. The first, fShine, is set by the
// material; the others change with the object drawn.
inline std::vector<std::string> PerObjectParams() {
    return {"fShine",         "vObjectColor", "mCustomTransform", "mModelObjectNodes",
            "mObjectToWorld", "mObjectToClip", "vObjectSpaceEyePos"};
}

inline gfx::recording::Effect BatchEffect() {
    gfx::recording::Effect effect;
    effect.source = kBatchSource;
    effect.parameters = {material_test::Parameter("fShine", gfx::PC_SCALAR, gfx::PT_FLOAT, 1),
                         Global("vObjectColor", gfx::PC_VECTOR, 1, 4),
                         Global("mCustomTransform", gfx::PC_MATRIX_ROWS, 4, 4),
                         Global("mModelObjectNodes", gfx::PC_MATRIX_ROWS, 3, 4, 24),
                         Global("mObjectToWorld", gfx::PC_MATRIX_ROWS, 4, 4),
                         Global("mObjectToClip", gfx::PC_MATRIX_ROWS, 4, 4),
                         Global("vObjectSpaceEyePos", gfx::PC_VECTOR, 1, 3)};
    // Only this technique carries the "Low" annotation, so it alone names a replacement effect.
    // The annotation gives the bare file name, without the folder that the material's path has.
    gfx::recording::EffectTechnique ambient = material_test::Technique("Ambient", PerObjectParams());
    gfx::recording::Annotation low;
    low.name = "Low";
    low.type = gfx::PT_STRING;
    low.text = "lod.fx";
    ambient.annotations.push_back(low);
    effect.techniques = {ambient, material_test::Technique("Translucent", PerObjectParams()),
                         material_test::Technique("ShadowVolume", PerObjectParams()),
                         material_test::Technique("Point", {"fShine"})};
    return effect;
}

// Its one technique reads fShine and nothing per object, so a draw through it can be told from one
// through batch.fx.
inline gfx::recording::Effect LodEffect() {
    gfx::recording::Effect effect;
    effect.source = kLodSource;
    effect.parameters = {material_test::Parameter("fShine", gfx::PC_SCALAR, gfx::PT_FLOAT, 1)};
    effect.techniques = {material_test::Technique("Ambient", {"fShine"})};
    return effect;
}

// Materials made here share one effect and differ only in the shine, which lets a test tell a
// change of material from a change of effect.
inline MaterialDesc BatchMaterial(float shine) {
    MaterialDesc material;
    material.effect = "effects\\batch.fx";
    material.params = {MaterialParamDesc::Float("fShine", shine)};
    return material;
}

// Eight copies of the first quad of the two-quad block.
inline MeshBlockDesc EightPieceBlock() {
    MeshBlockDesc block = MeshTwoQuadBlock({0, 0, 8, 8, 0xFFFF0000u}, {8, 0, 16, 8, 0xFF00FF00u});
    // Two materials are declared although the copied pieces all use material 0, so a test can move
    // a piece to material 1.
    block.materialCount = 2;
    const MeshPieceDesc piece = block.pieces[0];
    block.pieces.assign(kBlockPieces, piece);
    return block;
}

// Owns everything a batch list needs: the block, its material slots, a default view and the list
// itself. A test reshapes pieces through Piece(), queues them with Add(), sorts and draws them
// with Draw(), then counts the logged calls or steps.
class BatchFixture : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        // A derived fixture's own effects stay, after these two.
        extraEffects_.insert(extraEffects_.begin(), {BatchEffect(), LodEffect()});
        // Comes after the effects are added, because this call brings up the renderer with them.
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        // The effect files are written before the materials that name them are loaded.
        content_.WriteFile("effects/batch.fx", kBatchSource);
        content_.WriteFile("effects/lod.fx", kLodSource);
        a_ = Load(Write("a", BatchMaterial(1)));
        b_ = Load(Write("b", BatchMaterial(2)));
        plain_ = Load(Write("plain", material_test::WallMaterial()));
        ASSERT_TRUE(a_ && b_ && plain_);
        MeshRefDesc desc;
        desc.inlineBlock = EightPieceBlock();
        // The mesh reference and the slots are carved from the same buffer in turn, so section_
        // has to be large enough for both. The carver is local, but the memory it hands out
        // belongs to the fixture.
        CSectionCarver room(section_, sizeof(section_));
        ByteInStream stream(WriteMeshRef(desc));
        ASSERT_TRUE(ref_.Read(stream, room, Device()));
        block_ = ref_.Lock();
        ASSERT_NE(block_, nullptr);
        ASSERT_TRUE(slots_.Init(room, 2));
        // Slot numbers are the material indices of the pieces, so an unchanged piece draws with
        // a_.
        slots_.Set(0, a_);
        slots_.Set(1, b_);
        view_.FromSceneDesc(scene_test::CameraDesc().desc);
        // Drops what loading recorded, so the counts in a test start from zero.
        ClearCalls();
        steps_.clear();
    }

    // Takes things down from user to used: the list was filled from the slots and the block, and
    // the slots hold the materials. It also runs after a failed SetUp, so a material can still be
    // null.
    void TearDown() override {
        list_.Release();
        slots_.Release();
        ref_.Release();
        for (CMaterial* material : {a_, b_, plain_}) {
            if (material) material->Release();
        }
        SceneFixture::TearDown();
    }

    // Returns the live piece, so edits must come before the Add() that should see them. The index
    // isn't checked and must stay below kBlockPieces.
    RenderPiece& Piece(std::uint32_t index) { return block_->GetPieces()[index]; }
    bool Add(std::uint32_t piece, CQVObject* object = nullptr, CMaterial* material = nullptr,
             const float* transform = nullptr, std::uint32_t colour = 0xFFFFFFFFu) {
        return list_.AddPiece(ref_, slots_, piece, object, material, transform, colour);
    }
    bool Draw(std::uint32_t passType = 0, std::uint32_t level = 0) {
        return list_.RenderSorted(view_, passType, level, nullptr, nullptr);
    }
    // The opening bracket keeps calls with a longer name, such as DrawIndexedPrimitiveUP, out of
    // the result.
    std::vector<std::string> Draws() const { return CallsStartingWith("DrawIndexedPrimitive("); }
    std::size_t CountCalls(const std::string& prefix) const { return CallsStartingWith(prefix).size(); }
    // Compares the whole step name, unlike CountCalls, which matches a prefix.
    std::size_t Steps(const char* name) const {
        return static_cast<std::size_t>(std::count(steps_.begin(), steps_.end(), std::string(name)));
    }

    CMaterial* a_ = nullptr;
    CMaterial* b_ = nullptr;
    CMaterial* plain_ = nullptr;
    alignas(16) unsigned char section_[2048] = {};
    RenderMeshRef ref_;
    // Borrowed from ref_, which TearDown releases.
    RenderBlock* block_ = nullptr;
    MaterialSlots slots_;
    ViewParams view_;
    CObjectBatchList list_;
};

}  // namespace batch_test
