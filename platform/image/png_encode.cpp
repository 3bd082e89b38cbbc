/*
 * Writes a BGRA image as an RGBA PNG into a vector. The public function checks the arguments,
 * creates the libpng structs and builds the row pointers; Encode then runs the calls that may jump
 * out on an error. Output arrives piece by piece through Append, so a failed run may leave part of
 * a file, which is cleared.
 */
#include "platform/image/png_encode.h"

#include <png.h>

#include <csetjmp>

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
    // The vector given to png_set_write_fn comes back as the io pointer.
    auto* const out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

// Nothing with a destructor may live in here past the setjmp: libpng leaves
// through longjmp on an error.
bool Encode(png_structp png, png_infop info, png_bytep* rows, std::uint32_t width, std::uint32_t height,
            std::vector<std::uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, Append, Flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Makes libpng swap blue and red as it writes, so the source rows stay unmodified.
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool png_EncodeBGRA(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                    std::vector<std::uint8_t>* out) {
    if (!out) return false;
    out->clear();
    if (!pixels || width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Built here because a vector inside Encode could be skipped by the jump.
    std::vector<png_bytep> rows(height);
    for (std::uint32_t row = 0; row < height; ++row) {
        rows[row] = const_cast<png_bytep>(pixels + std::size_t{row} * width * 4);
    }
    const bool encoded = info && Encode(png, info, rows.data(), width, height, out);
    // Also runs when the info struct could not be created; only the write struct is freed then.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!encoded) out->clear();
    return encoded;
}
