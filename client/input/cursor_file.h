// Cursor files (".cur"): a directory of images with their hot spots, each
// image a bottom-up device-independent bitmap of 1, 4, 8, 24 or 32 bits per
// pixel followed by its 1-bit mask (set bits are transparent). The first
// image is the cursor. Compressed images (PNG or run-length) are refused.
//
// A 32-bit image with any alpha uses its alpha and ignores the mask; every
// other image is opaque where the mask is clear. Pixels the mask would
// invert on screen become transparent: a colour cursor has no inversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window/platform_cursor.h"

// Files larger than this are refused before they are read.
inline constexpr std::uint64_t kCursorFileMaxBytes = 4u << 20;
// The largest image side.
inline constexpr std::uint32_t kCursorMaxSide = 256;

// The first image of the file; false with a reason (and the image
// untouched) for anything damaged, cut short or unsupported.
bool cursor_ReadFile(const std::uint8_t* data, std::size_t size, CursorImage* image, const char** why = nullptr);
