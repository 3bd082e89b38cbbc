// The pixel tests' golden images: a read-back A8R8G8B8 image compared with a
// small DDS file checked in under tests/render/golden/, written by the
// engine's own DDS writer. Each channel may differ by the tolerance. With
// QV_UPDATE_GOLDEN=1 the golden file is written from the image instead (look
// at it before checking it in). On a mismatch the actual image and a
// difference image (each channel's distance, scaled up, alpha opaque) are
// written beside the test program, under golden_out/, and named.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/image/pixel_format.h"
#include "render/support/image_test_util.h"

namespace golden {

struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // rows from the top, A8R8G8B8
};

inline std::string GoldenPath(const std::string& name) {
    return std::string(QV_TEST_SOURCE_DIR) + "/tests/render/golden/" + name + ".dds";
}

inline std::string OutputPath(const std::string& name) {
    return std::string(QV_TEST_BINARY_DIR) + "/golden_out/" + name + ".dds";
}

inline bool WriteImage(const Image& image, const std::string& path) {
    CTextureImage texture;
    if (!texture.Create(CPixelFormat::GetA8R8G8B8(), image.width, image.height, 1)) return false;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            image_test::SetTexel(texture, 0, x, y, image.pixels[std::size_t{y} * image.width + x]);
        }
    }
    const std::vector<std::uint8_t> bytes = image_test::WriteDDSBytes(texture);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && static_cast<bool>(out);
}

// Any DDS the reader takes, converted to A8R8G8B8; `storedAsA8R8G8B8` says whether it
// was stored that way.
inline bool ReadImage(const std::string& path, Image& image, bool* storedAsA8R8G8B8 = nullptr) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CTextureImage texture, argb;
    std::uint32_t faces = 0, levels = 0;
    if (bytes.empty() || !image_test::ReadDDSBytes(bytes, texture) ||
        !texture.ConvertTo(CPixelFormat::GetA8R8G8B8(), argb) ||
        !argb.GetDimensions(&image.width, &image.height, &faces, &levels)) {
        return false;
    }
    if (storedAsA8R8G8B8) *storedAsA8R8G8B8 = texture.GetFormat() == CPixelFormat::GetA8R8G8B8();
    image.pixels.resize(std::size_t{image.width} * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            image.pixels[std::size_t{y} * image.width + x] = image_test::Texel(argb, 0, x, y);
        }
    }
    return true;
}

inline int ChannelDistance(std::uint32_t a, std::uint32_t b, int shift) {
    return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
}

// The comparison with the golden file at `path`; `name` names the actual
// and difference images. A golden that is missing, of another size or not
// stored as A8R8G8B8 fails, naming its path and the update switch; outside
// the update mode the golden is never written.
inline ::testing::AssertionResult MatchesGoldenFile(const std::string& path, const std::string& name, const Image& actual,
                                                   int tolerance) {
    const char* const update = std::getenv("QV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        if (!WriteImage(actual, path)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    Image expected;
    bool a8r8g8b8 = false;
    if (!ReadImage(path, expected, &a8r8g8b8)) {
        WriteImage(actual, OutputPath(name + ".actual"));
        return ::testing::AssertionFailure() << "no golden image " << path << " (QV_UPDATE_GOLDEN=1 writes it; the "
                                             << "actual image is " << OutputPath(name + ".actual") << ")";
    }
    if (!a8r8g8b8 || expected.width != actual.width || expected.height != actual.height) {
        WriteImage(actual, OutputPath(name + ".actual"));
        return ::testing::AssertionFailure() << "the golden image " << path << " is " << expected.width << " x "
                                             << expected.height << (a8r8g8b8 ? " A8R8G8B8" : " not A8R8G8B8")
                                             << ", the actual image " << actual.width << " x " << actual.height
                                             << " A8R8G8B8 (QV_UPDATE_GOLDEN=1 rewrites it; the actual image is "
                                             << OutputPath(name + ".actual") << ")";
    }
    Image difference{actual.width, actual.height, std::vector<std::uint32_t>(actual.pixels.size())};
    std::size_t wrong = 0;
    int worst = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        std::uint32_t scaled = 0xFF000000u;
        for (const int shift : {0, 8, 16, 24}) {
            const int distance = ChannelDistance(actual.pixels[i], expected.pixels[i], shift);
            worst = std::max(worst, distance);
            if (distance > tolerance) ++wrong;
            if (shift < 24) scaled |= static_cast<std::uint32_t>(std::min(255, distance * 8)) << shift;
        }
        difference.pixels[i] = scaled;
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    WriteImage(actual, OutputPath(name + ".actual"));
    WriteImage(difference, OutputPath(name + ".difference"));
    return ::testing::AssertionFailure() << name << ": " << wrong << " channels differ by more than " << tolerance
                                         << " (worst " << worst << "); see " << OutputPath(name + ".actual") << " and "
                                         << OutputPath(name + ".difference");
}

inline ::testing::AssertionResult MatchesGolden(const std::string& name, const Image& actual, int tolerance) {
    return MatchesGoldenFile(GoldenPath(name), name, actual, tolerance);
}

}  // namespace golden
