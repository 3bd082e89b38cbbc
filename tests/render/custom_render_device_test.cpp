// The custom-render device on the recording backend: ring arithmetic read
// back from the device's lock calls, the quad indices, draws, clip planes
// and the shared declarations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/custom/custom_render_device.h"
#include "render/custom/vertex_decl_mgr.h"
#include "render/scene/scene_math.h"
#include "render/scene/view_params.h"
#include "render/support/renderer_fixture.h"

namespace {

const QVVertexElement kTextured[] = {{0, QVVERTEX_FLOAT3, QVUSAGE_POSITION, 0},
                                     {0, QVVERTEX_COLOR, QVUSAGE_COLOR, 0},
                                     {0, QVVERTEX_FLOAT2, QVUSAGE_TEXCOORD, 0}};  // 24 bytes
const QVVertexElement kUntextured[] = {{0, QVVERTEX_FLOAT3, QVUSAGE_POSITION, 0},
                                       {0, QVVERTEX_COLOR, QVUSAGE_COLOR, 0}};  // 16 bytes

// The text has to match the recording backend's log letter for letter: offset and size in decimal,
// flags in lower-case hex, and the result 0 of a lock that worked.
std::string LockCall(std::uint32_t offset, std::uint32_t size, std::uint32_t flags, const char* kind = "VertexBuffer") {
    char text[96];
    std::snprintf(text, sizeof(text), "%s::Lock(%u, %u, 0x%x) = 0", kind, offset, size, flags);
    return text;
}

// Starts a 640 by 480 renderer for each test and gets both vertex layouts ready. The custom-render
// device and the declaration manager are singletons, so what a test binds or sets must be undone:
// the tests that lock vertices or indices end with ReleaseBindings, and TearDown drops the current
// object.
class CustomRenderDevice : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        ASSERT_TRUE(Dev().HasBuffers());
        textured_ = CVertexDeclMgr::Instance().FindOrCreate(3, kTextured);
        untextured_ = CVertexDeclMgr::Instance().FindOrCreate(2, kUntextured);
        ASSERT_NE(textured_, nullptr);
        ASSERT_NE(untextured_, nullptr);
        // Drops what starting the renderer has logged, so a test sees just its own calls.
        ClearCalls();
    }
    void TearDown() override {
        // Tests set a ViewParams that lives on their own stack, and the singleton must not carry
        // that pointer into the next test.
        Dev().SetCurrentObject(nullptr);
        Renderer::TearDown();
    }

    static CCustomRenderDevice& Dev() { return CCustomRenderDevice::Instance(); }
    gfx::IDevice& Device() const { return *r_GetDevice().GetDevice(); }

    // The last buffer lock the device saw, or "" when none.
    std::string LastLock(const char* kind = "VertexBuffer::Lock") const {
        // Each match is cut at kind, so whatever the log puts before the buffer type does not
        // disturb the comparison. The last match wins, which is the latest lock since ClearCalls.
        std::string last;
        for (const std::string& call : Calls()) {
            if (call.find(kind) != std::string::npos) last = call.substr(call.find(kind));
        }
        return last;
    }
    // Passing true takes in the custom-render device's own buffers; the plain call finds none of
    // them.
    static std::size_t LiveBuffers() { return render_test::LiveBuffers(true).size(); }

    CVertexDecl* textured_ = nullptr;
    CVertexDecl* untextured_ = nullptr;
};

// One lock from the start of a frame.
struct LockCase {
    const char* name;
    // Counts of vertices or indices, not bytes.
    std::uint32_t minimum, wanted, granularity;
    QVResult result;
    // 0 when the lock is refused.
    std::uint32_t granted;
};

TEST_F(CustomRenderDevice, VertexLocksGrantWholePrimitivesOfTheRing) {
    // Stride 24: 0x80000 bytes hold 21845 vertices.
    const LockCase cases[] = {
        {"triangles cut to whole ones", 3, 30000, 3, QV_OK, 21843},
        {"everything fits", 1, 21845, 1, QV_OK, 21845},
        {"granularity 0 counts as 1", 1, 30000, 0, QV_OK, 21845},
        {"wanted below the minimum locks the minimum", 10, 2, 1, QV_OK, 10},
        {"granularity never cuts below the minimum", 21844, 30000, 7, QV_OK, 21844},
        {"the ring's last whole vertex", 21845, 1, 1, QV_OK, 21845},
        {"a minimum beyond the ring", 21846, 21846, 1, QV_INVALIDPARAMS, 0},
        {"a minimum of 0", 0, 100, 1, QV_INVALIDPARAMS, 0},
    };
    // Worked by hand: 21845 cut to whole threes is 7281 * 3 = 21843. Cut to sevens it would be
    // 3120 * 7 = 21840, below the minimum of 21844, so the minimum itself is granted although it
    // is no multiple of 7.
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame moves on to a discarded buffer, so each case starts at vertex 0 with the
        // full ring ahead of it.
        Dev().NewFrame();
        Dev().SetVertexDeclaration(textured_);
        QVVertexLock lock;
        ASSERT_EQ(Dev().LockVertices(c.minimum, c.wanted, c.granularity, &lock), c.result);
        if (c.result != QV_OK) {
            // A refused lock hands out no pointer, and as nothing is open there is nothing to
            // unlock.
            EXPECT_EQ(lock.data, nullptr);
            continue;
        }
        EXPECT_EQ(lock.count, c.granted);
        EXPECT_EQ(lock.firstVertex, 0u);
        EXPECT_EQ(lock.stride, 24u);
        EXPECT_EQ(LastLock(), LockCall(0, c.granted * 24, gfx::lock::DISCARD));
        EXPECT_EQ(Dev().UnlockVertices(&lock), QV_OK);
    }
    Dev().ReleaseBindings();
}

TEST_F(CustomRenderDevice, LocksShareABufferWithinAFrameAndTheNextFrameDiscardsTheNext) {
    Dev().SetVertexDeclaration(untextured_);
    QVVertexLock first, second, third, fourth;
    ASSERT_EQ(Dev().LockVertices(1, 10, 1, &first), QV_OK);
    ASSERT_EQ(Dev().UnlockVertices(&first), QV_OK);
    // 10 vertices of 16 bytes.
    EXPECT_EQ(LastLock(), LockCall(0, 160, gfx::lock::DISCARD));

    // 160 bytes written: a 24-byte vertex starts at the next whole one, 168.
    Dev().SetVertexDeclaration(textured_);
    ASSERT_EQ(Dev().LockVertices(3, 6, 3, &second), QV_OK);
    EXPECT_EQ(second.buffer, first.buffer);
    // 160 / 24 rounded up is 7, and 7 * 24 = 168; the 8 bytes between stay unused. The start has
    // to be a whole vertex because draws address the buffer in strides.
    EXPECT_EQ(second.firstVertex, 7u);
    // NOOVERWRITE promises the device that the 160 bytes written before, which may still wait to
    // be drawn, are left alone. DISCARD would give them up.
    EXPECT_EQ(LastLock(), LockCall(168, 144, gfx::lock::NOOVERWRITE));
    ASSERT_EQ(Dev().UnlockVertices(&second), QV_OK);

    // What no longer fits moves on to the next buffer.
    ASSERT_EQ(Dev().LockVertices(21845, 21845, 1, &third), QV_OK);
    // The ring stands at byte 168 + 144 = 312, and 21845 * 24 = 524280 bytes more would pass its
    // end at 0x80000 = 524288.
    EXPECT_NE(third.buffer, first.buffer);
    EXPECT_EQ(third.firstVertex, 0u);
    EXPECT_EQ(LastLock(), LockCall(0, 21845 * 24, gfx::lock::DISCARD));
    ASSERT_EQ(Dev().UnlockVertices(&third), QV_OK);

    Dev().NewFrame();
    ASSERT_EQ(Dev().LockVertices(1, 1, 1, &fourth), QV_OK);
    EXPECT_NE(fourth.buffer, third.buffer);
    EXPECT_EQ(LastLock(), LockCall(0, 24, gfx::lock::DISCARD));
    // An unlock of a record the device did not hand out changes nothing.
    QVVertexLock forged = fourth;
    // With another buffer the record no longer matches the open lock. It is refused, and the real
    // record can still be unlocked afterwards.
    forged.buffer = first.buffer;
    EXPECT_EQ(Dev().UnlockVertices(&forged), QV_INVALIDPARAMS);
    ASSERT_EQ(Dev().UnlockVertices(&fourth), QV_OK);
    // A record is good for one unlock.
    EXPECT_EQ(Dev().UnlockVertices(&fourth), QV_INVALIDPARAMS);
    Dev().ReleaseBindings();
}

TEST_F(CustomRenderDevice, LocksNeedADeclarationAndTheRings) {
    QVVertexLock lock;
    EXPECT_EQ(Dev().LockVertices(1, 1, 1, &lock), QV_NOTINITIALIZED);
    // The null record is refused before the missing declaration counts, hence a different result
    // from the call above.
    EXPECT_EQ(Dev().LockVertices(1, 1, 1, nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(Dev().Render(QVPRIM_TRIANGLELIST, 0, 3), QV_NOTINITIALIZED);
    Dev().SetVertexDeclaration(textured_);
    // No lock has supplied vertices or indices yet, so a declaration alone does not make an
    // indexed draw possible.
    EXPECT_EQ(Dev().RenderIndexed(QVPRIM_TRIANGLELIST, 0, 3, 0, 0, 3), QV_NOTINITIALIZED);

    // A ring still bound goes with the rings, as a reset needs.
    ASSERT_EQ(Dev().LockVertices(1, 1, 1, &lock), QV_OK);
    ASSERT_EQ(Dev().UnlockVertices(&lock), QV_OK);
    EXPECT_EQ(LiveBuffers(), 13u);
    EXPECT_TRUE(render_test::LiveBuffers().empty());
    Dev().ReleaseBuffers();
    EXPECT_EQ(LiveBuffers(), 0u);
    // Set again, so that the refusal below comes from the missing rings and not from a missing
    // declaration.
    Dev().SetVertexDeclaration(textured_);
    EXPECT_EQ(Dev().LockVertices(1, 1, 1, &lock), QV_NOTINITIALIZED);
    std::uint32_t count = 0, first = 0;
    std::uint16_t* data = nullptr;
    EXPECT_EQ(Dev().LockIndices(1, 1, 1, &count, &first, &data), QV_NOTINITIALIZED);

    // A buffer that cannot be made leaves none of the others behind.
    gfx::recording::FailNextTries(Shell(), "CreateIndexBuffer", 1);
    // Creation is all or nothing: one index buffer that fails takes back whatever was made before
    // it, and HasBuffers stays false. Just one try is made to fail, so the next call brings back
    // all 13.
    EXPECT_FALSE(Dev().CreateBuffers());
    EXPECT_EQ(LiveBuffers(), 0u);
    EXPECT_FALSE(Dev().HasBuffers());
    ASSERT_TRUE(Dev().CreateBuffers());
    EXPECT_EQ(LiveBuffers(), 13u);
    Dev().ReleaseBindings();
}

TEST_F(CustomRenderDevice, IndexLocksFollowTheSameRules) {
    const LockCase cases[] = {
        {"what is wanted", 1, 10, 1, QV_OK, 10},
        {"cut to whole triangles", 3, 0x20000, 3, QV_OK, 65535},
        {"granularity 0 counts as 1", 1, 0x20000, 0, QV_OK, 65536},
        {"wanted below the minimum", 6, 0, 6, QV_OK, 6},
        {"a minimum beyond the ring", 0x10001, 0x10001, 1, QV_INVALIDPARAMS, 0},
        {"a minimum of 0", 0, 10, 1, QV_INVALIDPARAMS, 0},
    };
    // The ring holds 0x20000 bytes, or 65536 indices of 2 bytes. Whole triangles fill 21845 * 3 =
    // 65535 of them, and a minimum of 0x10001 is one more than the ring has.
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dev().NewFrame();
        // 99 is a marker: a refused lock must still write the count, as 0 is expected below even
        // then.
        std::uint32_t count = 99, first = 99;
        std::uint16_t* data = nullptr;
        // No declaration is set in this test; an index takes 2 bytes whatever the vertices look
        // like.
        ASSERT_EQ(Dev().LockIndices(c.minimum, c.wanted, c.granularity, &count, &first, &data), c.result);
        EXPECT_EQ(count, c.granted);
        if (c.result != QV_OK) continue;
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(LastLock("IndexBuffer::Lock"), LockCall(0, c.granted * 2, gfx::lock::DISCARD, "IndexBuffer"));
        EXPECT_EQ(Dev().UnlockIndices(), QV_OK);
    }

    Dev().NewFrame();
    std::uint32_t count = 0, first = 0;
    std::uint16_t* data = nullptr;
    ASSERT_EQ(Dev().LockIndices(3, 30, 3, &count, &first, &data), QV_OK);
    ASSERT_EQ(Dev().UnlockIndices(), QV_OK);
    ASSERT_EQ(Dev().LockIndices(3, 30, 3, &count, &first, &data), QV_OK);
    // The first lock took indices 0 to 29, so the second starts at 30, which is byte 60.
    EXPECT_EQ(first, 30u);
    EXPECT_EQ(LastLock("IndexBuffer::Lock"), LockCall(60, 60, gfx::lock::NOOVERWRITE, "IndexBuffer"));
    EXPECT_EQ(Dev().LockIndices(3, 30, 3, &count, &first, &data), QV_INVALIDPARAMS) << "a nested lock";
    // The refused nested lock has left the open one in place, so this unlock still belongs to it.
    // The next one finds nothing open.
    ASSERT_EQ(Dev().UnlockIndices(), QV_OK);
    EXPECT_EQ(Dev().UnlockIndices(), QV_INVALIDPARAMS);
    // A minimum that no longer fits moves on.
    ASSERT_EQ(Dev().LockIndices(0x10000 - 59, 0x10000, 1, &count, &first, &data), QV_OK);
    // 60 of the 65536 indices were used, which leaves 65476, one fewer than the minimum of 0x10000
    // - 59 = 65477. The next buffer is empty, so all that was wanted fits.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 0x10000u);
    EXPECT_EQ(LastLock("IndexBuffer::Lock"), LockCall(0, 0x20000, gfx::lock::DISCARD, "IndexBuffer"));
    ASSERT_EQ(Dev().UnlockIndices(), QV_OK);
    Dev().ReleaseBindings();
}

TEST_F(CustomRenderDevice, QuadIndicesCoverFourThousandQuads) {
    gfx::IIndexBuffer* const quads = Dev().GetQuadIndices();
    ASSERT_NE(quads, nullptr);
    gfx::BufferDesc desc;
    ASSERT_EQ(quads->GetDesc(&desc), gfx::OK);
    // 4096 quads of 6 indices of 2 bytes each are 49152 bytes.
    EXPECT_EQ(desc.size, 0xC000u);
    EXPECT_EQ(desc.pool, gfx::POOL_MANAGED);
    void* data = nullptr;
    ASSERT_EQ(quads->Lock(0, 0, &data, gfx::lock::READONLY), gfx::OK);
    const auto* const indices = static_cast<const std::uint16_t*>(data);
    // Copied before Unlock, after which the pointer must not be read. Quad q has its indices from
    // 6q and uses vertices 4q to 4q + 3, so the last one, 4095, begins at vertex 16380.
    const std::vector<std::uint16_t> firstQuad(indices, indices + 6), lastQuad(indices + 4095 * 6, indices + 4096 * 6);
    quads->Unlock();
    // The two triangles share the diagonal from 0 to 2 and turn the same way round.
    EXPECT_EQ(firstQuad, (std::vector<std::uint16_t>{0, 2, 3, 0, 1, 2}));
    EXPECT_EQ(lastQuad, (std::vector<std::uint16_t>{16380, 16382, 16383, 16380, 16381, 16382}));
}

TEST_F(CustomRenderDevice, DrawsCountPrimitivesByType) {
    struct Case {
        std::uint32_t type, count;
        gfx::PrimitiveType drawn;
        std::uint32_t primitives;
    };
    const Case cases[] = {
        {QVPRIM_POINTLIST, 7, gfx::PT_POINTLIST, 7},         {QVPRIM_LINELIST, 7, gfx::PT_LINELIST, 3},
        {QVPRIM_TRIANGLELIST, 7, gfx::PT_TRIANGLELIST, 2},   {QVPRIM_TRIANGLESTRIP, 7, gfx::PT_TRIANGLESTRIP, 5},
        {QVPRIM_TRIANGLEFAN, 5, gfx::PT_TRIANGLEFAN, 3},     {QVPRIM_TRIANGLEFAN, 2, gfx::PT_TRIANGLEFAN, 0},
        {9, 7, gfx::PT_TRIANGLELIST, 0},
    };
    // Vertices left over are dropped: 7 make 3 lines or 2 triangles. Strips and fans spend two
    // vertices before the first triangle and one on each, so 7 give 5 and 2 give 0 rather than a
    // negative number. The unknown type 9 counts as 0.
    for (const Case& c : cases) EXPECT_EQ(r_CustomPrimitiveCount(c.type, c.count), c.primitives) << c.type;

    ASSERT_EQ(Device().BeginScene(), gfx::OK);
    Dev().SetVertexDeclaration(textured_);
    QVVertexLock lock;
    // 12 vertices are enough for each draw below: at most 7 in the table and 8 for the two quads.
    ASSERT_EQ(Dev().LockVertices(12, 12, 1, &lock), QV_OK);
    ASSERT_EQ(Dev().UnlockVertices(&lock), QV_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ClearCalls();
        // A draw of 0 primitives still reaches the device as a DrawPrimitive call, and Render then
        // returns 1.
        EXPECT_EQ(Dev().Render(c.type, lock.firstVertex, c.count), c.primitives ? QV_OK : 1u);
        const std::string expected = "DrawPrimitive(" + std::to_string(c.drawn) + ", 0, " + std::to_string(c.primitives) + ")";
        EXPECT_EQ(CallsStartingWith(expected).size(), 1u) << expected;
        EXPECT_EQ(CallsStartingWith("SetStreamSource(0, buffer, 0, 24)").size(), 1u);
        EXPECT_EQ(CallsStartingWith("SetStreamSource(0, null").size(), 1u) << "the stream is unbound after";
    }

    // Indexed: the quads of the shared index buffer over the ring's vertices.
    ASSERT_EQ(Dev().UseQuadIndices(), QV_OK);
    ClearCalls();
    // 12 indices are two quads, so 4 triangles over vertices 0 to 7. The last argument is the end
    // of the vertex range, not a count; the device's call gets 8 - 0 = 8 vertices.
    EXPECT_EQ(Dev().RenderIndexed(QVPRIM_TRIANGLELIST, 0, 12, lock.firstVertex, 0, 8), QV_OK);
    EXPECT_EQ(CallsStartingWith("DrawIndexedPrimitive(4, 0, 0, 8, 0, 4)").size(), 1u);
    EXPECT_EQ(CallsStartingWith("SetIndices(null").size(), 1u);
    EXPECT_EQ(Dev().RenderIndexed(QVPRIM_TRIANGLELIST, 0, 12, 0, 8, 4), QV_INVALIDPARAMS) << "end before minimum";
    EXPECT_EQ(Dev().SetVertexBuffer(nullptr, 2), QV_INVALIDPARAMS);
    Device().EndScene();
    Dev().ReleaseBindings();
}

// A perspective-like world-to-clip with a translation: invertible, not affine.
QVMatrix WorldToClip() {
    QVMatrix m;
    // Read as rows: the fourth column holds the translation 3, -1, -0.5, and the last row makes
    // clip w equal to the point's z.
    const float values[16] = {1.2f, 0, 0.1f, 3, 0, 1.6f, 0.2f, -1, 0, 0, 1, -0.5f, 0, 0, 1, 0};
    for (int e = 0; e < 16; ++e) m.m[e] = values[e];
    return m;
}

float Dot4(const float plane[4], const float point[4]) {
    return plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3] * point[3];
}

TEST_F(CustomRenderDevice, ClipPlanesGoToClipSpaceAndComeBack) {
    ViewParams view;
    view.worldToClip = WorldToClip();
    // The planes are given in world space, and the current view supplies the matrix that takes
    // them to clip space.
    Dev().SetCurrentObject(&view);
    std::vector<QVPlane> planes;
    for (int i = 0; i < 6; ++i) {
        // The normals are not of unit length, as (0.3, 1, 0.25) for plane 1, so reading them back
        // also checks that their scale is kept. The distances run from 2 down to -3.
        QVVector n(i == 0 ? 1.0f : 0.3f * i, i % 2 ? 1.0f : -0.5f, 0.25f * i);
        planes.push_back(QVPlane{n, 2.0f - i});
    }
    ASSERT_EQ(Dev().SetClipPlanes(planes.data(), 6), QV_OK);
    std::uint32_t enabled = 0;
    Device().GetRenderState(gfx::RS_CLIPPLANEENABLE, &enabled);
    // One bit for each plane, so six planes set the low six bits.
    EXPECT_EQ(enabled, 0x3Fu);

    // A world point on plane 1 lies on the device's plane 1 in clip space.
    float clipPlane[4];
    ASSERT_EQ(Device().GetClipPlane(1, clipPlane), gfx::OK);
    const QVVector n = planes[1].normal;
    // The step along the normal is dist / |n|², because n is not of unit length: 1 / 1.1525 for
    // plane 1. The point then fulfils n . p = dist.
    const QVVector onPlane = n * (planes[1].dist / n.Dot(n));
    float clip[4];
    // Each row is multiplied with the point taken as w = 1. The result is not divided by its w, as
    // scaling a point does not change whether a plane equation gives 0.
    for (int r = 0; r < 4; ++r) {
        clip[r] = view.worldToClip.At(r, 0) * onPlane.x + view.worldToClip.At(r, 1) * onPlane.y +
                  view.worldToClip.At(r, 2) * onPlane.z + view.worldToClip.At(r, 3);
    }
    EXPECT_NEAR(Dot4(clipPlane, clip), 0.0f, 1e-4f);

    QVPlane back[6];
    // On the way in count is the room in the array, on the way out the number of planes set.
    std::uint32_t count = 6;
    ASSERT_EQ(Dev().GetClipPlanes(back, &count), QV_OK);
    EXPECT_EQ(count, 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(back[i].normal.x, planes[i].normal.x, 1e-4f);
        EXPECT_NEAR(back[i].normal.y, planes[i].normal.y, 1e-4f);
        EXPECT_NEAR(back[i].normal.z, planes[i].normal.z, 1e-4f);
        EXPECT_NEAR(back[i].dist, planes[i].dist, 1e-4f);
    }
    QVPlane two[6] = {};
    count = 2;
    ASSERT_EQ(Dev().GetClipPlanes(two, &count), QV_OK);
    // The full number comes back although there was room for 2, so a caller can tell that there
    // are more.
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(two[2].dist, 0.0f) << "room for 2 writes 2";
    EXPECT_NEAR(two[1].dist, planes[1].dist, 1e-4f);
    count = 5;
    // A null array asks for the number alone, and the 5 passed in is overwritten.
    EXPECT_EQ(Dev().GetClipPlanes(nullptr, &count), QV_OK);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(Dev().GetClipPlanes(back, nullptr), QV_INVALIDPARAMS);

    // Null planes mean none, whatever the count says, so clipping is turned off.
    ASSERT_EQ(Dev().SetClipPlanes(nullptr, 3), QV_OK);
    Device().GetRenderState(gfx::RS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
}

TEST_F(CustomRenderDevice, ClipPlanesOfAViewThatCannotBeInvertedAreNotSet) {
    ViewParams view;
    view.worldToClip = WorldToClip();
    // A row of zeros makes the determinant 0, so there is no inverse to carry a plane into clip
    // space.
    for (int c = 0; c < 4; ++c) view.worldToClip.At(3, c) = 0;
    Dev().SetCurrentObject(&view);
    const QVPlane plane{QVVector(1, 0, 0), 1};
    ClearCalls();
    EXPECT_EQ(Dev().SetClipPlanes(&plane, 1), 1u);
    EXPECT_TRUE(CallsStartingWith("SetClipPlane").empty());
    // Starts at a value the query has to overwrite, so the 0 below comes from the device.
    std::uint32_t enabled = 7;
    Device().GetRenderState(gfx::RS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
    // Without a view the space of the planes is unknown.
    Dev().SetCurrentObject(nullptr);
    EXPECT_EQ(Dev().SetClipPlanes(&plane, 1), QV_NOTINITIALIZED);
    EXPECT_TRUE(CallsStartingWith("SetClipPlane").empty());
}

TEST(CustomRenderMath, InvertsAsATable) {
    struct Case {
        const char* name;
        float values[16];
        bool invertible;
    };
    // The affine table has a 0 at the second place of its diagonal and the permutation at the
    // first, so elimination has to swap rows there or it would divide by 0. In the singular table
    // the second row is twice the first.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        {"affine", {2, 0, 0, 5, 0, 0, -3, 1, 0, 4, 0, -2, 0, 0, 0, 1}, true},
        {"a permutation needing pivots", {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0}, true},
        {"singular", {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVMatrix m;
        for (int e = 0; e < 16; ++e) m.m[e] = c.values[e];
        // The inversion works in place, so it gets a copy and m stays as it was for the product
        // below.
        QVMatrix inverse = m;
        ASSERT_EQ(r_InvertMatrix4x4(inverse), c.invertible);
        if (!c.invertible) {
            // A failed inversion must leave the matrix as it was, to the last bit, hence EXPECT_EQ
            // and not EXPECT_NEAR.
            for (int e = 0; e < 16; ++e) EXPECT_EQ(inverse.m[e], c.values[e]);
            continue;
        }
        const QVMatrix product = r_MultiplyMatrix4x4(m, inverse);
        // Elements 0, 5, 10 and 15 are the diagonal of a 4 by 4 table, so e % 5 == 0 picks the
        // ones of the identity.
        for (int e = 0; e < 16; ++e) EXPECT_NEAR(product.m[e], e % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << e;
    }
}

TEST_F(CustomRenderDevice, DeclarationsAreSharedAndKeepPerStreamStrides) {
    CVertexDeclMgr& mgr = CVertexDeclMgr::Instance();
    const std::uint32_t texturedRefs = textured_->GetRefCount();
    EXPECT_EQ(mgr.FindOrCreate(3, kTextured), textured_);
    EXPECT_EQ(textured_->GetRefCount(), texturedRefs + 1);
    // Draw-prim holds the textured layout too.
    for (std::uint32_t i = 0; i <= texturedRefs; ++i) textured_->Release();
    // The loop released the references counted at the start and the one FindOrCreate added above.
    EXPECT_EQ(textured_->GetRefCount(), 0u);
    EXPECT_EQ(mgr.FindOrCreate(3, kTextured), textured_) << "a count of 0 keeps the declaration";

    // Sizes add up for each stream, not in element order: stream 0 takes 12 + 8 = 20 bytes and
    // stream 1 takes 4 + 16 = 20. The fifth element has an unknown type and stays out while a
    // count of 4 is passed.
    const QVVertexElement twoStreams[] = {{0, QVVERTEX_FLOAT3, QVUSAGE_POSITION, 0},
                                          {1, QVVERTEX_COLOR, QVUSAGE_COLOR, 0},
                                          {0, QVVERTEX_FLOAT2, 4, 1},
                                          {1, QVVERTEX_FLOAT4, 9, 2},
                                          {0, 77, QVUSAGE_BLENDWEIGHT, 0}};
    CVertexDecl* const decl = mgr.FindOrCreate(4, twoStreams);
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(decl->GetStride(0), 20u);
    EXPECT_EQ(decl->GetStride(1), 20u);
    EXPECT_EQ(decl->GetStride(2), 0u);
    // The highest stream number in use, not the number of streams.
    EXPECT_EQ(decl->GetHighestStream(), 1u);
    // An unknown type is an unused element of size 0, which the device refuses.
    EXPECT_EQ(mgr.FindOrCreate(5, twoStreams), nullptr);
    // Built directly, without the manager, so the layout it has just refused can still be looked
    // at.
    const CVertexDecl withUnknown(twoStreams, 5);
    EXPECT_EQ(withUnknown.GetStride(0), 20u);
    const std::vector<gfx::VertexElement> elements = withUnknown.DeviceElements();
    // Five elements and the end marker.
    ASSERT_EQ(elements.size(), 6u);
    // Usages 4 and 9 both come out as TEXCOORD and keep their indices 1 and 2. Offsets go on
    // within each stream: 12 after the position in stream 0, 4 after the color in stream 1, and 20
    // for the unknown element after 12 + 8.
    const gfx::VertexElement expected[] = {
        {0, 0, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0},
        {1, 0, gfx::DECLTYPE_D3DCOLOR, 0, gfx::DECLUSAGE_COLOR, 0},
        {0, 12, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 1},
        {1, 4, gfx::DECLTYPE_FLOAT4, 0, gfx::DECLUSAGE_TEXCOORD, 2},
        {0, 20, gfx::DECLTYPE_UNUSED, 0, gfx::DECLUSAGE_BLENDWEIGHT, 0},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].stream, expected[i].stream);
        EXPECT_EQ(elements[i].offset, expected[i].offset);
        EXPECT_EQ(elements[i].type, expected[i].type);
        EXPECT_EQ(elements[i].usage, expected[i].usage);
        EXPECT_EQ(elements[i].usageIndex, expected[i].usageIndex);
    }
    EXPECT_TRUE(gfx::IsDeclEnd(elements[5]));

    // Noted before the refusals below, as a refused layout must not stay in the manager.
    const std::size_t made = mgr.GetCount();
    std::vector<QVVertexElement> many(64, QVVertexElement{0, QVVERTEX_FLOAT1, 4, 0});
    // 64 elements are one too many: 63 are still taken further down, and with the end marker those
    // fill 64 entries.
    EXPECT_EQ(mgr.FindOrCreate(64, many.data()), nullptr);
    // Streams 0 and 1 were taken above; stream 2 is refused even as the only one.
    const QVVertexElement stream2[] = {{2, QVVERTEX_FLOAT3, QVUSAGE_POSITION, 0}};
    EXPECT_EQ(mgr.FindOrCreate(1, stream2), nullptr);
    EXPECT_EQ(mgr.FindOrCreate(2, nullptr), nullptr);
    EXPECT_EQ(mgr.GetCount(), made);
    CVertexDecl* const most = mgr.FindOrCreate(63, many.data());
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(most->GetStride(0), 63u * 4);
}

}  // namespace
