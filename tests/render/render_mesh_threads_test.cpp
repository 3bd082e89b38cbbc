// "Mesh00p" resources read on the resource loader thread and given their
// buffers when the main thread finalises them (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include "render/textures/mesh_resource_type.h"
#include "support/mesh_fixture.h"

namespace {

using namespace mesh_test;

class RenderMeshThreads : public Meshes {};

// Queues all the loads first and finishes them together. Until then a reference can be made but
// not locked, so even the bad ones are accepted by Refer and fail only at Lock.
TEST_F(RenderMeshThreads, LoadedOnTheLoaderAndFinalisedOnTheMainThread) {
    constexpr int kMeshes = 12;
    MeshContent content(true);
    ASSERT_TRUE(content.Ready());
    std::vector<std::string> names;
    for (int i = 0; i < kMeshes; ++i) {
        MeshFileDesc file = MeshOf({TwoQuads(), TwoQuads()});
        // Gives mesh i a second block with i bones, at most 11, so the bone count tells which mesh
        // and which block a reference reached.
        file.blocks[1].pieces[0].boneNodes.assign(static_cast<std::size_t>(i), 3);
        names.push_back(content.Write("good" + std::to_string(i), WriteMeshFile(file)));
    }
    MeshFileDesc damaged = MeshOf({TwoQuads()});
    damaged.version = 2;
    const std::string refused = content.Write("damaged", WriteMeshFile(damaged));

    std::vector<RenderMeshRef> refs(kMeshes + 3);
    for (int i = 0; i < kMeshes; ++i) ASSERT_TRUE(content.Refer(refs[i], names[i], i % 2, Device())) << names[i];
    ASSERT_TRUE(content.Refer(refs[kMeshes], refused, 0, Device()));
    ASSERT_TRUE(content.Refer(refs[kMeshes + 1], names[0], 2, Device())) << "a block index past the mesh";
    // The low 16 bits of this index are 0, so a shortened index would wrongly find block 0.
    ASSERT_TRUE(content.Refer(refs[kMeshes + 2], names[0], 0x10000, Device())) << "not block 0 in 16 bits";
    EXPECT_EQ(refs[0].Lock(), nullptr) << "no data before the load is finalised";
    ASSERT_TRUE(MeshContent::FinishLoads());

    EXPECT_EQ(Count(Calls(), "CreateVertexDeclaration"), 1u) << "one declaration for every mesh";
    for (int i = 0; i < kMeshes; ++i) {
        RenderBlock* const block = refs[i].Lock();
        ASSERT_NE(block, nullptr) << names[i];
        EXPECT_NE(block->GetVertexBuffer(), nullptr);
        EXPECT_NE(block->GetIndexBuffer(), nullptr);
        // Odd meshes refer to block 1 and its i bones, even ones to block 0, which has none.
        EXPECT_EQ(block->GetPieces()[0].boneCount, i % 2 ? i : 0);
        refs[i].Unlock();
    }
    EXPECT_EQ(refs[kMeshes].Lock(), nullptr) << "a refused file has no data";
    EXPECT_FALSE(refs[kMeshes].GetMeshResource()->HasData());
    EXPECT_EQ(refs[kMeshes + 1].Lock(), nullptr);
    EXPECT_EQ(refs[kMeshes + 2].Lock(), nullptr);
    EXPECT_EQ(refs[kMeshes + 1].GetMeshResource()->GetUseCount(), 0u) << "a refused lock ends its use";
    EXPECT_EQ(refs[kMeshes + 1].GetMeshResource()->GetMemory(), 2 * sizeof(RenderBlock) + 4 * sizeof(RenderPiece) + 2 * 248);
    // The refused file is not counted, and the two extra references share the first mesh.
    EXPECT_EQ(r_MeshesInUse(), static_cast<std::uint32_t>(kMeshes));

    for (RenderMeshRef& ref : refs) MeshContent::Drop(ref);
    // Run once more after the drops and before the totals are read, so that work still waiting
    // from them is done.
    GetResourceMgr().FinalizeLoads();
    EXPECT_EQ(r_MeshesInUse(), 0u);
    EXPECT_EQ(content.AllocatorTotal(), 0u);
    EXPECT_TRUE(LiveBuffers().empty());
}

}  // namespace
