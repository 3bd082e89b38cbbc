// The custom-render interface on the recording backend: object properties
// and material uses, shared declarations, the static buffers, and every
// slot given null or out-of-range arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/errors/error_settings.h"
#include "objects/kinds/custom_render_object.h"
#include "render/custom/custom_render_interface.h"
#include "render/custom/vertex_decl_mgr.h"
#include "render/materials/material.h"
#include "render/support/renderer_fixture.h"
#include "support/print_capture.h"

namespace {

// The elements carry no offsets, so strides follow from the types: stream 0 holds 12 bytes of
// position and 4 of colour, 16 in all, and stream 1 holds 8.
const QVVertexElement kTwoStreams[] = {{0, QVVERTEX_FLOAT3, QVUSAGE_POSITION, 0},
                                       {0, QVVERTEX_COLOR, QVUSAGE_COLOR, 0},
                                       {1, QVVERTEX_FLOAT2, QVUSAGE_TEXCOORD, 0}};

// Each test gets its own instance, so object_ starts fresh and the renderer is started and torn
// down around every test body.
class CustomRenderInterface : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        // A failure here is fatal, so gtest skips the test body but still runs TearDown.
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        // Starting the renderer comes first, so the log that Logged searches holds only what the
        // test body causes.
        ClearCalls();
    }
    void TearDown() override {
        // The level is a global that the refusal test raises. Resetting it here works even when an
        // ASSERT has left that test early.
        cv::DebugLevel = 0;
        Renderer::TearDown();
    }

    static IQVCustomRender& CR() { return r_CustomRender(); }
    // Matches a prefix, since rfind from position 0 can only match at the start. Callers can
    // therefore leave off trailing arguments they cannot predict. It searches every call since the
    // last clear, so a match says nothing about order.
    bool Logged(const std::string& call) const {
        for (const std::string& logged : Calls()) {
            if (logged.rfind(call, 0) == 0) return true;
        }
        return false;
    }

    CCustomRenderObject object_;
};

// The tests pass these two stubs and compare their addresses. Their signatures have to match the
// callback types the slots take.
bool SeeAll(const QVVector*, const QVVector*, void*) { return true; }
void DrawNothing(IQVCustomRenderDevice*, const QVRigidTransform*, void*) {}

TEST_F(CustomRenderInterface, ObjectPropertiesReachTheObject) {
    EXPECT_STREQ(CR().GetClassName(), "CQVCustomRender");
    ObjectVisBounds bounds{};
    ASSERT_EQ(CR().SetVisBoundingBox(&object_, QVVector(-1, -2, -3), QVVector(4, 5, 6)), QV_OK);
    // A true result means the values are a box, with the minimum corner first and the maximum
    // after it, so index 0 is min x (-1) and index 5 is max z (6).
    EXPECT_TRUE(object_.GetVisBounds(bounds));
    EXPECT_EQ(bounds.values[0], -1.0f);
    EXPECT_EQ(bounds.values[5], 6.0f);
    // The sphere replaces the box: GetVisBounds now returns false, and index 3 holds the radius,
    // after the three centre coordinates.
    ASSERT_EQ(CR().SetVisBoundingSphere(&object_, QVVector(1, 0, 0), 7.0f), QV_OK);
    EXPECT_FALSE(object_.GetVisBounds(bounds));
    EXPECT_EQ(bounds.values[3], 7.0f);

    int user = 0;
    EXPECT_EQ(CR().SetVisibleCallback(&object_, &SeeAll), QV_OK);
    EXPECT_EQ(CR().SetRenderCallback(&object_, &DrawNothing), QV_OK);
    EXPECT_EQ(CR().SetCallbackUserData(&object_, &user), QV_OK);
    // The setters are checked against the object's own fields, so this also pins which field each
    // slot writes.
    EXPECT_EQ(object_.visibleTestCallback, &SeeAll);
    EXPECT_EQ(object_.renderCallback, &DrawNothing);
    EXPECT_EQ(object_.callbackUser, &user);

    // The full 32-bit range, sign included.
    std::int32_t space = 0;
    // The -5 would expose a lost sign, and 1000000 a 16-bit store, which would read back as 16960.
    for (const std::int32_t value : {0, -5, 1000000}) {
        ASSERT_EQ(CR().SetRenderingSpace(&object_, value), QV_OK);
        ASSERT_EQ(CR().GetRenderingSpace(&object_, &space), QV_OK);
        EXPECT_EQ(space, value);
    }
}

TEST_F(CustomRenderInterface, TheObjectHoldsOneUseOfItsMaterial) {
    CMaterial first;
    CMaterial second;
    // Counts are compared with this starting value, so the test does not depend on how many uses a
    // new material begins with.
    const std::uint32_t base = first.GetUseCount();  // the maker's own use
    ASSERT_EQ(CR().SetMaterial(&object_, &first), QV_OK);
    EXPECT_EQ(first.GetUseCount(), base + 1);

    // GetMaterial takes a use on the caller's behalf, so each successful call that yields a
    // material needs a matching Release. Without the one below, the check for base after the swap
    // would see base + 1.
    CMaterial* got = nullptr;
    ASSERT_EQ(CR().GetMaterial(&object_, &got), QV_OK);
    EXPECT_EQ(got, &first);
    EXPECT_EQ(first.GetUseCount(), base + 2);  // the caller's use
    got->Release();

    // Swapping has to give back the use of the old material as well as take one of the new, so
    // first drops to base while second rises to base + 1.
    ASSERT_EQ(CR().SetMaterial(&object_, &second), QV_OK);
    EXPECT_EQ(first.GetUseCount(), base);
    EXPECT_EQ(second.GetUseCount(), base + 1);
    // The same material again keeps its one use.
    ASSERT_EQ(CR().SetMaterial(&object_, &second), QV_OK);
    // A setter that took a use without giving back the previous one would reach base + 2 here.
    EXPECT_EQ(second.GetUseCount(), base + 1);

    // Null is a valid material argument and just drops the use held. It also matters for lifetime:
    // first and second are locals, destroyed before the fixture's object_.
    ASSERT_EQ(CR().SetMaterial(&object_, nullptr), QV_OK);
    EXPECT_EQ(second.GetUseCount(), base);
    // The pointer is preset to a real material, so reading null afterwards proves the slot wrote
    // it. Having no material still returns QV_OK, and there is no use to release.
    got = &first;
    ASSERT_EQ(CR().GetMaterial(&object_, &got), QV_OK);
    EXPECT_EQ(got, nullptr);
}

TEST_F(CustomRenderInterface, EqualElementListsShareADeclarationWithItsStrides) {
    CVertexDecl* decl = nullptr;
    CVertexDecl* again = nullptr;
    ASSERT_EQ(CR().CreateVertexDeclaration(3, kTwoStreams, &decl), QV_OK);
    ASSERT_NE(decl, nullptr);
    // The count is read after the first creation, so the later checks measure only what the
    // following calls add or remove.
    const std::uint32_t before = decl->GetRefCount();
    // The copy sits at another address, so getting the same declaration back shows that lists are
    // matched by content and not by pointer.
    QVVertexElement copy[3];
    std::memcpy(copy, kTwoStreams, sizeof copy);
    ASSERT_EQ(CR().CreateVertexDeclaration(3, copy, &again), QV_OK);
    EXPECT_EQ(again, decl);
    EXPECT_EQ(decl->GetRefCount(), before + 1);
    EXPECT_EQ(CR().AddRefVertexDeclaration(decl), QV_OK);
    EXPECT_EQ(decl->GetRefCount(), before + 2);

    // The return value is the stride itself, not a result code. A stream with no elements, such as
    // stream 2 here, gives 0.
    EXPECT_EQ(CR().GetVertexDeclarationStride(decl, 0), 16u);
    EXPECT_EQ(CR().GetVertexDeclarationStride(decl, 1), 8u);
    EXPECT_EQ(CR().GetVertexDeclarationStride(decl, 2), 0u);

    // Three releases balance the two creations and the one AddRef. Starting from a count of 1, the
    // calls go 1, 2, 3 and then back down to 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CR().ReleaseVertexDeclaration(decl), QV_OK);
    EXPECT_EQ(decl->GetRefCount(), before - 1);
    // Released past nothing held, it stays at 0 and is still the one shared.
    EXPECT_EQ(CR().ReleaseVertexDeclaration(decl), QV_OK);
    EXPECT_EQ(decl->GetRefCount(), 0u);
    // The declaration outlives its last reference: an equal list finds the same pointer again and
    // brings the count from 0 to 1.
    ASSERT_EQ(CR().CreateVertexDeclaration(3, kTwoStreams, &again), QV_OK);
    EXPECT_EQ(again, decl);
    EXPECT_EQ(decl->GetRefCount(), 1u);
    CR().ReleaseVertexDeclaration(decl);
}

TEST_F(CustomRenderInterface, StaticBuffersAreManagedWriteOnlyAndLockTheirRange) {
    gfx::IIndexBuffer* indices = nullptr;
    // The size is given in 16-bit indices and reaches the device in bytes, so 12 indices become
    // 24.
    ASSERT_EQ(CR().CreateIndexBuffer(12, &indices), QV_OK);
    ASSERT_NE(indices, nullptr);
    EXPECT_TRUE(Logged("CreateIndexBuffer(24, 0x8,")) << Calls().back();
    std::uint16_t* index = nullptr;
    // Offset and count are in indices too: 2 and 4 become byte offset 4 and byte length 8 in the
    // recorded lock.
    ASSERT_EQ(CR().LockIndexBuffer(indices, 2, 4, &index), QV_OK);
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(Logged("IndexBuffer::Lock(4, 8, 0x0) = 0"));
    for (std::uint16_t i = 0; i < 4; ++i) index[i] = i;
    EXPECT_EQ(CR().UnlockIndexBuffer(indices), QV_OK);
    // Past the end the device refuses it.
    index = reinterpret_cast<std::uint16_t*>(&indices);
    // Indices 10 to 13 do not fit in 12, or in bytes 20 + 8 is more than 24. The pointer was
    // preset to a non-null address, so the null below shows that a failed lock clears it.
    EXPECT_EQ(CR().LockIndexBuffer(indices, 10, 4, &index), 1);
    EXPECT_EQ(index, nullptr);

    gfx::IVertexBuffer* vertices = nullptr;
    // Vertex buffers are sized and locked in bytes, so 96 here and 24 and 48 below reach the
    // device unscaled.
    ASSERT_EQ(CR().CreateVertexBuffer(96, &vertices), QV_OK);
    ASSERT_NE(vertices, nullptr);
    EXPECT_TRUE(Logged("CreateVertexBuffer(96, 0x8, 0x0,"));
    void* vertex = nullptr;
    ASSERT_EQ(CR().LockVertexBuffer(vertices, 24, 48, &vertex), QV_OK);
    EXPECT_TRUE(Logged("VertexBuffer::Lock(24, 48, 0x0) = 0"));
    EXPECT_EQ(CR().UnlockVertexBuffer(vertices), QV_OK);

    // The game's extra references, then its own.
    EXPECT_EQ(CR().AddRefIndexBuffer(indices), QV_OK);
    EXPECT_EQ(CR().AddRefVertexBuffer(vertices), QV_OK);
    // This counts buffers, not references: two exist although each is now held twice.
    EXPECT_EQ(render_test::LiveBuffers().size(), 2u);
    // Each buffer has its creation reference and one added reference, so the second pass is the
    // one that destroys it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(CR().ReleaseIndexBuffer(indices), QV_OK);
        EXPECT_EQ(CR().ReleaseVertexBuffer(vertices), QV_OK);
    }
    EXPECT_TRUE(render_test::LiveBuffers().empty());
}

// Every slot with arguments it must refuse: the result, the out value
// cleared, and the report at level 2 under the slot's name.
TEST_F(CustomRenderInterface, EverySlotRefusesBadArgumentsWithAClearResult) {
    CVertexDecl* decl = nullptr;
    ASSERT_EQ(CR().CreateVertexDeclaration(3, kTwoStreams, &decl), QV_OK);
    gfx::IIndexBuffer* indices = nullptr;
    gfx::IVertexBuffer* vertices = nullptr;
    ASSERT_EQ(CR().CreateIndexBuffer(8, &indices), QV_OK);
    ASSERT_EQ(CR().CreateVertexBuffer(64, &vertices), QV_OK);

    // A check of the type value alone would accept this object and then reach for fields it does
    // not have. The slots have to refuse it just as they refuse null and the model.
    CQVObject bareCustom(OBJTYPE_CUSTOMRENDER);  // the type without the object's fields
    CQVObject model(OBJTYPE_MODEL);
    CMaterial material;
    const std::uint32_t materialUses = material.GetUseCount();
    QVVertexElement tooMany[kMaxGameVertexElements] = {};
    const QVVertexElement streamTwo[] = {{2, QVVERTEX_FLOAT3, QVUSAGE_POSITION, 0}};

    // Each call also reports whether its out value was left cleared.
    struct Case {
        // Names the case in the failure trace.
        const char* what;
        // Runs the slot and sets the flag. Building the table calls nothing; the calls happen in
        // the loop further down, after the debug level is raised.
        std::function<QVResult(bool& outCleared)> call;
        QVResult result;
        const char* report;  // null: none
    };
    std::vector<Case> cases;
    // The object slots, with every kind of wrong object.
    for (CQVObject* const bad : {static_cast<CQVObject*>(nullptr), &bareCustom, &model}) {
        // For slots with no out value to inspect: it sets the flag so that the shared check in the
        // loop passes.
        const auto none = [](bool& cleared) { cleared = true; };
        // Nine slots for each of three bad objects give 27 cases, all expecting the same result
        // and a report under the slot's name.
        const std::vector<Case> objectCases = {
            {"SetVisBoundingBox", [&, bad](bool& c) { none(c); return CR().SetVisBoundingBox(bad, {}, {}); },
             QV_INVALIDPARAMS, "CQVCustomRender::SetVisBoundingBox"},
            {"SetVisBoundingSphere", [&, bad](bool& c) { none(c); return CR().SetVisBoundingSphere(bad, {}, 1); },
             QV_INVALIDPARAMS, "CQVCustomRender::SetVisBoundingSphere"},
            {"SetVisibleCallback", [&, bad](bool& c) { none(c); return CR().SetVisibleCallback(bad, &SeeAll); },
             QV_INVALIDPARAMS, "CQVCustomRender::SetVisibleCallback"},
            {"SetRenderCallback", [&, bad](bool& c) { none(c); return CR().SetRenderCallback(bad, &DrawNothing); },
             QV_INVALIDPARAMS, "CQVCustomRender::SetRenderCallback"},
            {"SetCallbackUserData", [&, bad](bool& c) { none(c); return CR().SetCallbackUserData(bad, &c); },
             QV_INVALIDPARAMS, "CQVCustomRender::SetCallbackUserData"},
            {"SetMaterial",
             [&, bad](bool& c) {
                 // There is no out value here, so the flag instead reports that the refused call
                 // left the material's use count unchanged.
                 const QVResult r = CR().SetMaterial(bad, &material);
                 c = material.GetUseCount() == materialUses;
                 return r;
             },
             QV_INVALIDPARAMS, "CQVCustomRender::SetMaterial"},
            {"GetMaterial",
             [&, bad](bool& c) {
                 // Out values start as something other than the cleared value, here a real
                 // material, so an untouched one fails the check.
                 CMaterial* out = &material;
                 const QVResult r = CR().GetMaterial(bad, &out);
                 c = out == nullptr;
                 return r;
             },
             QV_INVALIDPARAMS, "CQVCustomRender::GetMaterial"},
            {"SetRenderingSpace", [&, bad](bool& c) { none(c); return CR().SetRenderingSpace(bad, 3); },
             QV_INVALIDPARAMS, "CQVCustomRender::SetRenderingSpace"},
            {"GetRenderingSpace",
             [&, bad](bool& c) {
                 // The 9 is an arbitrary non-zero start; a refused read has to overwrite it with
                 // 0.
                 std::int32_t out = 9;
                 const QVResult r = CR().GetRenderingSpace(bad, &out);
                 c = out == 0;
                 return r;
             },
             QV_INVALIDPARAMS, "CQVCustomRender::GetRenderingSpace"},
        };
        cases.insert(cases.end(), objectCases.begin(), objectCases.end());
    }
    const auto none = [](bool& cleared) { cleared = true; };
    // These cases show three kinds of refusal. A null handle mostly gives QV_INVALIDPARAMS with a
    // report, a creation without an out pointer gives the same result silently, and a size, range
    // or element list that cannot be used gives 1 with no report. Releasing a null declaration is
    // the exception and succeeds.
    const std::vector<Case> handleCases = {
        {"GetMaterial without out", [&](bool& c) { none(c); return CR().GetMaterial(&object_, nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::GetMaterial"},
        {"GetRenderingSpace without out", [&](bool& c) { none(c); return CR().GetRenderingSpace(&object_, nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::GetRenderingSpace"},
        {"CreateVertexDeclaration without out",
         [&](bool& c) { none(c); return CR().CreateVertexDeclaration(3, kTwoStreams, nullptr); }, QV_INVALIDPARAMS,
         nullptr},
        {"CreateVertexDeclaration of null elements",
         [&](bool& c) {
             CVertexDecl* out = decl;
             const QVResult r = CR().CreateVertexDeclaration(3, nullptr, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"CreateVertexDeclaration of 64 elements",
         [&](bool& c) {
             // The count passed is kMaxGameVertexElements itself, and the case expects it to be
             // refused.
             CVertexDecl* out = decl;
             const QVResult r = CR().CreateVertexDeclaration(kMaxGameVertexElements, tooMany, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"CreateVertexDeclaration on stream 2",
         [&](bool& c) {
             CVertexDecl* out = decl;
             const QVResult r = CR().CreateVertexDeclaration(1, streamTwo, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"ReleaseVertexDeclaration of null", [&](bool& c) { none(c); return CR().ReleaseVertexDeclaration(nullptr); },
         QV_OK, nullptr},
        {"AddRefVertexDeclaration of null", [&](bool& c) { none(c); return CR().AddRefVertexDeclaration(nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::AddRefVertexDeclaration"},
        {"GetVertexDeclarationStride of null",
         [&](bool& c) {
             // The stride is cast only to fit the table's result type; the expected 0 means no
             // stride, not success.
             none(c);
             return static_cast<QVResult>(CR().GetVertexDeclarationStride(nullptr, 0));
         },
         0, nullptr},
        {"GetVertexDeclarationStride past the streams",
         [&](bool& c) {
             // The declaration is valid and only the stream is wrong. Compared as a signed number,
             // 0xFFFFFFFF would be -1 and slip under an upper bound.
             none(c);
             return static_cast<QVResult>(CR().GetVertexDeclarationStride(decl, 0xFFFFFFFFu));
         },
         0, nullptr},
        {"CreateIndexBuffer without out", [&](bool& c) { none(c); return CR().CreateIndexBuffer(4, nullptr); },
         QV_INVALIDPARAMS, nullptr},
        {"CreateIndexBuffer of 0 indices",
         [&](bool& c) {
             gfx::IIndexBuffer* out = indices;
             const QVResult r = CR().CreateIndexBuffer(0, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"CreateIndexBuffer beyond 32-bit bytes",
         [&](bool& c) {
             // Doubling 0x80000000 gives 0x100000000, which is 0 in 32 bits, so the count has to
             // be refused rather than passed on as a wrapped size.
             gfx::IIndexBuffer* out = indices;
             const QVResult r = CR().CreateIndexBuffer(0x80000000u, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"LockIndexBuffer of null",
         [&](bool& c) {
             // The flag's address merely serves as a non-null start for the pointer; nothing is
             // read or written through it.
             std::uint16_t* out = reinterpret_cast<std::uint16_t*>(&c);
             const QVResult r = CR().LockIndexBuffer(nullptr, 0, 1, &out);
             c = out == nullptr;
             return r;
         },
         QV_INVALIDPARAMS, "CQVCustomRender::LockIndexBuffer"},
        {"LockIndexBuffer without out", [&](bool& c) { none(c); return CR().LockIndexBuffer(indices, 0, 1, nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::LockIndexBuffer"},
        {"LockIndexBuffer whose bytes wrap",
         [&](bool& c) {
             // The byte offset wraps to 0 and the length is 4, so after wrapping this would look
             // like an ordinary lock of the first two indices.
             std::uint16_t* out = reinterpret_cast<std::uint16_t*>(&c);
             const QVResult r = CR().LockIndexBuffer(indices, 0x80000000u, 2, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"LockIndexBuffer past the end",
         [&](bool& c) {
             // The buffer holds 8 indices, so 7 + 2 runs one past the end: bytes 14 + 4 against a
             // size of 16.
             std::uint16_t* out = reinterpret_cast<std::uint16_t*>(&c);
             const QVResult r = CR().LockIndexBuffer(indices, 7, 2, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"UnlockIndexBuffer of null", [&](bool& c) { none(c); return CR().UnlockIndexBuffer(nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::UnlockIndexBuffer"},
        {"ReleaseIndexBuffer of null", [&](bool& c) { none(c); return CR().ReleaseIndexBuffer(nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::ReleaseIndexBuffer"},
        {"AddRefIndexBuffer of null", [&](bool& c) { none(c); return CR().AddRefIndexBuffer(nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::AddRefIndexBuffer"},
        {"CreateVertexBuffer without out", [&](bool& c) { none(c); return CR().CreateVertexBuffer(16, nullptr); },
         QV_INVALIDPARAMS, nullptr},
        {"CreateVertexBuffer of 0 bytes",
         [&](bool& c) {
             gfx::IVertexBuffer* out = vertices;
             const QVResult r = CR().CreateVertexBuffer(0, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"LockVertexBuffer of null",
         [&](bool& c) {
             void* out = &c;
             const QVResult r = CR().LockVertexBuffer(nullptr, 0, 4, &out);
             c = out == nullptr;
             return r;
         },
         QV_INVALIDPARAMS, "CQVCustomRender::LockVertexBuffer"},
        {"LockVertexBuffer without out", [&](bool& c) { none(c); return CR().LockVertexBuffer(vertices, 0, 4, nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::LockVertexBuffer"},
        {"LockVertexBuffer past the end",
         [&](bool& c) {
             void* out = &c;
             // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which is below the buffer's 64 bytes.
             // An end check on the wrapped sum would let this through.
             const QVResult r = CR().LockVertexBuffer(vertices, 0xFFFFFFF0u, 0x20, &out);
             c = out == nullptr;
             return r;
         },
         1, nullptr},
        {"UnlockVertexBuffer of null", [&](bool& c) { none(c); return CR().UnlockVertexBuffer(nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::UnlockVertexBuffer"},
        {"ReleaseVertexBuffer of null", [&](bool& c) { none(c); return CR().ReleaseVertexBuffer(nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::ReleaseVertexBuffer"},
        {"AddRefVertexBuffer of null", [&](bool& c) { none(c); return CR().AddRefVertexBuffer(nullptr); },
         QV_INVALIDPARAMS, "CQVCustomRender::AddRefVertexBuffer"},
    };
    cases.insert(cases.end(), handleCases.begin(), handleCases.end());

    // Raised only after the setup calls, and needed for the reports the table expects.
    cv::DebugLevel = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps one case's output out of the next one's lines.
        PrintCapture prints;
        // Starts false, so a case that never sets the flag fails.
        bool cleared = false;
        EXPECT_EQ(c.call(cleared), c.result);
        EXPECT_TRUE(cleared);
        const std::vector<std::string> lines = prints.Lines();
        if (c.report) {
            // The whole list is compared, so a second line or a report under another name fails as
            // well.
            EXPECT_EQ(lines, std::vector<std::string>{std::string("QV ERROR: ") + c.report +
                                                      " returned QV_INVALIDPARAMS ( )"});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // Nothing the refusals touched changed.
    EXPECT_EQ(object_.renderingSpace, 0);
    // The two buffers from the setup are still the only ones: no refused creation left one behind,
    // and no refused release freed one.
    EXPECT_EQ(render_test::LiveBuffers().size(), 2u);

    // At level 1 the same refusals say nothing.
    cv::DebugLevel = 1;
    PrintCapture quiet;
    // The result is the same as at level 2; only the printing depends on the level.
    EXPECT_EQ(CR().SetMaterial(nullptr, nullptr), QV_INVALIDPARAMS);
    EXPECT_TRUE(quiet.Lines().empty());

    // The handles had to stay valid through the table, since several cases lock or query them, so
    // they are released only now.
    CR().ReleaseIndexBuffer(indices);
    CR().ReleaseVertexBuffer(vertices);
    CR().ReleaseVertexDeclaration(decl);
}

}  // namespace
