/*
 * Checks DDS writing and reading against each other and against files built field by field. Images
 * made in memory are written to bytes and read back, headers are compared with literal values, and
 * fixtures are edited or cut short before they become a file. A refused read must return false and
 * leave the image empty, and in the header tests it must also print one line that names the failed
 * check. The read tests collect printed lines through a hook that is set before each test and
 * taken out after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console_print.h"
#include "support/image_test_util.h"
#include "tools/dds/dds_fixture.h"

namespace {

using image_test::ImageBytes;
using image_test::ReadDDSBytes;
using image_test::WriteDDSBytes;

// At file scope because the print hook is a plain function that receives only the text. Each line
// is copied into a string, so the caller's buffer need not outlive the call.
std::vector<std::string> g_printed;
void Capture(const char* text) { g_printed.emplace_back(text); }

class DDSRead : public ::testing::Test {
protected:
    void SetUp() override {
        g_printed.clear();
        con_SetPrintHook(Capture);
    }
    // Takes the hook out, so that tests outside this fixture do not go on filling the list.
    void TearDown() override { con_SetPrintHook(nullptr); }
};

const std::uint32_t kNoMasks[4] = {};
// In the order red, green, blue, alpha.
const std::uint32_t kArgbMasks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};

// A format added to the table is covered by the round trips without a change here; DXN is appended
// separately.
std::vector<CPixelFormat> AllFormats() {
    std::vector<CPixelFormat> formats;
    for (const PixelFormatEntry& entry : g_PixelFormatTable) formats.push_back(entry.format);
    formats.push_back(CPixelFormat::GetDXN());
    return formats;
}

// Every format, in every shape, comes back as it was written.
TEST_F(DDSRead, RoundTripsOfEveryFormatAndShape) {
    for (const CPixelFormat& format : AllFormats()) {
        for (const ImageKind kind : {ImageKind::Texture2D, ImageKind::Cube, ImageKind::Volume}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " format "
                                            << static_cast<int>(format.GetKind()) << "/" << format.GetBytesPerPixel()
                                            << "/" << std::hex << format.GetMask(kChannelRed));
            CTextureImage written;
            // The last argument of 0 asks for the full chain of levels. The 2D image is not
            // square, so width and height swapped on the way would show.
            const bool made = kind == ImageKind::Texture2D ? written.Create(format, 16, 8, 0)
                              : kind == ImageKind::Cube    ? written.CreateCube(format, 8, 0)
                                                           : written.CreateVolume(format, 8, 8, 4, 0);
            ASSERT_TRUE(made);
            image_test::FillPattern(written, static_cast<std::uint32_t>(kind) * 131 + format.GetBytesPerPixel());
            const std::vector<std::uint8_t> file = WriteDDSBytes(written);
            // 128 bytes are the 4 of the magic number and the 124 of the header; the surfaces
            // follow without any padding.
            ASSERT_EQ(file.size(), 128u + written.GetDataBlockSize());

            CTextureImage read;
            ASSERT_TRUE(ReadDDSBytes(file, read));
            EXPECT_EQ(read.GetFormat(), format);
            EXPECT_EQ(read.GetKind(), kind);
            ASSERT_EQ(read.GetSurfaceCount(), written.GetSurfaceCount());
            EXPECT_EQ(ImageBytes(read), ImageBytes(written));
        }
    }
}

TEST(DDSHeader, DescribesTheImage) {
    CTextureImage cube;
    ASSERT_TRUE(cube.CreateCube(CPixelFormat::GetDXT5(), 16, 0));
    DDSHeader header;
    ASSERT_TRUE(r_BuildDDSHeader(cube, &header));
    // The added bits say that the mip count and the linear size are filled in. The cube has 3
    // levels, 16, 8 and 4, as the chain of a block format ends at one block.
    EXPECT_EQ(header.flags, 0x1007u | 0x20000u | 0x80000u);
    EXPECT_EQ(header.caps, 0x1000u | 0x400000u | 0x8u);
    EXPECT_EQ(header.caps2, 0xFE00u);
    EXPECT_EQ(header.mipMapCount, 3u);
    // The size of the top level of one face: 4 x 4 blocks of 16 bytes each.
    EXPECT_EQ(header.pitchOrLinearSize, 256u);
    EXPECT_EQ(header.pixelFormat.fourCC, kFourCCDXT5);

    CTextureImage volume;
    ASSERT_TRUE(volume.CreateVolume(CPixelFormat::GetX8R8G8B8(), 3, 2, 5, 1));
    // The same header is filled again, so bits left over from the cube would show: neither the mip
    // count flag nor the cube faces may remain for a volume with one level.
    ASSERT_TRUE(r_BuildDDSHeader(volume, &header));
    EXPECT_EQ(header.flags, 0x1007u | 0x8u | 0x800000u);
    EXPECT_EQ(header.caps, 0x1000u | 0x8u);
    EXPECT_EQ(header.caps2, 0x200000u);
    EXPECT_EQ(header.depth, 5u);
    // For uncompressed pixels the field holds the bytes of a row, 3 pixels of 4 bytes.
    EXPECT_EQ(header.pitchOrLinearSize, 12u);
    EXPECT_EQ(header.pixelFormat.flags, 0x40u);
    EXPECT_EQ(header.pixelFormat.rgbBitCount, 32u);
    EXPECT_EQ(header.pixelFormat.alphaMask, 0u);

    const CTextureImage empty;
    EXPECT_FALSE(r_BuildDDSHeader(empty, &header));
}

struct ChainCase {
    const char* name;
    // A fourCC of 0 marks an uncompressed case, and only then does bits give the size of a pixel.
    std::uint32_t fourCC, bits;
    DDSFixtureKind kind;
    std::uint32_t width, height, depth, fileLevels, imageLevels;
};

// Files whose chain runs further than the image's keep the levels the image
// has, from their own places in the file.
TEST_F(DDSRead, LevelsBeyondTheImageChainAreSkipped) {
    // Block formats end their chain before a side falls below 4: 256 x 64 keeps 5 levels, down to
    // 16 x 4, while the file runs on to 1 x 1 with 9. The uncompressed case of the same size keeps
    // all 9, so nothing is skipped there.
    const ChainCase cases[] = {
        {"DXT1 2D to 1x1", kFourCCDXT1, 0, DDSFixtureKind::Texture2D, 16, 16, 1, 5, 3},
        {"DXT5 256x64", kFourCCDXT5, 0, DDSFixtureKind::Texture2D, 256, 64, 1, 9, 5},
        {"RGB 256x64", 0, 32, DDSFixtureKind::Texture2D, 256, 64, 1, 9, 9},
        {"DXT3 cube to 1x1", kFourCCDXT3, 0, DDSFixtureKind::Cube, 8, 8, 1, 4, 2},
        {"DXT1 volume to 1x1x1", kFourCCDXT1, 0, DDSFixtureKind::Volume, 16, 16, 8, 5, 3},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DDSFixture fixture =
            dds_MakeFixture(c.fourCC, c.bits, kArgbMasks, c.kind, c.width, c.height, c.depth, c.fileLevels, 7);
        CTextureImage image;
        ASSERT_TRUE(ReadDDSBytes(dds_WriteFixture(fixture), image));
        std::uint32_t levels = 0;
        image.GetDimensions(nullptr, nullptr, nullptr, &levels);
        ASSERT_EQ(levels, c.imageLevels);
        // Walk the file's surfaces in order and compare the kept ones.
        std::uint64_t offset = 0;
        std::uint32_t compared = 0;
        // A cube's file holds the whole chain of one face before the next face begins, so skipped
        // levels lie between the faces and a wrong skip shifts every later face.
        const std::uint32_t faces = c.kind == DDSFixtureKind::Cube ? 6 : 1;
        for (std::uint32_t face = 0; face < faces; ++face) {
            std::uint32_t w = c.width, h = c.height, d = c.kind == DDSFixtureKind::Volume ? c.depth : 1;
            for (std::uint32_t level = 0; level < c.fileLevels; ++level) {
                const std::uint64_t bytes = dds_LevelBytes(fixture, w, h);
                // The offset moves in the loop header, so it also advances past the levels that
                // the continue below leaves out.
                for (std::uint32_t slice = 0; slice < d; ++slice, offset += bytes) {
                    if (level >= c.imageLevels) continue;
                    // Surfaces of a volume are looked up by slice, those of the other kinds by
                    // face.
                    const std::uint32_t surfaceFace = c.kind == DDSFixtureKind::Volume ? slice : face;
                    const ImageSurface* const surface = image.FindSurface(surfaceFace, level);
                    ASSERT_NE(surface, nullptr);
                    // The data is fetched by the surface's index, which is its distance from the
                    // first surface.
                    const std::uint8_t* data = image.GetSurfaceData(
                        static_cast<std::uint32_t>(surface - image.GetSurface(0)));
                    ASSERT_EQ(std::vector<std::uint8_t>(data, data + bytes),
                              std::vector<std::uint8_t>(fixture.data.begin() + static_cast<std::ptrdiff_t>(offset),
                                                        fixture.data.begin() + static_cast<std::ptrdiff_t>(offset + bytes)))
                        << "face " << face << " level " << level << " slice " << slice;
                    ++compared;
                }
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
                d = d > 1 ? d / 2 : 1;
            }
        }
        // Rules out surfaces in the image that the walk never met. The volume, for example, keeps
        // 8 + 4 + 2 = 14 slices.
        EXPECT_EQ(compared, image.GetSurfaceCount());
    }
}

struct HostileCase {
    const char* name;
    // A plain function pointer, so the edits below cannot capture anything and work on the fixture
    // alone.
    void (*edit)(DDSFixture&);
    const char* check;  // part of the debug line
};

// The base of each refusal: a 16 x 16 DXT1 texture with 3 levels, which reads without error until
// one edit breaks it.
DDSFixture ValidFixture() {
    return dds_MakeFixture(kFourCCDXT1, 0, kNoMasks, DDSFixtureKind::Texture2D, 16, 16, 1, 3, 1);
}

TEST_F(DDSRead, HostileHeadersAreRefusedWithTheirCheckNamed) {
    // Several edits sit just past a limit: 16385 is one above the largest side, and 6 levels are
    // one more than the five from 16 down to 1.
    const HostileCase cases[] = {
        {"magic", [](DDSFixture& f) { f.magic = 0x20534443u; }, "magic"},
        {"header size", [](DDSFixture& f) { f.headerSize = 123; }, "header size"},
        {"flags", [](DDSFixture& f) { f.flags &= ~0x1000u; }, "flag missing"},
        {"caps", [](DDSFixture& f) { f.caps &= ~0x1000u; }, "texture caps"},
        {"pixel format size", [](DDSFixture& f) { f.pixelFormatSize = 0; }, "pixel format size"},
        {"FourCC", [](DDSFixture& f) { f.fourCC = 0x30315844u; }, "FourCC"},
        {"no pixel kind", [](DDSFixture& f) { f.pixelFlags = 0x1; }, "neither"},
        {"RGB bit count 0",
         [](DDSFixture& f) {
             // 0x40 turns the pixels into uncompressed RGB, so the reader has to judge the bit
             // count and no longer the FourCC.
             f.pixelFlags = 0x40;
             f.rgbBitCount = 0;
         },
         "bit count"},
        {"RGB bit count 40",
         [](DDSFixture& f) {
             f.pixelFlags = 0x40;
             f.rgbBitCount = 40;
         },
         "bit count"},
        {"RGB bit count 12",
         [](DDSFixture& f) {
             f.pixelFlags = 0x40;
             f.rgbBitCount = 12;
         },
         "bit count"},
        {"width 0", [](DDSFixture& f) { f.width = 0; }, "zero"},
        {"width 16385", [](DDSFixture& f) { f.width = 16385; }, "16384"},
        {"height 2^31", [](DDSFixture& f) { f.height = 0x80000000u; }, "16384"},
        {"mip count beyond the chain", [](DDSFixture& f) { f.mipMapCount = 6; }, "mip count"},
        {"mip count huge", [](DDSFixture& f) { f.mipMapCount = 0xFFFFFFFFu; }, "mip count"},
        {"cube missing one face",
         [](DDSFixture& f) {
             // One of the six face bits is cleared. The data grows to six faces all the same, so
             // missing bytes cannot be the reason for the refusal.
             f.caps2 = 0xFE00u & ~0x2000u;
             f.data.resize(f.data.size() * 6);
         },
         "six faces"},
        {"cube not square",
         [](DDSFixture& f) {
             f.caps2 = 0xFE00u;
             // The width stays 16, which makes the faces 16 x 8. The data is again more than
             // enough, so only the shape is at fault.
             f.height = 8;
             f.data.resize(f.data.size() * 6);
         },
         "square"},
        {"volume depth 2049",
         [](DDSFixture& f) {
             // Both the volume bit and the depth flag are set, so that the depth is taken into
             // account at all.
             f.caps2 = 0x200000u;
             f.flags |= 0x800000u;
             f.depth = 2049;
         },
         "depth"},
        {"data short by a byte", [](DDSFixture& f) { f.data.pop_back(); }, "end of the stream"},
        // A header that asks for a gigabyte from a file of a few bytes.
        {"16384 squared without data",
         [](DDSFixture& f) {
             // The rest of the header holds together: 16384 is 2^14, so 15 levels are its full
             // chain. The top level of one face alone needs 16384 x 16384 x 4 bytes, and only the
             // length of the stream can refuse it.
             f.width = f.height = 16384;
             f.pixelFlags = 0x40;
             f.rgbBitCount = 32;
             f.caps2 = 0xFE00u;
             f.mipMapCount = 15;
         },
         "end of the stream"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        DDSFixture fixture = ValidFixture();
        c.edit(fixture);
        // The image had content before; a refused read leaves it empty.
        CTextureImage image;
        ASSERT_TRUE(image.Create(CPixelFormat::GetA8R8G8B8(), 4, 4, 1));
        // Cleared after the image is made, so the single line counted below comes from the refused
        // read.
        g_printed.clear();
        EXPECT_FALSE(ReadDDSBytes(dds_WriteFixture(fixture), image));
        EXPECT_EQ(image.GetKind(), ImageKind::Empty);
        EXPECT_EQ(image.GetSurfaceCount(), 0u);
        // One line and no more: the reader stops at the first check that fails.
        ASSERT_EQ(g_printed.size(), 1u);
        EXPECT_NE(g_printed[0].find(c.check), std::string::npos) << g_printed[0];
    }
    // The unedited fixture reads, so each refusal above is its edit's.
    CTextureImage image;
    EXPECT_TRUE(ReadDDSBytes(dds_WriteFixture(ValidFixture()), image));
}

TEST_F(DDSRead, MipCountCountsOnlyWithMipMapAndComplexCaps) {
    DDSFixture fixture = ValidFixture();
    // The file still says 3 levels and holds their data, but only the top one is read. The bytes
    // left over at the end are no error.
    fixture.caps &= ~0x8u;
    CTextureImage image;
    ASSERT_TRUE(ReadDDSBytes(dds_WriteFixture(fixture), image));
    EXPECT_EQ(image.GetSurfaceCount(), 1u);
    fixture = ValidFixture();
    fixture.flags &= ~0x20000u;
    // Reads into the image that is already filled, so a second read has to replace the first
    // content and not add to it.
    ASSERT_TRUE(ReadDDSBytes(dds_WriteFixture(fixture), image));
    EXPECT_EQ(image.GetSurfaceCount(), 1u);
}

// Every prefix of valid files is refused cleanly; the whole files read.
TEST_F(DDSRead, TruncatedAtEveryByteIsRefused) {
    // The cube's file has 4 levels and its image 2, so the last bytes belong to levels that are
    // never kept; a file that lacks only those is still refused. The volume has rows of 5 pixels
    // of 3 bytes, 15 in all, which is no multiple of 4.
    const DDSFixture fixtures[] = {
        // Skipped levels between faces.
        dds_MakeFixture(kFourCCDXT1, 0, kNoMasks, DDSFixtureKind::Cube, 8, 8, 1, 4, 2),
        dds_MakeFixture(0, 24, kArgbMasks, DDSFixtureKind::Volume, 5, 3, 3, 3, 3),
        dds_MakeFixture(0, 16, kArgbMasks, DDSFixtureKind::Texture2D, 7, 5, 1, 3, 4),
    };
    for (const DDSFixture& fixture : fixtures) {
        const std::vector<std::uint8_t> file = dds_WriteFixture(fixture);
        for (std::size_t length = 0; length < file.size(); ++length) {
            // A copy of its own for each length, which holds nothing beyond the cut. Length 0 is
            // included, and the full length is left to the check after the loop.
            const std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            CTextureImage image;
            ASSERT_FALSE(ReadDDSBytes(prefix, image)) << length;
            ASSERT_EQ(image.GetKind(), ImageKind::Empty) << length;
        }
        CTextureImage image;
        EXPECT_TRUE(ReadDDSBytes(file, image));
    }
}

}  // namespace
