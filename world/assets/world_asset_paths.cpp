/*
 * Joins asset paths, finds extensions and paces progress reports, keeping no state between calls.
 */
#include "world/assets/world_asset_paths.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kAssetsPerStep = 20;
constexpr std::uint32_t kMaxProgressSteps = 10;

} // namespace

void wa_BuildAssetPath(const char *directory, const char *fileName,
                       char *buffer, std::size_t bufferSize) {
  if (bufferSize == 0)
    return;
  const std::size_t dirLength = std::strlen(directory);
  const std::size_t fileLength = std::strlen(fileName);
  // The 1 is the backslash, and >= leaves room for the terminator: a 261-byte buffer takes a path
  // of at most 260 characters.
  if (dirLength + fileLength + 1 >= bufferSize) {
    buffer[0] = '\0';
    return;
  }
  std::memcpy(buffer, directory, dirLength);
  buffer[dirLength] = '\\';
  std::memcpy(buffer + dirLength + 1, fileName, fileLength);
  buffer[dirLength + 1 + fileLength] = '\0';
}

const char *wa_AssetExtension(const char *fileName) {
  for (std::size_t i = std::strlen(fileName); i > 0; --i) {
    const char c = fileName[i - 1];
    if (c == '/' || c == '\\')
      return nullptr;
    // With several dots the last one counts, and a name ending in a dot gives an empty string, not
    // null.
    if (c == '.')
      return fileName + i;
  }
  return nullptr;
}

AssetProgressPlan wa_PlanAssetProgress(std::uint32_t assetCount) {
  AssetProgressPlan plan;
  // 90 assets give 4 steps and an interval of 22, so positions 0, 22, 44, 66 and 88 report. Zero
  // assets give an interval of 1, which keeps the modulo in wa_ReportsAt valid.
  plan.steps = std::clamp(assetCount / kAssetsPerStep, 1u, kMaxProgressSteps);
  plan.interval = std::max(1u, assetCount / plan.steps);
  return plan;
}

bool wa_ReportsAt(const AssetProgressPlan &plan, std::uint32_t position) {
  return position % plan.interval == 0;
}

float wa_ProgressFraction(std::uint32_t position, std::uint32_t listCount) {
  if (listCount <= 1)
    return 1.0f;
  return static_cast<float>(position) / static_cast<float>(listCount - 1);
}
