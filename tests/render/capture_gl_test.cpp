// Screenshots and cube maps on the GL backend, headless: the files read
// back equal to the frame presented, and a cube map of a world holds each
// axis on its own face, the right way up, through its whole chain.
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
#include "render/materials/material_mgr.h"
#include "render/scene_support/scene_world.h"
#include "support/gl_test_util.h"
#include "support/image_decode.h"
#include "support/print_capture.h"
#include "support/renderer_fixture.h"
#include "support/temp_folder.h"
#include "tools/material/material_writer.h"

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

// The largest difference of the two colours' red, green and blue.
int ChannelGap(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int from = static_cast<int>((a >> shift) & 0xFF);
        const int to = static_cast<int>((b >> shift) & 0xFF);
        worst = std::max(worst, std::abs(from - to));
    }
    return worst;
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
    // A 32 x 32 cube map from the origin into the user folder, and its line.
    static ::testing::AssertionResult MakeCube(const char* name) {
        PrintCapture prints;
        if (r_GetRendererInterface().MakeCubicEnvMap(QVVector(), 32, name) != QV_OK) {
            return ::testing::AssertionFailure() << "not QV_OK";
        }
        const std::string line = std::string("MakeCubicEnvMap: Successfully created ") + name + " (32x32)";
        if (prints.Contains(line)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << ::testing::PrintToString(prints.Lines());
    }
    // The saved file's level count; 0 unless it reads back as a cube of six faces.
    std::uint32_t ReadCubeLevels(const char* name, CTextureImage& image) const {
        std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
        if (!ReadDDSFile(folder_.Disk(std::string("data/") + name), image)) return 0;
        if (!image.GetDimensions(&width, &height, &faces, &levels)) return 0;
        return image.GetKind() == ImageKind::Cube && faces == 6 ? levels : 0;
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
        if (ChannelGap(frame[i], jpeg.pixels[i]) > 16) ++far;
    }
    EXPECT_LE(far, frame.size() / 200) << "at most 0.5 % of the pixels";
    EXPECT_NEAR(static_cast<int>((jpeg.pixels[640 * 4 + 4] >> 8) & 0xFF), 255, 4);

    const std::string bmp = folder_.Disk("shot.bmp");
    ASSERT_TRUE(r_SaveScreenShot(bmp.c_str()));
    image_decode::Decoded bitmap;
    ASSERT_TRUE(image_decode::DecodeBmp(ReadDisk(bmp), &bitmap));
    EXPECT_EQ(bitmap.width, 640u);
    EXPECT_EQ(bitmap.height, 480u);
    std::vector<std::uint32_t> opaque = frame;
    for (std::uint32_t& pixel : opaque) pixel |= 0xFF000000u;
    EXPECT_EQ(bitmap.pixels, opaque) << "BMP holds red, green and blue only";
}

TEST_F(GLCapture, ACubeMapIsReadBackOffTheGpuWithItsFullChain) {
    Console("Windowed 1");
    ASSERT_TRUE(Start(render_test::Mode(64, 32))) << "no GL 4.5 core context";
    g_RenderBridge.RendererUp = 1;
    ASSERT_TRUE(MakeCube("env.dds"));
    CTextureImage image;
    EXPECT_EQ(ReadCubeLevels("env.dds", image), 6u) << "32 down to 1";
}

// A closed box of six walls around the origin, one colour per axis, seen
// through the device's cube faces. Each face's frame in the file's layout:
// the direction it looks along, the texel rows' up and the columns' right.
struct FaceFrame {
    QVVector forward, up, right;
    std::uint32_t wall;
};
constexpr FaceFrame kFaceFrames[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0xFFFF0000u},   // +X red
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0xFF00FF00u},   // -X green
    {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, 0xFF0000FFu},   // +Y blue
    {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}, 0xFFFFFF00u},   // -Y yellow
    {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 0xFF00FFFFu},    // +Z cyan
    {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, 0xFFFF00FFu},  // -Z magenta
};
// On every wall, just in front of it: a mark towards the face's up and one
// towards its right, both in the upper half so that the mip levels' centres
// down to 2 x 2 see the wall alone.
constexpr std::uint32_t kUpMark = 0xFFFFFFFFu, kRightMark = 0xFF404040u;
constexpr float kWallDistance = 100, kMarkDistance = 99;

// A quad over [u0, u1] x [v0, v1] of the face (v down), at a distance.
void AppendFaceQuad(MeshBlockDesc& block, const FaceFrame& face, float distance, float u0, float v0, float u1,
                    float v1, std::uint32_t colour) {
    const auto at = [&](float u, float v) {
        const QVVector p = (face.forward + face.right * u - face.up * v) * distance;
        return MeshSampleVertex{p.x, p.y, p.z, 1, colour, 0, 0};
    };
    const auto first = static_cast<std::uint16_t>(block.vertexData.size() / kMeshSampleStride);
    AppendMeshVertices(block, {at(u0, v0), at(u1, v0), at(u0, v1), at(u1, v1)});
    for (const std::uint16_t corner : {0, 1, 2, 2, 1, 3}) block.indices.push_back(first + corner);
}

MeshBlockDesc AxisWallsBlock() {
    MeshBlockDesc block;
    for (const FaceFrame& face : kFaceFrames) {
        AppendFaceQuad(block, face, kWallDistance, -1, -1, 1, 1, face.wall);
        // The device keeps pixel centres on whole pixels, so texel n of 32 looks
        // at n / 16 - 1: rows 1-2 and columns 12-15; rows 12-13, columns 28-31.
        AppendFaceQuad(block, face, kMarkDistance, -0.28f, -0.97f, -0.03f, -0.84f, kUpMark);
        AppendFaceQuad(block, face, kMarkDistance, 0.72f, -0.28f, 0.97f, -0.16f, kRightMark);
    }
    block.declarations = {MeshSampleDeclaration()};
    MeshPieceDesc piece;
    piece.vertexCount = static_cast<std::uint32_t>(block.vertexData.size() / kMeshSampleStride);
    piece.stride = kMeshSampleStride;
    piece.triangleCount = static_cast<std::uint32_t>(block.indices.size() / 3);
    block.pieces = {piece};
    return block;
}

// Vertex colours as they are; both sides drawn, so winding plays no part.
constexpr char kWallEffect[] = R"(shared row_major float4x4 mObjectToClip;
struct VSOutput {
    float4 position : POSITION;
    float4 colour : COLOR0;
};
VSOutput VSMain(float4 position : POSITION, float4 colour : COLOR0)
{
    VSOutput output;
    output.position = mul(mObjectToClip, position);
    output.colour = colour;
    return output;
}
float4 PSMain(float4 colour : COLOR0) : COLOR0 { return colour; }
technique Ambient
{
    pass P0
    {
        CullMode = None;
        VertexShader = compile vs_3_0 VSMain();
        PixelShader = compile ps_3_0 PSMain();
    }
}
)";

std::uint32_t Texel(CTextureImage& image, std::uint32_t face, std::uint32_t level, std::uint32_t x,
                    std::uint32_t y) {
    std::uint32_t width = 0, height = 0, pitch = 0;
    std::uint8_t* data = nullptr;
    if (!image.LockSurface(face, level, &width, &height, &pitch, &data)) return 0;
    std::uint32_t texel = 0;
    if (x < width && y < height) texel = Words(data + y * pitch + x * 4, 1)[0];
    image.UnlockSurface(face, level);
    return texel & 0xFFFFFFu;
}

TEST_F(GLCapture, ACubeMapOfAWorldSeesEachAxisOnItsOwnFaceTheRightWayUp) {
    Console("Windowed 1");
    ASSERT_TRUE(Start(render_test::Mode(64, 32))) << "no GL 4.5 core context";
    g_RenderBridge.RendererUp = 1;
    folder_.MakeFolder("content/effects");
    folder_.MakeFolder("content/materials");
    folder_.WriteFile("content/effects/walls.fx", kWallEffect);
    MaterialDesc material;
    material.effect = "effects\\walls.fx";
    const std::vector<std::uint8_t> materialFile = WriteMaterialFile(material);
    folder_.WriteFile("content/materials/walls.Mat00", std::string(materialFile.begin(), materialFile.end()));
    ASSERT_NE(GetFileMgr().AddTree(folder_.Disk("content").c_str()), nullptr);

    ClientWorldDesc desc = MakeClientWorld(TwoRoomSectors({{-200, -150, -200}, {200, 150, 200}}, 150));
    RenderObjectSource walls;
    walls.mesh.inlineBlock = AxisWallsBlock();
    walls.materials = {"materials\\walls.Mat00"};
    desc.render.objects.push_back(walls);
    desc.render.bsps[0].nodes[0].blocks = {scene_test::SceneBlock({-100, -100, -100}, {100, 100, 100})};
    scene_test::SceneWorld world;
    ASSERT_TRUE(world.Load(desc));
    ASSERT_TRUE(MakeCube("axes.dds"));
    world.Unload();

    CTextureImage image;
    const std::uint32_t levels = ReadCubeLevels("axes.dds", image);
    ASSERT_EQ(levels, 6u) << "log2(32) + 1";

    for (std::uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(::testing::Message() << "face " << face);
        const std::uint32_t wall = kFaceFrames[face].wall & 0xFFFFFFu;
        EXPECT_EQ(Texel(image, face, 0, 16, 16), wall) << "the centre looks along the face's axis";
        // The up mark on the top rows and not the bottom ones, the right mark
        // on the right columns and not the left ones: no face flipped or turned.
        EXPECT_EQ(Texel(image, face, 0, 13, 1), kUpMark & 0xFFFFFFu);
        EXPECT_EQ(Texel(image, face, 0, 13, 30), wall);
        EXPECT_EQ(Texel(image, face, 0, 18, 1), wall);
        EXPECT_EQ(Texel(image, face, 0, 30, 12), kRightMark & 0xFFFFFFu);
        EXPECT_EQ(Texel(image, face, 0, 1, 12), wall);
        EXPECT_EQ(Texel(image, face, 0, 12, 30), wall);
        for (std::uint32_t level = 1; level + 1 < levels; ++level) {
            const std::uint32_t side = 32u >> level;
            EXPECT_EQ(Texel(image, face, level, side / 2, side / 2), wall) << "level " << level;
        }
        // The last level averages the whole face: the marks' 16 texels of 1024
        // weigh in, and so does row 0, which looks along the cube's edge.
        EXPECT_LE(ChannelGap(Texel(image, face, levels - 1, 0, 0), wall), 16);
    }
}

}  // namespace
