// Copying between streams.
#pragma once

#include "qv_stream.h"

inline constexpr std::uint32_t kCopyStreamBlockSize = 16384;

// Copies GetLen bytes of the input, from where it stands, in 16 KiB blocks;
// true only when every byte arrived (a length of 0 copies nothing and
// succeeds). A chunk stream, whose length reads 0, copies nothing.
bool CopyStream(IInStream* in, IOutStream* out);

inline constexpr std::uint32_t kSkipStreamBlockSize = 1024;

// Reads and drops n bytes from where the stream stands, in blocks of at most
// 1 KiB; true only when every byte was there.
bool SkipStreamBytes(IInStream* stream, std::uint64_t n);
