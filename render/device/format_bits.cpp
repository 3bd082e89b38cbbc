/*
 * Answers size questions about format numbers from two constant tables: one of number ranges with
 * bits per pixel, one of depth formats with their depth and stencil bits. Both lookups are plain
 * scans that give 0 when nothing matches.
 */
#include "render/device/format_bits.h"

namespace {

// Runs of format numbers with their bits per pixel.
struct BitsRun {
    // Both ends belong to the run.
    std::uint32_t first, last, bits;
};

// The runs do not overlap, so their order does not affect the result: 33 lies in 31 to 35 and
// gives 32, while 30 lies in none and gives 0.
constexpr BitsRun kBitsPerPixel[] = {
    {116, 116, 128},
    {36, 36, 64}, {110, 110, 64}, {113, 113, 64}, {115, 115, 64},
    {21, 22, 32}, {31, 35, 32}, {62, 64, 32}, {67, 67, 32}, {71, 71, 32}, {75, 75, 32}, {77, 77, 32},
    {79, 79, 32}, {82, 83, 32}, {102, 102, 32}, {112, 112, 32}, {114, 114, 32},
    {20, 20, 24},
    {23, 26, 16}, {29, 29, 16}, {40, 40, 16}, {51, 51, 16}, {60, 61, 16}, {70, 70, 16}, {73, 73, 16},
    {80, 81, 16}, {101, 101, 16}, {111, 111, 16},
    {27, 28, 8}, {41, 41, 8}, {50, 50, 8}, {52, 52, 8},
};

struct DepthRow {
    gfx::Format format;
    std::uint32_t depth, stencil;
};

constexpr DepthRow kDepthStencil[] = {
    {gfx::FMT_D16, 16, 0},   {gfx::FMT_D16_LOCKABLE, 16, 0}, {gfx::FMT_D32, 32, 0},
    {gfx::FMT_D32F_LOCKABLE, 32, 0}, {gfx::FMT_D15S1, 15, 1}, {gfx::FMT_D24S8, 24, 8},
    {gfx::FMT_D24FS8, 24, 8}, {gfx::FMT_D24X8, 24, 0}, {gfx::FMT_D24X4S4, 24, 4},
};

}  // namespace

std::uint32_t r_GetFormatBitsPerPixel(std::uint32_t format) {
    for (const BitsRun& run : kBitsPerPixel) {
        if (format >= run.first && format <= run.last) return run.bits;
    }
    return 0;
}

// Either output pointer may be null when the caller wants just the other count.
void r_GetDepthStencilBits(std::uint32_t format, std::uint32_t* depthBits, std::uint32_t* stencilBits) {
    std::uint32_t depth = 0, stencil = 0;
    for (const DepthRow& row : kDepthStencil) {
        if (row.format == format) {
            depth = row.depth;
            stencil = row.stencil;
            break;
        }
    }
    if (depthBits) *depthBits = depth;
    if (stencilBits) *stencilBits = stencil;
}
