// Texture files loaded in the background: the loader thread reads them into
// pooled file records, the main thread makes the textures and gives the
// records back (ThreadSanitizer watches the pool across the two threads).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "render/support/renderer_fixture.h"
#include "render/textures/texture_ref.h"
#include "render/textures/texture_resource_type.h"
#include "support/temp_folder.h"
#include "tools/dds/dds_fixture.h"
#include "tools/texture/texr_writer.h"

namespace {

// Eight small texture files are written to a temporary folder, queued through the resource manager
// and polled until nothing is pending; one call then finalises them together, and each is sampled
// through a texture reference and unloaded. The load context counts its references in an atomic,
// so the count stays right whichever thread calls it. The renderer and the file tree come up
// before the manager, and the files must be on disk before they are asked for.
class Context final : public IResourceLoadContext {
public:
    void AddRef() override { refs.fetch_add(1); }
    void Release() override { refs.fetch_sub(1); }
    std::atomic<int> refs{1};
};

class TextureLoadThreads : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
        ASSERT_TRUE(GetResourceMgr().Init(true));
        GetResourceMgr().SetLoadContext(&context_);
    }
    // The resource manager goes first, while the context, the device and the file tree it was
    // given still exist. The context and the folder are members, so they outlive this call.
    void TearDown() override {
        GetResourceMgr().Term();
        r_FreeSceneResources();
        Renderer::TearDown();
        GetFileMgr().Term();
    }
    TempFolder content_;
    Context context_;
};

}  // namespace

TEST_F(TextureLoadThreads, LoadedOnTheLoaderThreadFinalisedOnTheMainThread) {
    const std::uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    constexpr int kFiles = 8;
    content_.MakeFolder("tex");
    for (int i = 0; i < kFiles; ++i) {
        TexrFile file;
        file.dds = dds_WriteFixture(dds_MakeFixture(0, 32, masks, DDSFixtureKind::Texture2D, 16, 16, 1, 3,
                                                    static_cast<std::uint32_t>(i)));
        const std::vector<std::uint8_t> bytes = texr_Write(file);
        content_.WriteFile("tex/t" + std::to_string(i) + ".dds", std::string(bytes.begin(), bytes.end()));
    }
    std::vector<CResource*> resources;
    for (int i = 0; i < kFiles; ++i) {
        CResource* const resource = GetResourceMgr().GetResource(("tex\\t" + std::to_string(i) + ".dds").c_str());
        ASSERT_NE(resource, nullptr);
        EXPECT_TRUE(GetResourceMgr().LoadResource(resource));
        resources.push_back(resource);
    }
    // The wait is bounded: 5000 sleeps of at least 1 ms, so a stuck loader fails the assertion
    // below after some seconds instead of hanging the run.
    for (int tries = 0; tries < 5000 && GetResourceMgr().GetPendingCount() != 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(GetResourceMgr().GetPendingCount(), 0u);
    GetResourceMgr().FinalizeLoads();
    EXPECT_EQ(CTextureResourceType::RecordsInUse(), 0u) << "every record came back on the main thread";
    for (CResource* resource : resources) {
        ASSERT_TRUE(resource->HasData()) << resource->GetName();
        CTextureRef ref;
        ref.SetResource(resource);
        EXPECT_NE(ref.GetTexture(nullptr, nullptr), nullptr) << resource->GetName();
        EXPECT_EQ(resource->GetUseCount(), 0u) << "the data-use bracket closes";
        // The levels are 16, 8 and 4 pixels a side: 336 pixels at 4 bytes make 1344, and the 20
        // added on top give 1364.
        EXPECT_EQ(resource->GetMemory(), 4u * (256 + 64 + 16) + 20);
        ref.Release();
        GetResourceMgr().UnloadResource(resource);
        resource->Release();
    }
}
