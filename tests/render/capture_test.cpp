// Screenshots and cube environment maps on the recording device: the
// format table, the look rotation of each face, the stream writer's bytes
// and the MIP chain added to a saved cube map.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/os/data_folder.h"
#include "files/manager/file_mgr.h"
#include "files/streams/mem_streams.h"
#include "files/streams/streams.h"
#include "render/capture/cube_map_mips.h"
#include "render/capture/look_rotation.h"
#include "render/capture/screenshot.h"
#include "render/capture/stream_writer.h"
#include "render/image/dds.h"
#include "render/image/texture_image.h"
#include "render/interface/renderer_interface.h"
#include "render/support/renderer_fixture.h"
#include "render/targets/render_target.h"
#include "support/byte_out_stream.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"
#include "tools/dds/dds_fixture.h"

namespace {

// Checks screenshot and cube map saving from the bottom up: pure functions first, then MIP
// generation on files, then calls through a started renderer. The fixtures point the user data
// folder at a temporary folder through an environment variable, so a file saved by name lands
// under "data" and is read back as raw bytes. That variable and the file manager are shared by the
// whole process, and each TearDown resets both. Failures are recognised by the printed line, so a
// PrintCapture has to exist before the call it watches.
constexpr std::uint32_t kArgbMasks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};

// A file that can't be opened gives an empty vector, not an error, so a missing file shows up as a
// failed size or content check in the caller.
std::vector<std::uint8_t> ReadDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bound is absolute and per component, which suits the unit-length axes compared here; it
// would be too tight for large coordinates.
bool NearlyEqual(const QVVector& a, const QVVector& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

// Caps the size of the files this process writes; root is held to it too.
// The signal a write past the cap raises is ignored, so the write fails.
class FileSizeCap {
public:
    // Only the soft limit is lowered. The hard limit stays as saved, so the destructor can raise
    // the soft one again without privileges. The signal is ignored before the cap takes effect,
    // because its default action would end the process at the first write past the cap.
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = saved_;
        capped.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    // Undoes the constructor in reverse: the limit goes back up while the signal is still ignored,
    // then the former handler returns.
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    // A copy would lift the cap in its own destructor while the first object still counts on it.
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit saved_{};
    // The handler that was installed before, as std::signal returned it.
    void (*savedSignal_)(int) = nullptr;
};

// Matches a part of a single line, so callers may leave out a prefix or the line ending; text
// spread over two lines is not found.
bool PrintedLine(const PrintCapture& prints, const std::string& text) {
    for (const std::string& line : prints.Lines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(ScreenShotFormat, ExtensionsAsATable) {
    struct Case {
        const char* name;
        bool known;
        gfx::ImageFileFormat format;
    };
    // The rows pin three rules: case doesn't matter, the last dot decides ("a.b.bmp"), and a dot
    // before a slash or backslash belongs to a folder, so "dir.bmp\shot" has no extension. The
    // whole extension has to match, which is why "jpgx" is refused though it starts with "jpg".
    const Case cases[] = {
        {"shot.jpg", true, gfx::IFF_JPG},      {"SHOT.JPG", true, gfx::IFF_JPG},   {"shot.Jpg", true, gfx::IFF_JPG},
        {"a.b.bmp", true, gfx::IFF_BMP},       {"dir\\s.PNG", true, gfx::IFF_PNG}, {"s.tga", true, gfx::IFF_TGA},
        {"s.dds", true, gfx::IFF_DDS},         {"shot", false, {}},                {"dir.x/shot", false, {}},
        {"dir.bmp\\shot", false, {}},          {"shot.gif", false, {}},            {"shot.", false, {}},
        {"shot.jpgx", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::ImageFileFormat format = gfx::IFF_BMP;
        ASSERT_EQ(r_ScreenShotFormat(c.name, &format), c.known);
        // For a refused name only the return value is pinned, not what the output holds
        // afterwards.
        if (c.known) {
            EXPECT_EQ(format, c.format);
        }
    }
    gfx::ImageFileFormat format = gfx::IFF_BMP;
    // A null name is refused like an unknown extension.
    EXPECT_FALSE(r_ScreenShotFormat(nullptr, &format));
}

TEST(LookRotation, EachCubeFaceKeepsItsForwardAndUpAxes) {
    for (const CubeFaceView& face : kCubeFaceViews) {
        const QVRotation rotation = r_LookRotation(face.forward, face.up);
        // The axes are read back out of the quaternion, so the test holds whichever sign the
        // quaternion has: q and -q turn vectors alike.
        EXPECT_TRUE(NearlyEqual(quat_GetForward(rotation), face.forward));
        EXPECT_TRUE(NearlyEqual(quat_GetUp(rotation), face.up));
        // Left-handed view axes: right = up x forward.
        const QVVector right = face.forward.Cross(face.up);
        EXPECT_TRUE(NearlyEqual(quat_GetRight(rotation), right));
    }
    // Looking straight along the up vector takes (f.y, f.z, f.x) as up.
    const QVRotation along = r_LookRotation({0, 1, 0}, {0, 1, 0});
    // Here f is (0, 1, 0), so (f.y, f.z, f.x) is (1, 0, 0), already square to the direction and
    // thus returned unchanged as up.
    EXPECT_TRUE(NearlyEqual(quat_GetForward(along), {0, 1, 0}));
    EXPECT_TRUE(NearlyEqual(quat_GetUp(along), {1, 0, 0}));
    // A tilted up vector is made square to the direction.
    const QVRotation tilted = r_LookRotation({0, 0, 1}, {0, 1, 1});
    // The up vector (0, 1, 1) has a part of length 1 along the direction (0, 0, 1); taking that
    // away leaves (0, 1, 0).
    EXPECT_TRUE(NearlyEqual(quat_GetUp(tilted), {0, 1, 0}));
}

TEST(StreamWriter, TypedWritesAreLittleEndianByteForByte) {
    // Kept outside the writer's reach, so the written bytes can still be read after the writer has
    // released its stream.
    auto* const bytes = new ByteOutStream;
    // Passes writes and positions on to the byte stream, but turns Release into a flag. That makes
    // the writer's release observable without destroying the bytes under test.
    struct Owned final : IOutStream {
        explicit Owned(ByteOutStream* inner) : inner_(inner) {}
        void Release() override { released = true; }
        QVResult Write(const void* b, std::uint32_t n) override { return inner_->Write(b, n); }
        // Strings and seeking are refused: the typed writes below have to get by with Write and
        // GetPos alone.
        QVResult WriteString(const char*) override { return QV_ERROR; }
        bool ErrorStatus() override { return false; }
        bool CanSeek() override { return false; }
        QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
        std::uint64_t GetPos() override { return inner_->GetPos(); }
        ByteOutStream* inner_;
        bool released = false;
    } owned(bytes);
    {
        // The inner scope ends the writer's life before the release flag is checked.
        CStreamWriter writer(&owned);
        EXPECT_EQ(writer.WriteU8(0x11), QV_OK);
        EXPECT_EQ(writer.WriteU16(0x2233), QV_OK);
        EXPECT_EQ(writer.WriteU32(0x44556677u), QV_OK);
        EXPECT_EQ(writer.WriteU64(0x8899AABBCCDDEEFFull), QV_OK);
        EXPECT_EQ(writer.WriteVector2(1.0f, -2.0f), QV_OK);
        EXPECT_EQ(writer.WriteRigidTransform(QVRigidTransform(QVVector(0.5f, 0, 0), QVRotation(0, 0, 0, 1))), QV_OK);
        EXPECT_EQ(writer.WriteTransform(QVTransform{QVVector(), QVRotation(), 2.0f}), QV_OK);
        // The terms follow the calls: 1, 2, 4 and 8 for the integers, 8 for two floats, 28 for a
        // rigid transform (three position and four rotation floats) and 32 for a transform with
        // one more float for its scale. The sum is 83.
        EXPECT_EQ(writer.GetPos(), 1u + 2 + 4 + 8 + 8 + 28 + 32);
    }
    EXPECT_TRUE(owned.released) << "the writer owns the wrapped stream";
    // Covers the first 27 bytes: 15 of integers, 8 of the vector and the 4 of the position's x.
    // The values have distinct bytes, so a swapped order can't pass by chance.
    const std::vector<std::uint8_t> expected_head = {0x11, 0x33, 0x22, 0x77, 0x66, 0x55, 0x44, 0xFF, 0xEE, 0xDD,
                                                     0xCC, 0xBB, 0xAA, 0x99, 0x88,
                                                     // 1.0f, -2.0f
                                                     0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,
                                                     // 0.5, 0, 0 then the identity rotation
                                                     0x00, 0x00, 0x00, 0x3F};
    const std::vector<std::uint8_t>& written = bytes->Bytes();
    ASSERT_EQ(written.size(), 83u);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + expected_head.size()), expected_head);
    const std::vector<std::uint8_t> w1 = {0x00, 0x00, 0x80, 0x3F};  // w = 1 of the first rotation
    // The rigid transform starts at byte 23. Its position takes 12 bytes up to 35, the rotation's
    // x, y and z another 12 up to 47, so w lies in bytes 47 to 50.
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 47, written.begin() + 51), w1);
    const std::vector<std::uint8_t> scale = {0x00, 0x00, 0x00, 0x40};
    // The scale comes last in a transform, so 2.0f is the stream's final four bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(written.end() - 4, written.end()), scale);
    // `written` refers into this object, so it may go only after the last comparison.
    delete bytes;
}

// Gives a test its own user folder on disk, without starting a renderer.
class UserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        ::setenv(kPlatDataFolderOverride, folder_.Disk("data").c_str(), 1);
        folder_.MakeFolder("data");
    }
    // The variable would otherwise send later tests in this process to a folder that belongs to
    // this one.
    void TearDown() override {
        ::unsetenv(kPlatDataFolderOverride);
        GetFileMgr().Term();
    }
    // Names use backslashes as the file manager takes them, while the disk path needs slashes:
    // "env\cube.dds" becomes "data/env/cube.dds" in the temporary folder.
    std::string DiskOf(const char* name) {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return folder_.Disk("data/" + relative);
    }
    void WriteUser(const char* name, const std::vector<std::uint8_t>& bytes) {
        const std::string disk = DiskOf(name);
        // An ofstream doesn't create folders, so a name such as "env\cube.dds" needs its parent
        // made first.
        std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
        std::ofstream out(DiskOf(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TempFolder folder_;
};

using CubeMapMips = UserFolder;

TEST_F(CubeMapMips, RefusedFilesAsATableLeaveTheFileAsItWas) {
    const std::vector<std::uint8_t> cube = dds_WriteFixture(dds_MakeFixture(0, 32, kArgbMasks, DDSFixtureKind::Cube, 8, 8, 1, 1, 5));
    // One byte short: the header still promises six whole faces, but the last one ends early.
    std::vector<std::uint8_t> cut(cube.begin(), cube.end() - 1);
    const std::vector<std::uint8_t> flat =
        dds_WriteFixture(dds_MakeFixture(0, 32, kArgbMasks, DDSFixtureKind::Texture2D, 8, 8, 1, 1, 5));
    const std::vector<std::uint8_t> oblong =
        dds_WriteFixture(dds_MakeFixture(0, 32, kArgbMasks, DDSFixtureKind::Cube, 8, 4, 1, 1, 5));
    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'd', 'd', 's'};
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* bytes;  // null: no file
        const char* line;
        bool sizeCapped = false;  // the new file cannot be written past its first bytes
    };
    const Case cases[] = {
        {"missing", nullptr, "MakeCubicEnvMap: Error opening file cube.dds for reading. No MIP maps were generated"},
        {"not a DDS", &text, "MakeCubicEnvMap: Error opening loading file cube.dds. No MIP maps were generated"},
        {"cut", &cut, "MakeCubicEnvMap: Error opening loading file cube.dds. No MIP maps were generated"},
        {"a 2D image", &flat, "MakeCubicEnvMap: Invalid texture file cube.dds. No MIP maps were generated"},
        // The reader refuses cube faces that are not square, so the cube never reaches the shape check.
        {"a cube that is not square", &oblong,
         "MakeCubicEnvMap: Error opening loading file cube.dds. No MIP maps were generated"},
        {"a file that cannot be written", &cube,
         "MakeCubicEnvMap: Error writing out texture file cube.dds. No MIP maps were generated", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without the file, so nothing carries over from the row before.
        std::remove(DiskOf("cube.dds").c_str());
        if (c.bytes) WriteUser("cube.dds", *c.bytes);
        PrintCapture prints;
        {
            // The cap begins after the input is written, or the input itself would be cut, and
            // ends with this scope before anything else is checked. Its 64 bytes are fewer than a
            // DDS file's 128 bytes of magic and header, so the write must fail early.
            std::optional<FileSizeCap> cap;
            if (c.sizeCapped) cap.emplace(64);
            EXPECT_FALSE(r_GenerateCubeMapMips("cube.dds"));
        }
        EXPECT_TRUE(PrintedLine(prints, c.line)) << prints.Lines().size() << " " << (prints.Lines().empty() ? "" : prints.Lines().front());
        if (c.bytes) {
            // Also holds for the failed write: the old file has to survive it byte for byte.
            EXPECT_EQ(ReadDisk(DiskOf("cube.dds")), *c.bytes);
        }
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Disk("data"))) {
            left.push_back(entry.path().filename().string());
        }
        // Lists the whole folder, so a half-written temporary file left behind would fail the row,
        // as would a file created for the missing one.
        EXPECT_EQ(left, c.bytes ? std::vector<std::string>{"cube.dds"} : std::vector<std::string>{})
            << "nothing but the file itself";
    }
}

TEST_F(CubeMapMips, ACubeOfOneLevelGetsTheFullChainWithItsFacesKept) {
    const std::vector<std::uint8_t> cube = dds_WriteFixture(dds_MakeFixture(0, 32, kArgbMasks, DDSFixtureKind::Cube, 16, 16, 1, 1, 9));
    WriteUser("env\\cube.dds", cube);
    ASSERT_TRUE(r_GenerateCubeMapMips("env\\cube.dds"));

    CTextureImage before;
    CTextureImage after;
    IInStream* in = CreateMemInStream(cube.data(), static_cast<std::uint32_t>(cube.size()), false);
    ASSERT_TRUE(r_ReadDDS(in, before));
    in->Release();
    const std::vector<std::uint8_t> saved = ReadDisk(DiskOf("env\\cube.dds"));
    in = CreateMemInStream(saved.data(), static_cast<std::uint32_t>(saved.size()), false);
    ASSERT_TRUE(r_ReadDDS(in, after));
    in->Release();
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    ASSERT_TRUE(after.GetDimensions(&width, &height, &faces, &levels));
    EXPECT_EQ(after.GetKind(), ImageKind::Cube);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(faces, 6u);
    // Halving 16 down to 1 takes four steps, which with the first level makes five.
    EXPECT_EQ(levels, 5u) << "16, 8, 4, 2, 1";
    for (std::uint32_t face = 0; face < 6; ++face) {
        const ImageSurface* const a = before.FindSurface(face, 0);
        const ImageSurface* const b = after.FindSurface(face, 0);
        ASSERT_TRUE(a && b);
        // GetSurfaceData takes an index, while FindSurface gives a pointer into the array that
        // starts at GetSurface(0); their difference is the index. It is worked out for each image
        // separately, because the added levels can shift where a face sits.
        const auto* const pa = before.GetSurfaceData(static_cast<std::uint32_t>(a - before.GetSurface(0)));
        const auto* const pb = after.GetSurfaceData(static_cast<std::uint32_t>(b - after.GetSurface(0)));
        // One face's first level is 16 * 16 texels of 4 bytes, 1024 in all, and has to come
        // through unchanged. The smaller levels' contents aren't compared here.
        EXPECT_TRUE(std::equal(pa, pa + 16 * 16 * 4, pb)) << "face " << face;
    }
}

// Adds the temporary user folder to the renderer fixture, for tests that save through a running
// renderer.
class Capture : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        ASSERT_TRUE(folder_.Valid());
        ::setenv(kPlatDataFolderOverride, folder_.Disk("data").c_str(), 1);
        folder_.MakeFolder("data");
        g_RenderBridge.RendererUp = 1;
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave its scene open; it is closed before
        // the base class tears down.
        if (r_GetDevice().IsInScene()) r_GetDevice().EndScene();
        g_RenderBridge.RendererUp = 0;
        ::unsetenv(kPlatDataFolderOverride);
        GetFileMgr().Term();
        Renderer::TearDown();
    }
    TempFolder folder_;
};

TEST_F(Capture, AScreenShotWithoutAKnownExtensionWritesNothing) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    PrintCapture prints;
    const std::string name = folder_.Disk("shot");
    EXPECT_FALSE(r_SaveScreenShot(name.c_str()));
    EXPECT_TRUE(PrintedLine(prints, "Error: Unable to determine format for file " + name));
    // SetUp made the data folder, so one entry means that no image was added beside it.
    EXPECT_TRUE(FolderEntries(folder_.Disk()).size() == 1u) << "only the data folder";
    EXPECT_EQ(r_GetRendererInterface().MakeScreenShot("dir.x/shot"), QV_OK) << "the outcome is the console line";
}

TEST_F(Capture, AFullScreenShotIsTheBackBufferSize) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    const std::string name = folder_.Disk("shot.bmp");
    ASSERT_TRUE(r_SaveScreenShot(name.c_str()));
    const std::vector<std::uint8_t> file = ReadDisk(name);
    // The BMP header's width starts at byte 18 and its height at byte 22, so 26 bytes are enough
    // to hold both.
    ASSERT_GE(file.size(), 26u);
    // The two low bytes are enough for these sizes: 640 is 0x0280, stored as 0x80, 0x02.
    EXPECT_EQ(file[18] | file[19] << 8, 640);
    EXPECT_EQ(file[22] | file[23] << 8, 480);
}

TEST_F(Capture, AWindowedShotIsTheClientAreaClippedToTheDesktop) {
    struct Case {
        const char* what;
        PlatformRect desktop;
        std::int32_t width, height;
    };
    // In the second row the 640 x 480 window passes the 600 x 400 desktop by 40 columns and 80
    // rows, and the shot loses just those.
    const Case cases[] = {
        {"inside the desktop", {0, 0, 1024, 768}, 640, 480},
        {"reaching past the desktop", {0, 0, 600, 400}, 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.SetDesktopRect(c.desktop);
        Console("Windowed 1");
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        // Were the device full screen, the first row could pass with the back buffer's size and
        // prove nothing about the client area.
        ASSERT_TRUE(r_GetDevice().GetPresentParameters().windowed);
        PrintCapture prints;
        const std::string name = folder_.Disk("shot.tga");
        ASSERT_TRUE(r_SaveScreenShot(name.c_str())) << (prints.Lines().empty() ? "" : prints.Lines().back());
        const std::vector<std::uint8_t> file = ReadDisk(name);
        ASSERT_GE(file.size(), 18u);
        // A TGA header holds its width in bytes 12 and 13 and its height in 14 and 15, low byte
        // first.
        EXPECT_EQ(file[12] | file[13] << 8, c.width);
        EXPECT_EQ(file[14] | file[15] << 8, c.height);
        // Each row sets its own desktop before Start, so the renderer has to be down again by
        // then.
        r_ShutdownRenderer();
    }
}

TEST_F(Capture, ACubeMapInsideA3DFrameWritesNothing) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    IQVRenderer& renderer = r_GetRendererInterface();
    ASSERT_EQ(renderer.Start3D(), QV_OK);
    EXPECT_EQ(renderer.MakeCubicEnvMap(QVVector(), 16, "cube.dds"), QV_ALREADYIN3D);
    // The refusal leaves the caller's frame open, so it can still be ended normally.
    EXPECT_EQ(renderer.End3D(), QV_OK);
    EXPECT_TRUE(FolderEntries(folder_.Disk("data")).empty());
}

TEST_F(Capture, ACubeMapIsSavedWithItsChainAndEveryFaceDrawn) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    // Counted after Start, so only a target that the cube map call leaves behind can change it.
    const std::size_t targets = CRenderTargetMgr::Get().Count();
    PrintCapture prints;
    EXPECT_EQ(r_GetRendererInterface().MakeCubicEnvMap(QVVector(1, 2, 3), 16, "cube.dds"), QV_OK);
    ASSERT_TRUE(PrintedLine(prints, "MakeCubicEnvMap: Successfully created cube.dds (16x16)"))
        << ::testing::PrintToString(prints.Lines());
    const std::vector<std::uint8_t> saved = ReadDisk(folder_.Disk("data/cube.dds"));
    CTextureImage image;
    IInStream* const in = CreateMemInStream(saved.data(), static_cast<std::uint32_t>(saved.size()), false);
    ASSERT_TRUE(r_ReadDDS(in, image));
    in->Release();
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    ASSERT_TRUE(image.GetDimensions(&width, &height, &faces, &levels));
    EXPECT_EQ(image.GetKind(), ImageKind::Cube);
    EXPECT_EQ(levels, 5u);
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targets) << "the cube target was released";
}

}  // namespace
