// The video file cache and the "bik" asset handler.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/manager/file_mgr.h"
#include "render/video/bik_asset_handler.h"
#include "render/video/video_file_cache.h"
#include "render/video/video_settings.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"

namespace {

// The cache and the file manager are shared by the whole process, so TearDown empties both;
// otherwise entries and the mounted folder would carry over into the next test.
class VideoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetFileMgr().AddTree(folder_.Disk().c_str()), nullptr);
        folder_.MakeFolder("videos");
    }
    void TearDown() override {
        VideoFileCache::Instance().Clear();
        GetFileMgr().Term();
    }
    TempFolder folder_;
};

TEST_F(VideoFiles, EntriesAreSharedByNameAndFreedWithTheLastReference) {
    folder_.WriteFile("videos/intro.bik", "0123456789");
    VideoFileCache& cache = VideoFileCache::Instance();
    VideoFileEntry* first = nullptr;
    VideoFileEntry* second = nullptr;
    ASSERT_TRUE(cache.Open("videos\\intro.bik", &first));
    // Lookup ignores case, so this finds the first entry and raises its count to 2. The entry
    // keeps the spelling it was first opened with.
    ASSERT_TRUE(cache.Open("VIDEOS\\INTRO.BIK", &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->references, 2u);
    EXPECT_EQ(first->size, 10u);
    // Building the string from pointer and size avoids relying on a terminator after the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first->bytes), first->size), "0123456789");
    EXPECT_STREQ(first->name, "videos\\intro.bik");
    // Each successful Open needs its own Release. After the second one the entry is gone and
    // neither pointer may be used.
    cache.Release(first);
    EXPECT_EQ(cache.Count(), 1u);
    cache.Release(second);
    EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(VideoFiles, MissingFileIsReportedAndNothingIsCached) {
    PrintCapture prints;
    // A junk non-null start value proves that a failed Open writes null itself.
    VideoFileEntry* entry = reinterpret_cast<VideoFileEntry*>(1);
    EXPECT_FALSE(VideoFileCache::Instance().Open("videos\\none.bik", &entry));
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(prints.Lines(), std::vector<std::string>{"Error: Unable to open up video file 'videos\\none.bik'"});
    EXPECT_EQ(VideoFileCache::Instance().Count(), 0u);
}

TEST_F(VideoFiles, FileOfFourGibibytesIsRefused) {
    // Sparse: no disk space is used, and it is refused before any read.
    const std::string path = folder_.WriteFile("videos/huge.bik", "");
    // 1 << 32 is 4294967296, one more than a 32-bit size can hold, where it would wrap to 0. The
    // shift needs the wide type because shifting a 32-bit int that far is undefined.
    std::filesystem::resize_file(path, std::uintmax_t{1} << 32);
    PrintCapture prints;
    VideoFileEntry* entry = nullptr;
    EXPECT_FALSE(VideoFileCache::Instance().Open("videos\\huge.bik", &entry));
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(VideoFileCache::Instance().Count(), 0u);
    EXPECT_TRUE(prints.Contains("4 GiB")) << "said why";
}

TEST_F(VideoFiles, AssetHandlerLoadsMeasuresAndUnloads) {
    folder_.WriteFile("videos/intro.bik", "abcdef");
    ASSERT_TRUE(video_RegisterAssetHandler());
    EXPECT_FALSE(video_RegisterAssetHandler()) << "the extension is taken";
    // Found in upper case here and looked up in lower case at the end, so the extension's case
    // does not matter.
    IAssetHandler* const handler = GetExtensionRegistry().Find("BIK");
    ASSERT_EQ(handler, &BikAssetHandler::Instance());

    // Starting at 99 shows that a query for an unloaded asset sets the size to 0 and does not
    // leave it untouched.
    std::uint32_t bytes = 99;
    EXPECT_FALSE(handler->GetAssetMemory("videos\\intro.bik", &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(handler->IsAssetLoaded("videos\\intro.bik"));
    ASSERT_TRUE(handler->LoadAsset("videos\\intro.bik"));
    EXPECT_TRUE(handler->IsAssetLoaded("Videos\\Intro.bik"));
    EXPECT_TRUE(handler->GetAssetMemory("videos\\intro.bik", &bytes));
    EXPECT_EQ(bytes, 6u);
    // One unload undoes the one load above, and the asset is then no longer reported as loaded.
    handler->UnloadAsset("videos\\intro.bik");
    EXPECT_FALSE(handler->IsAssetLoaded("videos\\intro.bik"));
    handler->UnloadAsset("videos\\intro.bik");  // nothing left to release
    EXPECT_FALSE(handler->LoadAsset("videos\\none.bik"));
    // The registry outlives the test, so the extension has to be given back or a later
    // registration would be refused.
    video_UnregisterAssetHandler();
    EXPECT_EQ(GetExtensionRegistry().Find("bik"), nullptr);
}

}  // namespace
