/*
 * Compresses a BGRA image in memory to JPEG bytes in a vector. The public function checks the
 * arguments and owns the library state, while Encode makes the library calls that can fail. A
 * library error jumps back into Encode, which returns false, and the caller then destroys the
 * state on either path.
 */
#include "platform/image/jpeg_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// The library's own error exit ends the process; this one jumps back.
struct ErrorJump {
    // Must stay the first member: JumpOut casts the library's pointer to the manager back to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }

void Quiet(j_common_ptr) {}

// Nothing with a destructor may live in here past the setjmp.
bool Encode(jpeg_compress_struct& info, ErrorJump& errors, const std::uint8_t* pixels, std::uint32_t width,
            std::uint32_t height, int quality, unsigned char** buffer, unsigned long* size) {
    // Returns 0 when first called and 1 after a jump from JumpOut, so it has to precede every
    // library call.
    if (setjmp(errors.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Widened before multiplying, since large images pass 32 bits. At width 100, row 3 starts
        // at byte 1200.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t{info.next_scanline} * width * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

bool jpeg_EncodeBGRA(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int quality,
                     std::vector<std::uint8_t>* out) {
    if (!out) return false;
    out->clear();
    if (!pixels || width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        return false;
    }
    jpeg_compress_struct info{};
    ErrorJump errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpOut;
    errors.manager.output_message = Quiet;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = Encode(info, errors, pixels, width, height, quality, &buffer, &size);
    jpeg_destroy_compress(&info);
    if (encoded && buffer) out->assign(buffer, buffer + size);
    // The library allocates this buffer with malloc, hence free.
    std::free(buffer);
    return encoded && !out->empty();
}
