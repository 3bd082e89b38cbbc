#include "platform/window/window_icon.h"

namespace {

constexpr std::uint32_t kBackground = 0xFF1B2A3Au;  // slate
constexpr std::uint32_t kBorder = 0xFF0E151Du;
constexpr std::uint32_t kMark = 0xFFE0B84Au;        // gold

}  // namespace

void plat_DrawWindowIcon(std::uint32_t* pixels, int size) {
    if (!pixels || size <= 0) return;
    // A gold diamond on slate, framed: readable at 16 and at 32 pixels.
    const int centre2 = size - 1;  // twice the centre, so odd and even sizes stay symmetric
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint32_t colour = kBackground;
            const int dx = 2 * x - centre2;
            const int dy = 2 * y - centre2;
            const int distance = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
            if (distance <= size - 2 && distance >= size / 2) colour = kMark;
            if (x == 0 || y == 0 || x == size - 1 || y == size - 1) colour = kBorder;
            pixels[y * size + x] = colour;
        }
    }
}
