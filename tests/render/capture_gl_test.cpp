// Screenshots and cube maps on the GL backend, headless: the files read
// back equal to the frame presented.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/os/data_folder.h"
#include "files/manager/file_mgr.h"
#include "files/streams/streams.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/capture/screenshot.h"
#include "render/device/clear_target.h"
#include "render/image/dds.h"
#include "render/image/texture_image.h"
#include "render/interface/renderer_interface.h"
#include "support/gl_test_util.h"
#include "support/image_decode.h"
#include "support/print_capture.h"
#include "support/renderer_fixture.h"
#include "support/temp_folder.h"

namespace {

gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

std::vector<std::uint8_t> ReadDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint32_t> Words(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint32_t> words(count);
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 |
                   static_cast<std::uint32_t>(bytes[i * 4 + 3]) << 24;
    }
    return words;
}

bool ReadDDSFile(const std::string& path, CTextureImage& image) {
    const std::vector<std::uint8_t> bytes = ReadDisk(path);
    IInStream* const in = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    const bool read = r_ReadDDS(in, image);
    in->Release();
    return read;
}

class GLCapture : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
        r_GetRendererInterface().Reset();
        ASSERT_TRUE(folder_.Valid());
        ::setenv(kPlatDataFolderOverride, folder_.Disk("data").c_str(), 1);
        folder_.MakeFolder("data");
    }
    void TearDown() override {
        r_GetRendererInterface().Reset();
        g_RenderBridge.RendererUp = 0;
        ::unsetenv(kPlatDataFolderOverride);
        GetFileMgr().Term();
        Renderer::TearDown();
    }
    TempFolder folder_;
};

TEST_F(GLCapture, AWindowedShotHoldsExactlyTheClientArea) {
    Console("Windowed 1");
    ASSERT_TRUE(Start(render_test::Mode(640, 480))) << "no GL 4.5 core context";
    g_RenderBridge.RendererUp = 1;
    CQVRenderer& renderer = r_GetRendererInterface();
    ASSERT_EQ(renderer.Start3D(), QV_OK);
    ASSERT_EQ(renderer.ClearRenderTarget(kClearColour, 0xFF2040C0u), QV_OK);
    const gfx::Rect corner{0, 0, 16, 8};
    ClearRenderTargetRect(&corner, kClearColour, 0xFF00FF00u);
    ASSERT_EQ(renderer.End3D(), QV_OK);
    const std::vector<std::uint32_t> frame = gl_test::ReadBackBuffer(r_GetDevice().GetDevice());
    ASSERT_EQ(frame.size(), 640u * 480u);
    ASSERT_EQ(renderer.FlipScreen(), QV_OK);

    PrintCapture prints;
    const std::string tga = folder_.Disk("shot.tga");
    ASSERT_TRUE(r_SaveScreenShot(tga.c_str())) << ::testing::PrintToString(prints.Lines());
    const std::vector<std::uint8_t> targa = ReadDisk(tga);
    ASSERT_EQ(targa.size(), 18u + frame.size() * 4);
    EXPECT_EQ(targa[12] | targa[13] << 8, 640);
    EXPECT_EQ(targa[14] | targa[15] << 8, 480);
    EXPECT_EQ(Words(targa.data() + 18, frame.size()), frame) << "top-down rows of the client area";

    const std::string dds = folder_.Disk("shot.DDS");
    ASSERT_TRUE(r_SaveScreenShot(dds.c_str()));
    CTextureImage image;
    ASSERT_TRUE(ReadDDSFile(dds, image));
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    ASSERT_TRUE(image.GetDimensions(&width, &height, &faces, &levels));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_EQ(Words(image.GetSurfaceData(0), frame.size()), frame);

    image_decode::Decoded png;
    const std::string pngName = folder_.Disk("shot.png");
    ASSERT_TRUE(r_SaveScreenShot(pngName.c_str()));
    ASSERT_TRUE(image_decode::DecodePng(ReadDisk(pngName), &png));
    EXPECT_EQ(png.width, 640u);
    EXPECT_EQ(png.height, 480u);
    EXPECT_EQ(png.pixels, frame);

    // Lossy, and colour edges blur: nearly every pixel near, the corner still green.
    image_decode::Decoded jpeg;
    const std::string jpegName = folder_.Disk("shot.Jpg");
    ASSERT_TRUE(r_SaveScreenShot(jpegName.c_str()));
    ASSERT_TRUE(image_decode::DecodeJpeg(ReadDisk(jpegName), &jpeg));
    ASSERT_EQ(jpeg.pixels.size(), frame.size());
    std::size_t far = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((frame[i] >> shift) & 0xFF);
            const int b = static_cast<int>((jpeg.pixels[i] >> shift) & 0xFF);
            worst = std::max(worst, std::abs(a - b));
        }
        if (worst > 16) ++far;
    }
    EXPECT_LE(far, frame.size() / 200) << "at most 0.5 % of the pixels";
    EXPECT_NEAR(static_cast<int>((jpeg.pixels[640 * 4 + 4] >> 8) & 0xFF), 255, 4);

    const std::string bmp = folder_.Disk("shot.bmp");
    ASSERT_TRUE(r_SaveScreenShot(bmp.c_str()));
    const std::vector<std::uint8_t> bitmap = ReadDisk(bmp);
    ASSERT_GE(bitmap.size(), 26u);
    EXPECT_EQ(bitmap[18] | bitmap[19] << 8, 640);
}

TEST_F(GLCapture, ACubeMapIsReadBackOffTheGpuWithItsFullChain) {
    Console("Windowed 1");
    ASSERT_TRUE(Start(render_test::Mode(64, 32))) << "no GL 4.5 core context";
    g_RenderBridge.RendererUp = 1;
    PrintCapture prints;
    ASSERT_EQ(r_GetRendererInterface().MakeCubicEnvMap(QVVector(), 32, "env.dds"), QV_OK);
    ASSERT_TRUE(prints.Contains("MakeCubicEnvMap: Successfully created env.dds (32x32)"))
        << ::testing::PrintToString(prints.Lines());
    CTextureImage image;
    ASSERT_TRUE(ReadDDSFile(folder_.Disk("data/env.dds"), image));
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    ASSERT_TRUE(image.GetDimensions(&width, &height, &faces, &levels));
    EXPECT_EQ(image.GetKind(), ImageKind::Cube);
    EXPECT_EQ(faces, 6u);
    EXPECT_EQ(levels, 6u) << "32 down to 1";
}

}  // namespace
