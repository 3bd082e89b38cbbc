// Golden images that cannot stand for the actual one: each fails, naming
// the golden's path and the switch that rewrites it, and none is written
// outside the update mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/golden_image.h"

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file. That lets the
// missing case compare before and after, but existence has to be checked on its own.
std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteAs(const CPixelFormat& format, std::uint32_t width, std::uint32_t height, const std::string& path) {
    CTextureImage texture;
    // One level is enough, and the texels are left unset, since the cases that use this differ
    // from the image in size or format.
    if (!texture.Create(format, width, height, 1)) return false;
    const std::vector<std::uint8_t> bytes = image_test::WriteDDSBytes(texture);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && static_cast<bool>(out);
}

TEST(GoldenImage, AMissingOrMismatchedGoldenFailsNamingItsPathAndTheSwitch) {
    const std::filesystem::path folder = std::filesystem::path(QV_TEST_BINARY_DIR) / "golden_bad_input";
    std::filesystem::create_directories(folder);
    // 8 x 4 needs exactly 32 pixels. The two DDS cases each change one property: 8 x 5 in the same
    // format, then 8 x 4 in R5G6B5.
    const golden::Image actual{8, 4, std::vector<std::uint32_t>(32, 0xFF336699u)};
    struct Case {
        const char* name;
        // Null means that no file is written; the lambdas capture nothing, so they convert to this
        // plain pointer.
        bool (*write)(const std::string& path);
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"another size", [](const std::string& path) { return WriteAs(CPixelFormat::GetA8R8G8B8(), 8, 5, path); }},
        {"another format", [](const std::string& path) { return WriteAs(CPixelFormat::GetR5G6B5(), 8, 4, path); }},
        {"not a DDS", [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << "not an image";
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / (std::string(c.name) + ".dds")).string();
        // A file left by an earlier run would otherwise be found by the missing case.
        std::filesystem::remove(path);
        if (c.write) {
            ASSERT_TRUE(c.write(path));
        }
        const std::vector<char> before = Bytes(path);
        const ::testing::AssertionResult result = golden::MatchesGoldenFile(path, "bad_input", actual, 3);
        EXPECT_FALSE(result);
        const std::string message = result.message();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("QV_UPDATE_GOLDEN=1"), std::string::npos) << message;
        // Read again after the comparison, so a matcher that rewrote the file on a mismatch would
        // show up here.
        EXPECT_EQ(Bytes(path), before) << "the golden is left as it was";
        EXPECT_EQ(std::filesystem::exists(path), c.write != nullptr);
    }
    // The same image as a golden of its own size and format matches.
    const std::string good = (folder / "good.dds").string();
    // The counterpart to the failures: it shows that they come from the bad files and not from a
    // matcher that refuses everything.
    ASSERT_TRUE(golden::WriteImage(actual, good));
    EXPECT_TRUE(golden::MatchesGoldenFile(good, "good", actual, 0));
}

}  // namespace
