// Render meshes, blocks and their shared declarations on the recording
// device: the "Mesh00p" reader and its refusals, inline blocks, mesh
// references, and what reaches the device when a piece is drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/mesh/render_mesh_ref.h"
#include "render/mesh/section_carver.h"
#include "support/mesh_fixture.h"

namespace {

using namespace mesh_test;

// The low bits hold the largest offset divided by 4, each usage sets bit 12 + usage, and the
// stream starts at bit 28. In the first case 24 / 4 gives 6, and usages 0, 3 and 5 set bits 12, 15
// and 17, together 0x29006. Offset 7 divides down to 1.
TEST(VertexDeclKey, CombinesLargestOffsetUsagesAndStream) {
    struct Case {
        const char* name;
        std::vector<gfx::VertexElement> elements;
        std::uint32_t key;
    };
    const Case cases[] = {
        {"position, normal, texcoord0",
         {{0, 0, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0},
          {0, 12, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_NORMAL, 0},
          {0, 24, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 0}},
         0x29006u},
        {"second stream", {{1, 8, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0}}, 0x10001002u},
        {"offset not a multiple of 4", {{0, 7, gfx::DECLTYPE_FLOAT1, 0, gfx::DECLUSAGE_COLOR, 0}}, 0x400001u},
        {"no elements", {}, 0u},
    };
    for (const Case& c : cases) {
        std::vector<gfx::VertexElement> list = c.elements;
        // MakeKey is given no count, so the list must close with the end element, even when it has
        // no others.
        list.push_back(gfx::DeclEnd());
        EXPECT_EQ(VertexDeclCache::MakeKey(list.data()), c.key) << c.name;
    }
}

// Walks one 40-byte block to its exact end: 8 bytes, then 16, then two refusals with 16 bytes
// left, then those 16. A refusal returns null and leaves the position alone, so a smaller take can
// still succeed after it.
TEST(SectionCarver, TakesAlignedRoundedPartsAndNeverPassesTheEnd) {
    // The alignment makes the expected addresses certain: offset 8 suits a 64-bit value without
    // any padding.
    alignas(16) unsigned char block[40] = {};
    CSectionCarver carver(block, sizeof(block));
    EXPECT_EQ(carver.TakeBytes(6, 4), block);
    EXPECT_EQ(carver.Used(), 8u) << "6 bytes take 8";
    EXPECT_EQ(carver.Take<std::uint64_t>(2), reinterpret_cast<std::uint64_t*>(block + 8));
    EXPECT_EQ(carver.TakeBytes(17, 4), nullptr) << "17 bytes round up to 20, past the end";
    EXPECT_EQ(carver.Used(), 24u) << "a refused take takes nothing";
    // This count times 8 is 2^64 + 8, which wraps to 8 and would seem to fit in the 16 bytes left,
    // so the carver has to check the count and not just the product.
    EXPECT_EQ(carver.Take<std::uint64_t>(0x2000000000000001ull), nullptr) << "a count whose size wraps";
    EXPECT_NE(carver.TakeBytes(16, 4), nullptr);
    EXPECT_EQ(carver.Left(), 0u);
}

class MeshFiles : public Meshes {};

// Loading and buffer creation are separate steps. Load parses the file and keeps the vertex and
// index bytes in memory; CreateBuffers hands them to the device and drops the kept copy. The
// numbers follow from two quads: 8 vertices of 28 bytes make 224, and 12 indices of 2 bytes make
// 24.
TEST_F(MeshFiles, TwoPiecesLoadAndTheirBuffersAreMadeAtFinalize) {
    CRenderMesh mesh;
    ASSERT_TRUE(Load(mesh, WriteMeshFile(MeshOf({TwoQuads()}))));
    EXPECT_TRUE(mesh.HasKeptData());
    EXPECT_TRUE(Calls().empty()) << "loading touches no device";
    ASSERT_TRUE(mesh.CreateBuffers(Device()));
    EXPECT_FALSE(mesh.HasKeptData());
    const RenderBlock& block = *mesh.GetBlock(0);
    EXPECT_EQ(mesh.GetBlock(1), nullptr);
    ASSERT_EQ(block.GetPieceCount(), 2u);
    EXPECT_EQ(block.GetMaterialCount(), 2u);
    // The second quad's vertices and indices follow the first's in the same buffers, hence base
    // vertex 4 and start index 6.
    const RenderPiece& second = block.GetPieces()[1];
    EXPECT_EQ(second.firstVertex, 4u);
    EXPECT_EQ(second.baseVertex, 4u);
    EXPECT_EQ(second.startIndex, 6u);
    EXPECT_EQ(second.materialIndex, 1u);
    EXPECT_EQ(second.stride, kMeshSampleStride);
    // Both pieces point at one declaration object, which is why a single creation is expected
    // below.
    EXPECT_EQ(second.declaration.Get(), block.GetPieces()[0].declaration.Get());
    EXPECT_EQ(Count(Calls(), "CreateVertexBuffer(224, 0x8, 0x0, 1)"), 1u) << "managed, write-only, no FVF";
    EXPECT_EQ(Count(Calls(), "CreateIndexBuffer(24, 0x8, 101, 1)"), 1u) << "managed, write-only, 16-bit";
    EXPECT_EQ(Count(Calls(), "CreateVertexDeclaration(3 elements)"), 1u) << ::testing::PrintToString(Calls());
    mesh.Release(*allocator_);
    EXPECT_TRUE(LiveBuffers().empty());
}

// Removing a piece from the description leaves the block's vertex and index bytes as they were.
// The sum therefore has three pieces but twice the full 224 + 24 bytes.
TEST_F(MeshFiles, MemorySizeIsTheBlocksAndPiecesWithEveryBlocksData) {
    MeshBlockDesc small = TwoQuads();
    small.pieces.pop_back();
    CRenderMesh mesh;
    ASSERT_TRUE(LoadAndCreate(mesh, MeshOf({TwoQuads(), small})));
    EXPECT_EQ(mesh.GetMemorySize(), 2 * sizeof(RenderBlock) + 3 * sizeof(RenderPiece) + 2 * (224 + 24));
    mesh.Release(*allocator_);
}

// Declarations are shared across blocks and meshes through one cache, which compares elements
// without their method byte. The usage index does count, so the third description adds a second
// entry.
TEST_F(MeshFiles, DeclarationsDifferingOnlyInTheMethodByteAreOne) {
    MeshBlockDesc other = TwoQuads();
    other.declarations[0].elements[1].method = 1;
    CRenderMesh mesh;
    ASSERT_TRUE(LoadAndCreate(mesh, MeshOf({TwoQuads(), other})));
    EXPECT_EQ(Count(Calls(), "CreateVertexDeclaration"), 1u);
    EXPECT_EQ(mesh.GetBlock(0)->GetPieces()[0].declaration.Get(), mesh.GetBlock(1)->GetPieces()[1].declaration.Get());
    EXPECT_EQ(VertexDeclCache::Instance().Count(), 1u);

    // Another usage index is another declaration.
    MeshBlockDesc third = TwoQuads();
    third.declarations[0].elements[2].usageIndex = 1;
    CRenderMesh another;
    ASSERT_TRUE(LoadAndCreate(another, MeshOf({third})));
    EXPECT_EQ(VertexDeclCache::Instance().Count(), 2u);
    mesh.Release(*allocator_);
    another.Release(*allocator_);
}

// An empty index array is valid as long as no piece asks for indices. The block then has a null
// index buffer, and the device is never asked for one of size 0.
TEST_F(MeshFiles, ABlockWithoutIndexBytesGetsNoIndexBuffer) {
    MeshBlockDesc block = TwoQuads();
    block.indices.clear();
    // The start index has to go to 0 as well: the second piece starts at 6, which would lie past
    // the empty index data and be refused.
    for (MeshPieceDesc& piece : block.pieces) piece.triangleCount = piece.startIndex = 0;
    CRenderMesh mesh;
    ASSERT_TRUE(LoadAndCreate(mesh, MeshOf({block})));
    EXPECT_EQ(mesh.GetBlock(0)->GetIndexBuffer(), nullptr);
    EXPECT_NE(mesh.GetBlock(0)->GetVertexBuffer(), nullptr);
    EXPECT_EQ(Count(Calls(), "CreateIndexBuffer"), 0u);
    mesh.Release(*allocator_);
}

// The file stores absolute vertex numbers, while the draw call wants the lowest index relative to
// the base vertex. First vertex 5 less base vertex 4 gives 1, the third argument of the draw
// expected below.
TEST_F(MeshFiles, DrawPiecesPassesTheMinimumIndexAboveTheBaseVertex) {
    MeshBlockDesc block = TwoQuads();
    // Indices 1 to 3 above base vertex 4 reach vertices 5 to 7.
    block.indices = {1, 2, 3};
    MeshPieceDesc piece = block.pieces[1];
    piece.firstVertex = 5;
    piece.vertexCount = 3;
    piece.startIndex = 0;
    piece.triangleCount = 1;
    block.pieces = {piece};
    CRenderMesh mesh;
    ASSERT_TRUE(LoadAndCreate(mesh, MeshOf({block})));
    const RenderBlock& loaded = *mesh.GetBlock(0);
    // Drops the creation calls, so that the counts below belong to the draw alone.
    ClearCalls();
    ASSERT_TRUE(r_GetDevice().BeginScene());
    // The last two arguments are the triangle and vertex counts, 1 and 3 here; they reach the
    // device as the primitive count and the number of vertices.
    loaded.DrawPieces(Device(), loaded.GetPieces()[0], 1, 3);
    r_GetDevice().EndScene();
    EXPECT_EQ(Count(Calls(), "SetVertexDeclaration(declaration)"), 1u);
    EXPECT_EQ(Count(Calls(), "SetStreamSource(0, buffer, 0, 28)"), 1u);
    EXPECT_EQ(Count(Calls(), "SetIndices(buffer)"), 1u);
    EXPECT_EQ(Count(Calls(), "DrawIndexedPrimitive(4, 4, 1, 3, 0, 1) = 0"), 1u) << ::testing::PrintToString(Calls());
    // The mesh's buffers and declaration are unbound before its release, so the device is not left
    // referring to them.
    Device().SetStreamSource(0, nullptr, 0, 0);
    Device().SetIndices(nullptr);
    Device().SetVertexDeclaration(nullptr);
    mesh.Release(*allocator_);
}

// The header's byte sum has to allow for padding. Nine 2-byte indices take 18 bytes, rounded up to
// 20, so 244 bytes in the header are enough for this block and 242 are not.
TEST_F(MeshFiles, IndexBytesPaddedTo4MustBeInTheHeadersDataBytes) {
    // 3 triangles take 18 index bytes, placed as 20.
    MeshBlockDesc block = TwoQuads();
    block.indices = {0, 1, 2, 2, 1, 3, 0, 2, 3};
    block.pieces = {block.pieces[0]};
    block.pieces[0].triangleCount = 3;
    MeshFileDesc file = MeshOf({block});
    file.dataBytes = 224 + 20;
    CRenderMesh mesh;
    EXPECT_TRUE(Load(mesh, WriteMeshFile(file)));
    mesh.Release(*allocator_);
    file.dataBytes = 224 + 18;
    EXPECT_FALSE(Load(mesh, WriteMeshFile(file)));
    EXPECT_TRUE(DebugSaid("Render mesh: refused, block arrays past the header's sums"));
    // A refused load hands back everything it had allocated, so no Release is needed after it.
    EXPECT_EQ(allocator_->GetTotal(), 0u);
    EXPECT_FALSE(mesh.HasKeptData());
}

// Each damage, and the check its refusal names.
struct Damage {
    const char* name;
    void (*apply)(MeshFileDesc& file);
    const char* check;
};

MeshBlockDesc& Block(MeshFileDesc& file) { return file.blocks[0]; }
// Picks the second piece on purpose: its base vertex is 4 and its start index 6, so values below
// the base and sums past the end can both be tried.
MeshPieceDesc& Piece(MeshFileDesc& file) { return file.blocks[0].pieces[1]; }

// Each entry breaks one rule of the two-quad file of 8 vertices and 12 indices. Three triangles
// from index 6 would end at 15, five vertices from vertex 4 would end at 9, and index 4 above base
// 4 would reach vertex 8. Stride 0x100 ends up as 0 in the file. The element counts include the
// end element, so 64 plus the end makes 65, and 3 is one short.
const Damage kDamages[] = {
    {"magic", [](MeshFileDesc& f) { f.magic = 0x4853454Eu; }, "not a Mesh00p file"},
    {"version 2", [](MeshFileDesc& f) { f.version = 2; }, "version other than 1"},
    {"25 bones", [](MeshFileDesc& f) { Piece(f).boneNodes.assign(25, 1); }, "piece with more than 24 bones"},
    {"declaration of 65 elements",
     [](MeshFileDesc& f) { Block(f).declarations[0].elements.resize(64, Block(f).declarations[0].elements[0]); },
     "declaration of more than 64 elements"},
    {"declaration size not a multiple of 8", [](MeshFileDesc& f) { Block(f).declarations[0].size = 28; },
     "declaration size not a whole number of elements"},
    {"cut declaration", [](MeshFileDesc& f) { Block(f).declarations[0].endElement = false; },
     "declaration without its end element"},
    {"element on stream 1", [](MeshFileDesc& f) { Block(f).declarations[0].elements[1].stream = 1; },
     "declaration element on a stream other than 0"},
    {"element of an unknown type", [](MeshFileDesc& f) { Block(f).declarations[0].elements[1].type = 14; },
     "declaration element of an unknown type"},
    {"declaration index past the block's", [](MeshFileDesc& f) { Piece(f).declarationIndex = 1; },
     "piece declaration index past the block's declarations"},
    {"stride 0", [](MeshFileDesc& f) { Piece(f).stride = 0x100; }, "piece stride shorter than its declaration's vertex"},
    {"stride shorter than the vertex", [](MeshFileDesc& f) { Piece(f).stride = 24; },
     "piece stride shorter than its declaration's vertex"},
    {"triangles past the indices", [](MeshFileDesc& f) { Piece(f).triangleCount = 3; }, "piece indices past the index data"},
    {"start index past the indices", [](MeshFileDesc& f) { Piece(f).startIndex = 0xFFFFFFFFu; },
     "piece indices past the index data"},
    {"first vertex below the base", [](MeshFileDesc& f) { Piece(f).firstVertex = 3; },
     "piece first vertex below its base vertex"},
    {"vertices past the vertex data", [](MeshFileDesc& f) { Piece(f).vertexCount = 5; },
     "piece vertices past the vertex data"},
    {"huge vertex count", [](MeshFileDesc& f) { Piece(f).vertexCount = 0xFFFFFFFFu; }, "piece vertices past the vertex data"},
    {"index outside the piece's vertices", [](MeshFileDesc& f) { Block(f).indices[11] = 4; },
     "piece index outside its vertex range"},
    {"index below the piece's vertices",
     [](MeshFileDesc& f) {
         // Vertices 5 to 7 lie within the data, but the quad still uses index 0, which above base
         // 4 is vertex 4, just below the range.
         Piece(f).firstVertex = 5;
         Piece(f).vertexCount = 3;
     },
     "piece index outside its vertex range"},
    {"block count the stream cannot hold", [](MeshFileDesc& f) { f.blockCount = 0xFFFFFFFFu; },
     "counts the stream cannot hold"},
    {"data bytes the stream cannot hold", [](MeshFileDesc& f) { f.dataBytes = 0xFFFFFFF0u; },
     "counts the stream cannot hold"},
    {"more pieces than the header counts", [](MeshFileDesc& f) { f.pieceCount = 1; }, "more pieces than the header counts"},
    {"block piece count the stream cannot hold", [](MeshFileDesc& f) { Block(f).pieceCount = 0x10000000u; },
     "pieces past the end of the stream"},
    {"declaration count the stream cannot hold", [](MeshFileDesc& f) { Block(f).declarationCount = 0x10000000u; },
     "declarations past the end of the stream"},
    {"data bytes short of the arrays", [](MeshFileDesc& f) { f.dataBytes = 224 + 20; },
     "block arrays past the header's sums"},
    {"fewer elements than the declarations", [](MeshFileDesc& f) { f.elementCount = 3; },
     "block arrays past the header's sums"},
};

// Besides being refused, a damaged file must leave no trace: no memory held, no blocks, no kept
// data and, over the whole table, no device call.
TEST_F(MeshFiles, DamagedFilesAreRefusedCleanly) {
    for (const Damage& damage : kDamages) {
        MeshFileDesc file = MeshOf({TwoQuads()});
        damage.apply(file);
        // Cleared for each damage, so that a message from an earlier entry cannot satisfy the
        // check.
        prints_.Clear();
        CRenderMesh mesh;
        EXPECT_FALSE(Load(mesh, WriteMeshFile(file))) << damage.name;
        EXPECT_TRUE(DebugSaid(std::string("Render mesh: refused, ") + damage.check))
            << damage.name << ": " << ::testing::PrintToString(prints_.Prints());
        EXPECT_EQ(allocator_->GetTotal(), 0u) << damage.name;
        EXPECT_EQ(mesh.GetBlockCount(), 0u) << damage.name;
        EXPECT_FALSE(mesh.HasKeptData()) << damage.name;
    }
    EXPECT_TRUE(Calls().empty());
}

// The upper limit itself is accepted, and its last slot, 23, is filled; the damage table covers
// 25.
TEST_F(MeshFiles, TwentyFourBonesAreTheMost) {
    MeshFileDesc file = MeshOf({TwoQuads()});
    Piece(file).boneNodes.assign(24, 7);
    CRenderMesh mesh;
    ASSERT_TRUE(Load(mesh, WriteMeshFile(file)));
    EXPECT_EQ(mesh.GetBlock(0)->GetPieces()[1].boneCount, 24u);
    EXPECT_EQ(mesh.GetBlock(0)->GetPieces()[1].boneNodes[23], 7u);
    mesh.Release(*allocator_);
}

// Tries every shorter length, from no bytes to one byte missing, so the cut falls inside each
// field and array in turn. The bones in the second block add a part of variable length to be cut.
TEST_F(MeshFiles, AFileCutAtAnyByteIsRefused) {
    MeshBlockDesc second = TwoQuads();
    second.pieces[0].boneNodes = {1, 2, 3};
    const std::vector<std::uint8_t> bytes = WriteMeshFile(MeshOf({TwoQuads(), second}));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        CRenderMesh mesh;
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_FALSE(Load(mesh, cut)) << size << " of " << bytes.size();
        ASSERT_EQ(allocator_->GetTotal(), 0u) << size;
    }
    // The uncut bytes do load, which shows that the refusals came from the cut and not from the
    // file.
    CRenderMesh whole;
    EXPECT_TRUE(Load(whole, bytes));
    whole.Release(*allocator_);
}

// Creation stops at the first failure and undoes what went before, in earlier blocks too.
// Declarations come before vertex buffers, so a failed declaration means no vertex buffer was
// tried.
TEST_F(MeshFiles, ADeviceFailureAtFinalizeReleasesEveryBlock) {
    MeshBlockDesc unindexed = TwoQuads();
    unindexed.indices.clear();
    for (MeshPieceDesc& piece : unindexed.pieces) piece.triangleCount = piece.startIndex = 0;
    struct Case {
        const char* creation;
        std::vector<MeshBlockDesc> blocks;
        std::uint32_t vertexBuffersMade;
    };
    // The index buffer that fails is the second block's, after both vertex buffers.
    const Case cases[] = {{"CreateVertexDeclaration", {TwoQuads()}, 0},
                          {"CreateVertexBuffer", {TwoQuads()}, 0},
                          {"CreateIndexBuffer", {unindexed, TwoQuads()}, 2}};
    for (const Case& c : cases) {
        // A declaration left in the cache by an earlier case could be reused, and the creation
        // that is meant to fail might then never be tried.
        VertexDeclCache::Instance().Clear();
        CRenderMesh mesh;
        ASSERT_TRUE(Load(mesh, WriteMeshFile(MeshOf(c.blocks))));
        ClearCalls();
        gfx::recording::FailNextTries(Shell(), c.creation, 1);
        EXPECT_FALSE(mesh.CreateBuffers(Device())) << c.creation;
        // Counts the successful creations: all the calls less those whose recorded result is
        // negative. When the vertex buffer fails this is 1 - 1 = 0; when the second block's index
        // buffer fails it is 2 - 0 = 2.
        EXPECT_EQ(Count(Calls(), "CreateVertexBuffer(") - Count(Calls(), "CreateVertexBuffer(224, 0x8, 0x0, 1) = -"),
                  c.vertexBuffersMade)
            << c.creation;
        EXPECT_TRUE(LiveBuffers().empty()) << c.creation << ": " << ::testing::PrintToString(LiveBuffers());
        // Any block that can still be reached after the failure has no pieces, so a loop over its
        // pieces draws nothing.
        for (std::uint32_t i = 0; i < mesh.GetBlockCount(); ++i) EXPECT_EQ(mesh.GetBlock(i)->GetPieceCount(), 0u);
        EXPECT_TRUE(DebugSaid("Render mesh: refused, the device cannot make")) << c.creation;
        mesh.Release(*allocator_);
    }
}

class MeshRefs : public Meshes {
protected:
    // Reads a reference from bytes in memory. An inline block is placed in the carver's room, so
    // that storage has to outlive the reference; the device is needed because its buffers are made
    // during the read.
    bool Read(RenderMeshRef& ref, const std::vector<std::uint8_t>& bytes, CSectionCarver& room) {
        return ReadFrom(bytes, [&](IInStream& stream) { return ref.Read(stream, room, Device()); });
    }

    // Storage standing in the place of a section, used again from its start by each new carver.
    // Aligned so that the block can sit at offset 0.
    alignas(16) unsigned char section_[1024] = {};
};

// The section holds just the block and, directly behind it, the piece array. The 248 bytes of
// vertex and index data go into the two device buffers and take no room, though GetInlineSize
// reports them.
TEST_F(MeshRefs, AnInlineBlockComesFromTheSectionWithItsBuffers) {
    MeshRefDesc desc;
    desc.inlineBlock = TwoQuads();
    CSectionCarver room(section_, sizeof(section_));
    RenderMeshRef ref;
    ASSERT_TRUE(Read(ref, WriteMeshRef(desc), room));
    RenderBlock* const block = ref.Lock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(block), static_cast<void*>(section_));
    EXPECT_EQ(static_cast<void*>(block->GetPieces()), static_cast<void*>(section_ + sizeof(RenderBlock)));
    EXPECT_EQ(room.Used(), sizeof(RenderBlock) + 2 * sizeof(RenderPiece));
    EXPECT_EQ(ref.GetMaterialCount(), 2u);
    EXPECT_EQ(ref.GetInlineSize(), 224u + 24u);
    EXPECT_NE(block->GetPieces()[1].declaration.Get(), nullptr);
    EXPECT_EQ(LiveBuffers().size(), 2u);
    ref.Unlock();
    // Release destroys both buffers, and Lock gives null from then on although the section's bytes
    // are still there.
    ref.Release();
    EXPECT_TRUE(LiveBuffers().empty());
    EXPECT_EQ(ref.Lock(), nullptr);
}

// An inline block is read straight into the section and has no header with sums, so it is checked
// against the room left and the stream's length. Each refusal must leave the reference without a
// block.
TEST_F(MeshRefs, DamagedInlineBlocksAreRefusedCleanly) {
    struct Case {
        const char* name;
        void (*apply)(MeshBlockDesc& block);
        // Bytes given to the carver, at most the size of the section. One block plus one piece is
        // too small for the two pieces, and 8 bytes less than a block is too small for the block
        // itself.
        std::size_t room;
        const char* check;
    };
    const Case cases[] = {
        {"65 elements",
         [](MeshBlockDesc& b) { b.declarations[0].elements.resize(64, b.declarations[0].elements[0]); }, 1024,
         "declaration of more than 64 elements"},
        {"a bad second declaration",
         [](MeshBlockDesc& b) {
             // The first declaration stays valid, so the refusal has to come after one has already
             // been accepted.
             b.declarations.push_back(b.declarations[0]);
             b.declarations[1].endElement = false;
         },
         1024, "declaration without its end element"},
        {"more pieces than the section holds", [](MeshBlockDesc&) {}, sizeof(RenderBlock) + sizeof(RenderPiece),
         "more pieces than the section has room for"},
        {"no room for the block", [](MeshBlockDesc&) {}, sizeof(RenderBlock) - 8, "no room for the inline block"},
        {"a bad second piece", [](MeshBlockDesc& b) { b.pieces[1].triangleCount = 4; }, 1024,
         "piece indices past the index data"},
        {"data the stream cannot hold", [](MeshBlockDesc& b) { b.vertexDataSize = 0x7FFFFFFF; }, 1024,
         "block data past the end of the stream"},
    };
    for (const Case& c : cases) {
        MeshRefDesc desc;
        desc.inlineBlock = TwoQuads();
        c.apply(desc.inlineBlock);
        CSectionCarver room(section_, c.room);
        prints_.Clear();
        RenderMeshRef ref;
        EXPECT_FALSE(Read(ref, WriteMeshRef(desc), room)) << c.name;
        EXPECT_TRUE(DebugSaid(c.check)) << c.name << ": " << ::testing::PrintToString(prints_.Prints());
        EXPECT_EQ(ref.Lock(), nullptr) << c.name;
        EXPECT_TRUE(LiveBuffers().empty()) << c.name;
    }
    // No case got as far as a vertex buffer: the checks all run before the first one is made.
    EXPECT_EQ(Count(Calls(), "CreateVertexBuffer"), 0u);
}

// The inline form of the cut test. No cut may leave a device buffer alive, wherever in the block
// it falls.
TEST_F(MeshRefs, AnInlineBlockCutAtAnyByteIsRefused) {
    MeshRefDesc desc;
    desc.inlineBlock = TwoQuads();
    const std::vector<std::uint8_t> bytes = WriteMeshRef(desc);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        CSectionCarver room(section_, sizeof(section_));
        RenderMeshRef ref;
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_FALSE(Read(ref, cut, room)) << size << " of " << bytes.size();
        ASSERT_TRUE(LiveBuffers().empty()) << size;
    }
}

// The limit counts the whole name with its extension: 252 characters plus the 8 of ".Mesh00p" make
// 260 and fit, 253 make 261 and are refused.
TEST_F(MeshRefs, AnExternalNameOfMoreThan260CharactersIsRefused) {
    for (const std::size_t stem : {252u, 253u}) {
        MeshRefDesc desc;
        desc.external = true;
        desc.name = std::string(stem, 'm') + ".Mesh00p";
        CSectionCarver room(section_, sizeof(section_));
        RenderMeshRef ref;
        const bool fits = desc.name.size() <= 260;
        EXPECT_EQ(Read(ref, WriteMeshRef(desc), room), fits) << desc.name.size();
        EXPECT_EQ(ref.GetMeshResource() != nullptr, fits);
        // An external reference takes nothing from the section, because its block lives in the
        // mesh resource.
        EXPECT_EQ(room.Used(), 0u);
        ref.Release();
    }
    EXPECT_TRUE(DebugSaid("Render mesh reference: refused, mesh name of more than 260 characters"));
}

// The name is short enough, so only its extension can cause the refusal. No resource is attached
// to the reference.
TEST_F(MeshRefs, AnExternalNameMustNameAMesh) {
    MeshRefDesc desc;
    desc.external = true;
    desc.name = "textures\\wall.dds";
    CSectionCarver room(section_, sizeof(section_));
    RenderMeshRef ref;
    EXPECT_FALSE(Read(ref, WriteMeshRef(desc), room));
    EXPECT_EQ(ref.GetMeshResource(), nullptr);
    EXPECT_TRUE(DebugSaid("mesh name without the Mesh00p extension"));
}

// Each instance of a model allocates a slot per material, so a count past
// 16 bits is refused on both kinds of reference rather than allocated.
TEST_F(MeshRefs, MaterialCountsPast65535AreRefused) {
    for (const bool external : {false, true}) {
        // The last count accepted, the first one refused, and a large one. Cut to 16 bits, the
        // last two would pass as 0 and 0x99, so the full value has to be tested.
        for (const std::uint32_t count : {0xFFFFu, 0x10000u, 0xE8000099u}) {
            MeshRefDesc desc;
            desc.external = external;
            desc.name = "models\\door.Mesh00p";
            desc.materialCount = count;
            desc.inlineBlock = TwoQuads();
            // The count is stored in different places for the two kinds, so both are set and the
            // same body serves either.
            desc.inlineBlock.materialCount = count;
            CSectionCarver room(section_, sizeof(section_));
            RenderMeshRef ref;
            const bool fits = count <= 0xFFFF;
            EXPECT_EQ(Read(ref, WriteMeshRef(desc), room), fits) << external << " " << count;
            // After a refusal the reference reports 0 slots and not the count it read.
            EXPECT_EQ(ref.GetMaterialCount(), fits ? count : 0u);
            ref.Release();
            EXPECT_TRUE(LiveBuffers().empty());
        }
    }
    EXPECT_TRUE(DebugSaid("Render mesh reference: refused, more than 65535 material slots"));
}

}  // namespace
