// Test-side decoders of the PNG and JPEG files the save helpers write,
// straight over the libraries, and of uncompressed BMP files, into B, G, R,
// A words.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace image_decode {

// Decodes whole PNG, JPEG and BMP files held in memory into one common form, so that tests can
// compare pixels whatever the file type. Each decoder sets the size, then fills the pixels with
// the top row first. The output counts only when the decoder returns true, as a failure may come
// after the size has been set.
struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
};

inline bool DecodePng(const std::vector<std::uint8_t>& file, Decoded* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
    // Bytes in the order B, G, R, A read as 0xAARRGGBB words on a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    out->width = image.width;
    out->height = image.height;
    out->pixels.assign(std::size_t{image.width} * image.height, 0);
    // A row stride of 0 tells libpng that the rows are packed without padding.
    const bool read = png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

// The manager must stay the first member: the error handler receives a pointer to it and casts
// that back to JpegErrors to reach the jump buffer.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

inline bool DecodeJpeg(const std::vector<std::uint8_t>& file, Decoded* out) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    // libjpeg's default handler exits the process, and a replacement must not return, so this one
    // jumps back to the setjmp below.
    errors.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); };
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Must come after the header is read, which sets a default colour space, and before
    // decompression starts.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    out->width = info.output_width;
    out->height = info.output_height;
    out->pixels.assign(std::size_t{out->width} * out->height, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out->pixels.data() + std::size_t{info.output_scanline} * out->width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Uncompressed 24- or 32-bit BMP with a 40-byte (or larger) info header,
// rows bottom-up or top-down; the 32-bit padding byte becomes alpha 0xFF.
inline bool DecodeBmp(const std::vector<std::uint8_t>& file, Decoded* out) {
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The size test comes first so that the header reads stay inside the file: 14 bytes of file
    // header and 40 of info header make 54.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || u32(14) < 40) return false;
    const std::uint32_t offset = u32(10), bits = u16(28), compression = u32(30);
    const auto height = static_cast<std::int32_t>(u32(22));
    out->width = u32(18);
    // Widened before negating, because the lowest 32-bit value has no positive counterpart.
    out->height = static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    if ((bits != 24 && bits != 32) || compression != 0 || out->width == 0 || out->height == 0) return false;
    // Stored rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and are
    // stored as 12.
    const std::size_t rowBytes = (std::size_t{out->width} * (bits / 8) + 3) / 4 * 4;
    // Dividing the remaining bytes avoids a product that could overflow, and rejects a short file
    // before the pixels are allocated.
    if (offset > file.size() || (file.size() - offset) / rowBytes < out->height) return false;
    out->pixels.assign(std::size_t{out->width} * out->height, 0);
    for (std::uint32_t row = 0; row < out->height; ++row) {
        // In a bottom-up file of height 3, output row 0 comes from stored row 2.
        const std::uint32_t stored = height < 0 ? row : out->height - 1 - row;
        const std::uint8_t* texel = file.data() + offset + stored * rowBytes;
        for (std::uint32_t x = 0; x < out->width; ++x, texel += bits / 8) {
            out->pixels[std::size_t{row} * out->width + x] = 0xFF000000u | texel[2] << 16 | texel[1] << 8 | texel[0];
        }
    }
    return true;
}

}  // namespace image_decode
