// The detail-level file name of a video.
#pragma once

#include <cstdint>

// The name without the extension of its file part (a '.' in a folder name
// cuts nothing), then "_low", "_med" or "_high" by "VideoLOD" (clamped to
// 0..2), then ".bik"; cut to the buffer and always terminated.
void MakeVideoLODName(const char* name, char* buffer, std::uint32_t size);
