// Reads arbitrary bytes as a cursor file. An accepted image must be whole:
// its pixels fill it, its hot spot lies inside, and nothing is read outside
// the input whatever the directory and the bitmap header claim.
#include <cstdint>
#include <cstdlib>

#include "client/input/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CursorImage image;
    image.width = 1234;
    const char* why = nullptr;
    if (!cursor_ReadFile(data, size, &image, &why)) {
        // A refusal says why and leaves the image as it was.
        if (!why || image.width != 1234 || !image.pixels.empty()) std::abort();
        return 0;
    }
    if (image.width == 0 || image.height == 0 || image.width > kCursorMaxSide || image.height > kCursorMaxSide ||
        image.hotX >= image.width || image.hotY >= image.height ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        std::abort();
    }
    for (const std::uint32_t pixel : image.pixels) {
        // A transparent pixel carries no colour.
        if ((pixel >> 24) == 0 && pixel != 0) std::abort();
    }
    return 0;
}
