/*
 * Builds the detail-level file name of a video in the caller's buffer: "intro.bik" at VideoLOD 1
 * becomes "intro_med.bik".
 */
#include "render/video/video_lod_name.h"

#include <cstring>

#include "core/base/strings.h"
#include "render/video/video_settings.h"

void MakeVideoLODName(const char* name, char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (!name) return;
    static const char* const kSuffixes[] = {"_low", "_med", "_high"};
    const std::int32_t level = video_cv::VideoLOD < 0 ? 0 : (video_cv::VideoLOD > 2 ? 2 : video_cv::VideoLOD);
    const int extension = FindFileExtension(name);
    const std::size_t stem = extension > 0 ? static_cast<std::size_t>(extension - 1) : std::strlen(name);
    // One byte is kept back for the terminator: with a size of 8, a stem of 12 characters is cut
    // to 7.
    const std::size_t kept = stem < size - 1 ? stem : size - 1;
    std::memcpy(buffer, name, kept);
    buffer[kept] = '\0';
    SafeStrcat(buffer, kSuffixes[level], size);
    SafeStrcat(buffer, ".bik", size);
}
