// The texture manager the game uses: texture files as resources, and
// images turned into textures held by pooled handles, on the recording
// device; glyph text makes its textures through it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "files/resources/resource_table.h"
#include "render/image/texture_image.h"
#include "render/interface/texture_interfaces.h"
#include "render/support/renderer_fixture.h"
#include "render/text/glyph_services.h"
#include "render/textures/render_texture.h"
#include "render/textures/texture_handle.h"

namespace {

// The tests call the texture manager through its interface and judge it by its result codes, its
// out parameters and the in-use counts of the handle and texture pools. An image goes in, a handle
// with one reference comes out, and the handle's last release returns both the handle and its
// texture to their pools. Failing calls are held to the same counts, so a handle taken on the way
// to a failure must be given back. The first test needs no renderer; the others run on a fixture
// that checks both pools are empty when it is torn down.
IQVTextureMgr& Mgr() { return r_GetTextureMgrInterface(); }

std::unique_ptr<CTextureImage> Image(const CPixelFormat& format, std::uint32_t width, std::uint32_t height) {
    auto image = std::make_unique<CTextureImage>();
    EXPECT_TRUE(image->Create(format, width, height, 1));
    return image;
}

TEST(TextureMgrInterface, NullArgumentsGiveTheirResultsAndTakeNothing) {
    std::uint32_t width = 7;
    std::uint32_t height = 7;
    CResource* resource = nullptr;
    // A pointer that is not null, and is never followed, so that the null found at the end proves
    // the failing call wrote to it. The 7s in width and height serve the same purpose.
    CTextureHandle* handle = reinterpret_cast<CTextureHandle*>(&width);
    CTextureImage image;
    struct Case {
        const char* what;
        std::function<QVResult()> call;
        QVResult expected;
    };
    // A missing name is the odd one out: it gives QV_ERROR, while a missing out pointer, resource,
    // handle or image gives QV_INVALIDPARAMS.
    const Case cases[] = {
        {"LoadTextureFile without out", [&] { return Mgr().LoadTextureFile(nullptr, "a.dds"); }, QV_INVALIDPARAMS},
        {"LoadTextureFile without a name", [&] { return Mgr().LoadTextureFile(&resource, nullptr); }, QV_ERROR},
        {"GetTextureSize of null", [&] { return Mgr().GetTextureSize(nullptr, &width, &height); }, QV_INVALIDPARAMS},
        {"ReleaseTextureFile of null", [&] { return Mgr().ReleaseTextureFile(nullptr); }, QV_INVALIDPARAMS},
        {"AcquireTextureFile of null", [&] { return Mgr().AcquireTextureFile(nullptr); }, QV_INVALIDPARAMS},
        {"CreateTextureFromImage without out", [&] { return Mgr().CreateTextureFromImage(nullptr, &image); },
         QV_INVALIDPARAMS},
        {"CreateTextureFromImage without an image", [&] { return Mgr().CreateTextureFromImage(&handle, nullptr); },
         QV_INVALIDPARAMS},
        {"ReleaseTexture of null", [&] { return Mgr().ReleaseTexture(nullptr); }, QV_INVALIDPARAMS},
        {"AddRefTexture of null", [&] { return Mgr().AddRefTexture(nullptr); }, QV_INVALIDPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
    }
    // The size outputs are zeroed even when the resource is null, so a caller that ignores the
    // result reads 0 x 0 and not its old values.
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(handle, nullptr) << "the out handle is cleared first";
    EXPECT_EQ(CTextureHandle::InUse(), 0u);
    EXPECT_STREQ(Mgr().GetClassName(), "CQVTextureMgr");
}

class TextureMgr : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    }
    void TearDown() override {
        // The limit is static and would carry over into later tests, so it is put back even when a
        // test stopped early at a failed assertion.
        CTextureHandle::SetLimit(0);
        // Both pools are counted before the scene resources are freed, so the counts show what the
        // test itself left behind.
        EXPECT_EQ(CTextureHandle::InUse(), 0u) << "handles left taken";
        EXPECT_EQ(CTexturePool::Instance().InUse(), 0u) << "textures left taken";
        r_FreeSceneResources();
        Renderer::TearDown();
    }
};

TEST_F(TextureMgr, AnImageBecomesAHandledTextureFreedWithItsLastReference) {
    const auto image = Image(CPixelFormat::GetA8R8G8B8(), 32, 16);
    CTextureHandle* handle = nullptr;
    ASSERT_EQ(Mgr().CreateTextureFromImage(&handle, image.get()), QV_OK);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetRefCount(), 1u);
    ASSERT_NE(handle->GetTexture(), nullptr);
    EXPECT_EQ(handle->GetTexture()->width, 32u);
    EXPECT_EQ(handle->GetTexture()->height, 16u);
    EXPECT_EQ(CTexturePool::Instance().InUse(), 1u);

    // A new image replaces the texture rather than adding one.
    ASSERT_TRUE(handle->SetImage(*Image(CPixelFormat::GetA8R8G8B8(), 8, 8)));
    EXPECT_EQ(handle->GetTexture()->width, 8u);
    EXPECT_EQ(CTexturePool::Instance().InUse(), 1u);

    // The count goes 1, 2, 1, 0: the first release only undoes the AddRef, and the second frees
    // the handle and its texture together.
    EXPECT_EQ(Mgr().AddRefTexture(handle), QV_OK);
    EXPECT_EQ(Mgr().ReleaseTexture(handle), QV_OK);
    EXPECT_EQ(CTextureHandle::InUse(), 1u) << "one reference is left";
    EXPECT_EQ(Mgr().ReleaseTexture(handle), QV_OK);
    EXPECT_EQ(CTextureHandle::InUse(), 0u);
    EXPECT_EQ(CTexturePool::Instance().InUse(), 0u);
}

TEST_F(TextureMgr, AnImageThePoolCannotTakeGivesTheHandleBack) {
    // DXN has no device code.
    CTextureHandle* handle = nullptr;
    EXPECT_EQ(Mgr().CreateTextureFromImage(&handle, Image(CPixelFormat::GetDXN(), 8, 8).get()), QV_ERROR);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CTextureHandle::InUse(), 0u);
    EXPECT_EQ(CTexturePool::Instance().InUse(), 0u);
    // An image that was never created fails in the same way as one with a format the device lacks:
    // an error, and no handle kept.
    CTextureImage empty;
    EXPECT_EQ(Mgr().CreateTextureFromImage(&handle, &empty), QV_ERROR);
    EXPECT_EQ(CTextureHandle::InUse(), 0u);
}

TEST_F(TextureMgr, AnEmptyHandlePoolIsOutOfMemory) {
    const auto image = Image(CPixelFormat::GetA8R8G8B8(), 4, 4);
    CTextureHandle* kept = nullptr;
    ASSERT_EQ(Mgr().CreateTextureFromImage(&kept, image.get()), QV_OK);
    // One handle is already taken, so a limit of 1 leaves none for the next call.
    CTextureHandle::SetLimit(1);
    // Starting from a live handle shows that the failing call clears the out pointer without
    // releasing what it pointed to; kept still owns its reference and releases it below.
    CTextureHandle* handle = kept;
    EXPECT_EQ(Mgr().CreateTextureFromImage(&handle, image.get()), QV_OUTOFMEMORY);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CTexturePool::Instance().InUse(), 1u) << "no texture was made for it";
    Mgr().ReleaseTexture(kept);
}

TEST_F(TextureMgr, AFileThatIsNotLoadedHasNoSizeAndItsLoadIsGivenBack) {
    CResource* resource = nullptr;
    ASSERT_EQ(Mgr().LoadTextureFile(&resource, "tex\\Missing.dds"), QV_OK) << "a missing file still has a resource";
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetLoadCount(), 1u);
    // Without this extra reference the last ReleaseTextureFile would drop the final one, and the
    // counts read after it would come from a resource nobody holds.
    resource->AddRef();  // ours, to look at it after the release

    std::uint32_t width = 5;
    std::uint32_t height = 5;
    EXPECT_EQ(Mgr().GetTextureSize(resource, &width, &height), QV_ERROR);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);

    // Acquire adds one load and one reference, and each release takes one of both: loads go 1, 2,
    // 1, 0 and references 2, 3, 2, 1.
    EXPECT_EQ(Mgr().AcquireTextureFile(resource), QV_OK);
    EXPECT_EQ(resource->GetLoadCount(), 2u);
    EXPECT_EQ(resource->GetRefCount(), 3u);
    EXPECT_EQ(Mgr().ReleaseTextureFile(resource), QV_OK);
    EXPECT_EQ(Mgr().ReleaseTextureFile(resource), QV_OK);
    EXPECT_EQ(resource->GetLoadCount(), 0u);
    EXPECT_EQ(resource->GetRefCount(), 1u) << "only ours is left";
    resource->Release();
}

TEST_F(TextureMgr, GlyphTextMakesItsTexturesThroughTheManager) {
    const auto image = Image(CPixelFormat::GetA4R4G4B4(), 16, 16);
    CTextureHandle* const texture = r_CreateGlyphTexture(*image);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_NE(texture->GetTexture(), nullptr);
    // The glyph functions share the handle's own count, so it goes 1, 2, 1, 0 and the second
    // release empties the handle pool.
    r_AddRefGlyphTexture(texture);
    EXPECT_EQ(texture->GetRefCount(), 2u);
    r_ReleaseGlyphTexture(texture);
    r_ReleaseGlyphTexture(texture);
    EXPECT_EQ(CTextureHandle::InUse(), 0u);
}

}  // namespace
