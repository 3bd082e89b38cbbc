// The sound manager's settings (rows of the engine variable table).
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

// These are declarations; the defaults sit with the definitions, so changing a type here means
// changing the definition and its table row too.
extern std::int32_t SoundUseHWChannels;
extern std::int32_t SoundReportPlaySounds;
extern float SoundSetBGMVolume;
extern std::int32_t SoundReportPerfDroppedSounds;
extern std::int32_t SoundDebugLevel;
extern std::int32_t SoundMaxHardwareSounds;
extern std::int32_t SoundUseSecondaryReverbs;
extern std::int32_t SoundMaxImpactSoundLimit;
extern std::int32_t SoundEnableEAXReverb;
extern std::int32_t SoundFilterDeferChanges;
extern std::int32_t SoundUseLocDeferBuffers;

}  // namespace cv

// Wraps the constant table under the group name "sound".
EngineVarRows GetSoundSettingRows();
