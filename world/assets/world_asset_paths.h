// The pieces of the world's asset list that need no list: the path of an
// asset, its extension, and the pacing of the loading progress.
#pragma once

#include <cstddef>
#include <cstdint>

// The callers' path buffers.
inline constexpr std::size_t kAssetPathBufferSize = 261;

// Directory, a backslash and the file name when they fit with the
// terminator, else an empty string (when there is room for one). The
// lengths are the strings' true lengths.
void wa_BuildAssetPath(const char *directory, const char *fileName,
                       char *buffer, std::size_t bufferSize);

// What follows the file name's last dot, or null when no dot comes after its
// last slash or backslash.
const char *wa_AssetExtension(const char *fileName);

struct AssetProgressPlan {
  std::uint32_t steps = 1;
  std::uint32_t interval = 1;
};
// Steps are the count / 20, clamped to 1..10; the interval is count / steps.
AssetProgressPlan wa_PlanAssetProgress(std::uint32_t assetCount);
// Whether position i reports, and with which fraction of the list; a list
// of one reports 1.0.
bool wa_ReportsAt(const AssetProgressPlan &plan, std::uint32_t position);
float wa_ProgressFraction(std::uint32_t position, std::uint32_t listCount);
